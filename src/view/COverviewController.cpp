/*
 * Shows and hides the overview: showing creates the strip once and a new scanner over the host's
 * data each time, hiding drops the scanner but keeps the strip. The overview counts as shown
 * exactly while a scanner exists. A 1 ms timer grants the worker read turns of kTurnMicroseconds
 * while work is left and stops once the scanner reports none. Scanner progress is queued back onto
 * this object's thread. Data changes, source changes and refreshes restart the timer.
 */
#include "view/COverviewController.h"

#include "data/CDataStore.h"
#include "data/COverviewScanner.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "view/COverviewStrip.h"
#include "view/IOverviewHost.h"

#include <QMetaObject>
#include <QTimer>

COverviewController::COverviewController(IOverviewHost& host) : host_(host) {
    turns_ = new QTimer(this);
    // A short pause between turns lets the window handle what waits.
    turns_->setInterval(1);
    // Each timeout grants one turn.
    connect(turns_, &QTimer::timeout, this, &COverviewController::GiveTurn);
}

COverviewController::~COverviewController() {
    // Stop removes the store listener before the scanner goes, so the store keeps no pointer to a
    // half-destroyed controller.
    Stop();
}

void COverviewController::Register(CCommandTable& commands) {
    // No second handler; the third callback reports the checked state from IsShown.
    commands.Register(
        ID_VIEW_OVERVIEW, [this] { Toggle(); }, nullptr, [this] { return IsShown(); });
}

COverviewStrip* COverviewController::Strip() const {
    // strip_ is a QPointer, so this is null if the strip was never made or has been deleted.
    return strip_.data();
}

bool COverviewController::IsShown() const {
    return scanner_ != nullptr;
}

void COverviewController::SetShown(bool shown) {
    // No change: nothing happens and the host is not told.
    if (shown == IsShown()) {
        return;
    }
    if (shown) {
        Start();
    } else {
        Stop();
    }
    host_.OverviewShown(shown);
}

void COverviewController::Start() {
    // The strip is made and placed once; later starts reuse it.
    if (strip_.isNull()) {
        strip_ = new COverviewStrip();
        // A click or drag scrolls the view, then the outline and colours are read back from the
        // host.
        strip_->SetMoveHandler([this](uint64_t offset) {
            host_.ScrollViewTo(offset);
            ViewChanged();
        });
        host_.PlaceStrip(strip_);
    }
    // A new scanner each start, so blocks from an earlier showing are not kept.
    scanner_ = std::make_unique<COverviewScanner>(host_.OverviewData());
    // Reads stay held until GiveTurn grants them from this thread.
    scanner_->HoldReads();
    // The handler may run on the worker; the queued call runs ShowProgress on the controller's
    // thread and is dropped if the controller is gone by then.
    scanner_->SetProgressHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { ShowProgress(); }, Qt::QueuedConnection);
    });
    // Added after the scanner exists, since OnDataChanged and OnSourceChanged forward to it.
    host_.OverviewData().AddListener(this);
    strip_->show();
    // ViewChanged returns early without a scanner, so it must come after make_unique.
    ViewChanged();
    scanner_->Restart();
    ShowProgress();
    turns_->start();
}

void COverviewController::Stop() {
    turns_->stop();
    if (scanner_) {
        host_.OverviewData().RemoveListener(this);
        scanner_.reset();
    }
    if (!strip_.isNull()) {
        strip_->hide();
    }
}

void COverviewController::GiveTurn() {
    // No turn while the host is changing data; the timer keeps firing and tries again next tick.
    if (!scanner_ || host_.DataBeingChanged()) {
        return;
    }
    scanner_->GrantReads(std::chrono::microseconds(kTurnMicroseconds));
    // When the work is done the timer stops and one final snapshot is taken, so the last computed
    // blocks reach the strip.
    if (!scanner_->HasWork()) {
        turns_->stop();
        ShowProgress();
    }
}

void COverviewController::ShowProgress() {
    if (scanner_ && !strip_.isNull()) {
        strip_->SetSnapshot(scanner_->Take());
    }
}

void COverviewController::ViewChanged() {
    if (strip_.isNull() || !scanner_) {
        return;
    }
    uint32_t text = 0;
    uint32_t background = 0;
    // Colours come as 0x00BBGGRR.
    host_.DataColors(text, background);
    strip_->SetViewColors(text, background);
    uint64_t first = 0;
    uint64_t end = 0;
    host_.ShownRange(first, end);
    strip_->SetShownRange(first, end);
}

void COverviewController::SourceRefreshed() {
    // A refresh comes every few hundred milliseconds; the blocks are computed anew once the last round ended.
    if (scanner_ && !scanner_->HasWork()) {
        // Refresh happens only when idle; a refresh arriving mid-round is dropped, not queued.
        scanner_->Refresh();
        turns_->start();
    }
}

void COverviewController::OnDataChanged(const DataChange& change) {
    if (scanner_) {
        // The timer restarts in case it stopped after the previous round.
        scanner_->Changed(change);
        turns_->start();
    }
}

void COverviewController::OnSourceChanged() {
    if (scanner_) {
        // Shown at once so the strip drops the old generation's blocks.
        scanner_->Restart();
        ShowProgress();
        turns_->start();
    }
}
