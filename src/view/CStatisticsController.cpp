/*
 * Runs View > Statistics. It takes the range from the host (the selection, or the whole data
 * without one), computes byte statistics and per-part entropy under a progress dialog, and shows
 * them in one dialog. That dialog is created on the first successful run and reused afterwards.
 * Clicks in the dialog are forwarded to the host as find all of a byte, a jump to an offset, or a
 * message.
 */
#include "view/CStatisticsController.h"

#include "data/CDataStore.h"
#include "data/StoreStatistics.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "uikit/Tr.h"
#include "view/CLongTaskProgress.h"
#include "view/CStatisticsDlg.h"
#include "view/IStatisticsHost.h"

CStatisticsController::CStatisticsController(IStatisticsHost& host) : host_(host) {}

CStatisticsController::~CStatisticsController() {
    // dialog_ is a QPointer, so it is null if the dialog's parent already destroyed it, and
    // deleting null does nothing.
    delete dialog_.data();
}

CStatisticsDlg* CStatisticsController::Dialog() const {
    return dialog_.data();
}

void CStatisticsController::Register(CCommandTable& commands) {
    commands.Register(ID_VIEW_STATISTICS, [this] { Run(); });
}

CStatisticsDlg* CStatisticsController::EnsureDialog() {
    if (dialog_.isNull()) {
        dialog_ = new CStatisticsDlg(host_.StatisticsParent());
        connect(dialog_, &CStatisticsDlg::ValueClicked, this,
                [this](int value) { host_.FindAllOfByte(static_cast<unsigned char>(value)); });
        connect(dialog_, &CStatisticsDlg::OffsetClicked, this,
                [this](quint64 offset) { host_.JumpToOffset(offset); });
        connect(dialog_, &CStatisticsDlg::MessageWanted, this,
                [this](const QString& text) { host_.ShowStatisticsMessage(text); });
    }
    return dialog_;
}

bool CStatisticsController::Run() {
    const CDataStore& data = host_.StatisticsData();
    uint64_t start = 0;
    uint64_t end = data.GetDataSize();
    // start and end are reset below, so whatever StatisticsSelection leaves in them without a
    // selection is ignored.
    const bool selected = host_.StatisticsSelection(start, end);
    if (!selected) {
        start = 0;
        end = data.GetDataSize();
    }
    CByteStatistics stats;
    std::vector<PartEntropy> parts;
    bool finished = false;
    {
        CLongTaskProgress progress(host_.StatisticsParent(), Tr(T_STATISTICS_RUNNING));
        const SearchProgress step = [&progress](uint64_t done, uint64_t total) {
            return progress.Step(done, total);
        };
        finished = RangeStatistics(data, start, end, kGraphParts, stats, parts, &step);
        // A stop by the user reports cancellation; any other failure falls through to the failed
        // message.
        if (!finished && progress.Cancelled()) {
            host_.ShowStatisticsMessage(Tr(T_TOOLS_CANCELLED));
            return false;
        }
    }
    if (!finished) {
        host_.ShowStatisticsMessage(Tr(T_CHECKSUMS_FAILED));
        return false;
    }
    CStatisticsDlg* dialog = EnsureDialog();
    dialog->Show(start, end, !selected, stats, std::move(parts));
    // Non-modal; raise brings an already open dialog to the front with the new results.
    dialog->show();
    dialog->raise();
    return true;
}

void CStatisticsController::ApplyLanguage() {
    // Before the first successful run there is no dialog to translate.
    if (!dialog_.isNull()) {
        dialog_->ApplyLanguage();
    }
}
