/*
 * Links a window to CCompareRun in two roles. As the side that compares, OnCompare picks a partner
 * and options through replaceable dialogs, asks the partner for its cursor when needed, runs the
 * comparison and reports its result. As the partner, requests arrive through AnswerCompareRequest
 * and AnswerWindowRequest. The running and answering flags gate HoldView, so the view is held and
 * drawn once only during those calls. ArrangeWindows shares the screen with the partner by asking
 * for its centre x and sending it a packed rectangle.
 */
#include "compare/CCompareController.h"

#include "compare/CChannelCompareLink.h"
#include "compare/CCompareNextDlg.h"
#include "compare/CCompareOptDlg.h"
#include "compare/CCompareRequestHandler.h"
#include "compare/CCompareRun.h"
#include "uikit/ICompareWindow.h"
#include "data/CDataStore.h"
#include "platform/CCompareBlock.h"
#include "platform/CInstanceChannel.h"
#include "platform/InstanceMessages.h"
#include "session/CDifferenceList.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "uikit/CUserPrompt.h"
#include "uikit/Tr.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

CCompareController::CCompareController(ICompareWindow& window) : host(window) {
    // The default dialogs capture this. SetOptionsDialog and SetStepDialog can swap them for other
    // callables.
    optionsDialog = [this](const QStringList& titles, Choice& choice) {
        CCompareOptDlg dialog(titles, this->host.DialogWindow());
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        choice.partner = dialog.Partner();
        choice.startPosition = dialog.StartPosition();
        choice.putColor = dialog.PutColor();
        return true;
    };
    stepDialog = [this] {
        CCompareNextDlg dialog(this->host.DialogWindow());
        dialog.exec();
        return dialog.ResultCode();
    };
}

CCompareController::~CCompareController() = default;

void CCompareController::FindPartners() {
    partnersFound = !host.Channel().ListPartners().empty();
}

void CCompareController::RegisterCommands(CCommandTable& table) {
    table.RegisterSelfChecked(
        ID_COMPARE, [this] { OnCompare(); }, [this] { return CanCompare(); });
    table.RegisterSelfChecked(
        ID_COMPARE_RESET, [this] { OnResetDifferences(); }, [this] { return CanResetDifferences(); });
    table.RegisterSelfChecked(
        ID_COMPARE_NEXT, [this] { OnNextDifference(); }, [this] { return CanJumpToNextDifference(); });
}

bool CCompareController::CanResetDifferences() const {
    return !host.Differences().Empty();
}

bool CCompareController::CanJumpToNextDifference() const {
    return !host.Differences().Empty();
}

void CCompareController::OnCompare() {
    // A second Compare while one is running does nothing.
    if (running) {
        return;
    }
    const std::vector<InstancePartner> partners = host.Channel().ListPartners();
    partnersFound = !partners.empty();
    if (partners.empty()) {
        return;
    }
    QStringList titles;
    for (const InstancePartner& partner : partners) {
        titles << QString::fromStdString(partner.title);
    }
    Choice choice;
    // The dialog's partner index is checked against the list fetched above, so an out-of-range
    // choice ends the command quietly.
    if (!optionsDialog(titles, choice) || choice.partner < 0 ||
        static_cast<size_t>(choice.partner) >= partners.size()) {
        return;
    }
    partnerEndpoint = partners[static_cast<size_t>(choice.partner)].endpoint;
    CChannelCompareLink link(host.Channel(), partnerEndpoint);
    CCompareRun::Options options;
    options.putColor = choice.putColor;
    options.blockName = BlockName();
    int64_t found = CCompareRun::kFailed;
    bool started = true;
    if (choice.startPosition == 1) {
        options.ourStart = Cursor();
        // If the partner gives no cursor, no run starts. found stays kFailed and the failure
        // message is shown. A negative answer is clamped to 0.
        const std::optional<int64_t> theirs = link.Request(InstanceMessages::kCursor, 0);
        started = theirs.has_value();
        options.partnerStart = theirs ? static_cast<uint64_t>(std::max<int64_t>(0, *theirs)) : 0;
    }
    if (started) {
        running = true;
        found = CCompareRun::Run(*this, link, *this, options);
        running = false;
    }
    // This draws the held picture once at the end. Clearing partnerEndpoint makes ArrangeWindows
    // do nothing outside a run.
    ReleaseView();
    partnerEndpoint.clear();
    if (found == CCompareRun::kFailed) {
        host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_FAIL_TO_COMPARE));
    } else if (found == 0) {
        host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_NO_DIFFERENCE));
    }
}

void CCompareController::OnResetDifferences() {
    host.Differences().Clear();
    host.RepaintView();
}

void CCompareController::OnNextDifference() {
    uint64_t offset = 0;
    if (host.Differences().NextAfter(Cursor(), offset)) {
        host.MoveCursorTo(offset);
    }
}

int64_t CCompareController::AnswerCompareRequest(int64_t code, int64_t offset) {
    // The flag lets HoldView act while the request is answered. Only kCopyData gets the block
    // name.
    answering = true;
    const int64_t answer = CCompareRequestHandler::Answer(
        *this, code, offset, code == InstanceMessages::kCopyData ? BlockName() : std::string());
    answering = false;
    return answer;
}

