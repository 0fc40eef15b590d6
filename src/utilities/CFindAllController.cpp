/*
 * Runs find all for the window through IFindAllHost and keeps its results panel. OnFindAll reopens
 * the dialog until a value both converts to code page 932 and parses. Run then builds the pattern,
 * searches the range under a progress task, and shows the offsets in a panel made on first use.
 * The pattern and scope of the last run are kept so that DataChanged can move the listed hits with
 * later edits, while DataReplaced empties the list.
 */
#include "utilities/CFindAllController.h"

#include "data/CDataStore.h"
#include "data/FindAll.h"
#include "data/SearchPattern.h"
#include "data/ValueParse.h"
#include "platform/CodePage932.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/CFindAllDlg.h"
#include "utilities/CFindResultsModel.h"
#include "utilities/CFindResultsPanel.h"
#include "utilities/IFindAllHost.h"
#include "utilities/ToolText.h"

#include <QTableView>

CFindAllController::CFindAllController(IFindAllHost& host) : host_(host) {}

// The panel's jumps call back into this controller, so the panel goes with it.
CFindAllController::~CFindAllController() {
    // QPointer yields null when the panel is already destroyed, and deleting null does nothing.
    delete panel_.data();
}

void CFindAllController::Register(CCommandTable& commands) {
    commands.Register(ID_FIND_ALL, [this]() { OnFindAll(); });
    // The Find Results toggle is enabled only once a panel exists, and it shows as checked while
    // the panel is visible.
    commands.Register(
        ID_VIEW_FIND_RESULTS, [this]() { ToggleResults(); }, [this]() { return panel_ != nullptr; },
        [this]() { return ResultsShown(); });
}

void CFindAllController::DataReplaced() {
    if (panel_) {
        panel_->Clear(host_.Language());
    }
}

void CFindAllController::DataChanged(const DataChange& change) {
    // An empty list has nothing to follow, so copying the offsets is skipped.
    if (!panel_ || panel_->Model()->rowCount() == 0) {
        return;
    }
    // FollowChange adjusts a copy against the stored pattern and scope, and the copy then replaces
    // the whole result set.
    std::vector<uint64_t> offsets = panel_->Model()->Offsets();
    FollowChange(host_.Data(), pattern_, change, scope_, offsets);
    panel_->UpdateResults(std::move(offsets), host_.Language());
}

void CFindAllController::CursorShown() {
    const int decimal = host_.DecimalAddress();
    // Only a change of radix repaints; the offset column asks the address writer again when it is
    // drawn, so a viewport update is enough.
    if (panel_ && decimal != shownDecimal_) {
        shownDecimal_ = decimal;
        panel_->Table()->viewport()->update();
    }
}

void CFindAllController::ApplyLanguage() {
    if (panel_) {
        panel_->ApplyLanguage(host_.Language());
    }
}

void CFindAllController::OnFindAll() {
    CFindAllDlg dialog(host_.Language(), host_.CharSet(), host_.DialogParent());
    dialog.SetInputType(lastInputType_);
    // A refused value reopens the same dialog, which still holds the typed text; only Cancel or a
    // completed run ends the loop.
    while (dialog.exec() == QDialog::Accepted) {
        std::string text;
        // Text without an exact code page 932 form is refused as an illegal character before any
        // parsing.
        if (!CodePage932::FromUtf16Exact(dialog.Value().toStdU16String(), text)) {
            host_.ShowMessage(
                QString::fromStdString(ParseErrorText(kParseIllegalCharacter, host_.Language())));
            continue;
        }
        lastInputType_ = dialog.InputType();
        if (Run(dialog.InputType(), text)) {
            return;
        }
    }
}

bool CFindAllController::Run(int inputType, const std::string& text) {
    const int language = host_.Language();
    SearchPattern pattern;
    const int code = BuildSearchPattern(inputType, text, host_.LittleEndian(), host_.CharSet(), pattern);
    if (code != kParseOk) {
        host_.ShowMessage(QString::fromStdString(ParseErrorText(code, language)));
        return false;
    }
    // An empty entry, or one that parses to no bytes, is refused without searching.
    if (text.empty() || pattern.length == 0) {
        host_.ShowMessage(ToolText(T_FIND_ALL_EMPTY_VALUE, language));
        return false;
    }
    // The whole data is passed as the range, and host_.Selection may replace it with the
    // selection.
    uint64_t start = 0;
    uint64_t end = host_.Data().GetDataSize();
    host_.Selection(start, end);

    FindAllResult result;
    {
        std::unique_ptr<ITaskProgress> progress = host_.StartProgress(ToolText(T_FIND_ALL_RUNNING, language));
        const SearchProgress step = [&progress](uint64_t done, uint64_t total) {
            return progress->Step(done, total);
        };
        result = FindAll(host_.Data(), start, end, pattern, &step);
    }
    // The pattern and scope are kept once a search ran, even a cancelled one, so DataChanged
    // follows the hits with what found them.
    pattern_ = pattern;
    scope_ = FindAllScope{start, end};
    // The messages below are checked in order, so a cancelled search that also reached the limit
    // reports only the cancel.
    EnsurePanel()->ShowResults(std::move(result.offsets), pattern.length, language);
    if (result.cancelled) {
        host_.ShowMessage(ToolText(T_TOOLS_CANCELLED, language));
    } else if (result.limitReached) {
        host_.ShowMessage(ToolText(T_FIND_ALL_LIMIT, language));
    } else if (panel_->Model()->rowCount() == 0) {
        host_.ShowMessage(ToolText(T_FIND_ALL_NONE, language));
    }
    // This returns true even when nothing was found, so the dialog is not shown again.
    return true;
}

void CFindAllController::ToggleResults() {
    if (panel_ != nullptr) {
        panel_->setVisible(!panel_->isVisible());
    }
}

bool CFindAllController::ResultsShown() const {
    return panel_ != nullptr && panel_->isVisible();
}

// The panel gets the store, a jump that moves the cursor, and an address writer that reads the
// radix on every call.
CFindResultsPanel* CFindAllController::EnsurePanel() {
    if (panel_ == nullptr) {
        panel_ = new CFindResultsPanel(
            host_.Data(), [this](uint64_t offset) { host_.MoveCursorTo(offset); },
            [this](uint64_t offset) { return AddressText(offset, host_.DecimalAddress()); });
        host_.DockAtBottom(panel_);
    }
    return panel_;
}