void CCompareController::HoldView() {
    // Outside our run or an answer, calls go straight to the view.
    if (!running && !answering) {
        return;
    }
    if (!holdingView && !host.IsViewHeld()) {
        holdingView = true;
        host.HoldView(true);
    }
    // While answering, the release timer is set once per hold. The next request after the release
    // holds the view again and sets a new timer, so a burst is drawn about every 20 ms.
    if (answering && holdingView && !releaseScheduled) {
        releaseScheduled = true;
        QTimer::singleShot(kRequestPaintDelayMs, host.DialogWindow(), [this] {
            releaseScheduled = false;
            ReleaseView();
        });
    }
}

void CCompareController::ReleaseView() {
    if (!holdingView) {
        return;
    }
    holdingView = false;
    host.HoldView(false);
}

std::string CCompareController::BlockName() {
    return CCompareBlock::DefaultName();
}

int64_t CCompareController::AnswerWindowRequest(int64_t code, int64_t argument) {
    switch (code) {
    case InstanceMessages::kWindowCentreX:
        // This is the frame's centre in screen coordinates, compared by the partner in its
        // ArrangeWindows. Unknown codes answer 0.
        return host.DialogWindow()->frameGeometry().center().x();
    case InstanceMessages::kPlaceWindow:
        PlaceWindow(UnpackRect(argument));
        return 1;
    default:
        return 0;
    }
}

void CCompareController::SideBySide(const QRect& area, bool oursOnLeft, QRect& ours, QRect& theirs) {
    // With an odd width such as 1921, both halves are 960 wide and the last column is left unused.
    const int half = area.width() / 2;
    const QRect left(area.x(), area.y(), half, area.height());
    const QRect right(area.x() + half, area.y(), half, area.height());
    ours = oursOnLeft ? left : right;
    theirs = oursOnLeft ? right : left;
}

int64_t CCompareController::PackRect(const QRect& rect) {
    auto field = [](int value, int shift) {
        // Each field is cut to 16 bits: x = -8 becomes 0xFFF8, and UnpackRect sign-extends it back
        // to -8. Values outside -32768..32767 wrap.
        return static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(value))) << shift;
    };
    return static_cast<int64_t>(field(rect.x(), 0) | field(rect.y(), 16) | field(rect.width(), 32) |
                                field(rect.height(), 48));
}

QRect CCompareController::UnpackRect(int64_t packed) {
    const uint64_t bits = static_cast<uint64_t>(packed);
    auto field = [bits](int shift) {
        return static_cast<int>(static_cast<int16_t>((bits >> shift) & 0xFFFF));
    };
    return QRect(field(0), field(16), field(32), field(48));
}

void CCompareController::PlaceWindow(const QRect& rect) {
    if (!rect.isValid()) {
        return;
    }
    QWidget* window = host.DialogWindow();
    // A maximized, full-screen or minimized window is first restored to normal so that the resize
    // and move below take effect.
    if (window->isMaximized() || window->isFullScreen() || window->isMinimized()) {
        window->showNormal();
    }
    // The rectangle is the whole window with its frame; the window manager's frame is what it adds around the
    // client area.
    const QSize extra = window->frameGeometry().size() - window->geometry().size();
    window->resize(std::max(1, rect.width() - extra.width()), std::max(1, rect.height() - extra.height()));
    window->move(rect.topLeft());
}

uint64_t CCompareController::DataSize() const {
    return host.Store().GetDataSize();
}

uint64_t CCompareController::ReadData(uint64_t offset, unsigned char* destination, uint64_t length) const {
    return host.Store().ReadData(offset, destination, length);
}

uint64_t CCompareController::Cursor() const {
    const CDataStore& store = host.Store();
    // This is the cursor of the current pane.
    return store.Pane(store.CurrentPane()).cursor;
}

void CCompareController::MoveCursor(uint64_t offset) {
    HoldView();
    host.MoveCursorTo(offset);
}

void CCompareController::ClearDifferences() {
    HoldView();
    host.Differences().Clear();
    host.RepaintView();
}

void CCompareController::AddDifference(uint64_t offset) {
    // A false from Add means nothing changed, so there is nothing to draw. An offset that is not
    // shown does not touch the view.
    if (!host.Differences().Add(offset)) {
        return;
    }
    if (host.IsOffsetShown(offset)) {
        HoldView();
        host.RepaintView();
    }
}

int CCompareController::AskNextStep() {
    // The user sees the difference the dialog asks about.
    ReleaseView();
    return stepDialog();
}

void CCompareController::ShowWaitCursor(bool shown) {
    if (shown) {
        // Qt's override cursors stack, so each true call must be matched by a false one.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CCompareController::ArrangeWindows() {
    if (partnerEndpoint.empty()) {
        return;
    }
    CInstanceChannel& channel = host.Channel();
    const std::optional<int64_t> theirCentre =
        channel.Send(partnerEndpoint, InstanceMessages::kWindow, InstanceMessages::kWindowCentreX, 0,
                     CChannelCompareLink::kRequestTimeoutMs);
    // With no answer in time from the partner, the windows are left where they are.
    if (!theirCentre) {
        return;
    }
    QScreen* screen = host.DialogWindow()->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // The window further left takes the left half; on a tie the partner does.
    const bool oursOnLeft = host.DialogWindow()->frameGeometry().center().x() < *theirCentre;
    QRect ours;
    QRect theirs;
    SideBySide(screen->availableGeometry(), oursOnLeft, ours, theirs);
    // Ours is placed directly, and the partner receives its rectangle packed into the kPlaceWindow
    // argument.
    PlaceWindow(ours);
    channel.Send(partnerEndpoint, InstanceMessages::kWindow, InstanceMessages::kPlaceWindow, PackRect(theirs),
                 CChannelCompareLink::kRequestTimeoutMs);
}
