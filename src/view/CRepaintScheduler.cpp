/*
 * Gathers repaint requests into one zero-delay timer call on context_. Requests widen a changed
 * byte range and set flags; Run chooses a full relayout or a repaint of the range, resets all of
 * it, then calls shown_. Without a view nothing is scheduled, and the requests stay pending until
 * a later request after SetView.
 */
#include "view/CRepaintScheduler.h"

#include "view/CDataView.h"

#include <QTimer>
#include <algorithm>

CRepaintScheduler::CRepaintScheduler(QObject* context, std::function<void()> shown)
    : context_(context), shown_(std::move(shown)) {}

void CRepaintScheduler::ScheduleAll() {
    fullPending_ = true;
    Schedule();
}

void CRepaintScheduler::ScheduleChange(uint64_t from, uint64_t to) {
    if (from < to) {
        // An empty range is not merged but still schedules a run.
        changeFrom_ = std::min(changeFrom_, from);
        changeTo_ = std::max(changeTo_, to);
    }
    Schedule();
}

void CRepaintScheduler::ScheduleSizeChange() {
    sizeChangePending_ = true;
    Schedule();
}

void CRepaintScheduler::Schedule() {
    // Several changes of one command are drawn once, after the command.
    if (scheduled_ || !view_) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(0, context_, [this] { Run(); });
}

void CRepaintScheduler::Run() {
    scheduled_ = false;
    const bool anyChange = changeFrom_ < changeTo_;
    // A size change with no byte range needs a full relayout; with a range, the partial repaint is
    // told to update the scroll ranges too.
    if (fullPending_ || (sizeChangePending_ && !anyChange)) {
        view_->Relayout();
    } else if (anyChange) {
        view_->RepaintChange(changeFrom_, changeTo_, sizeChangePending_);
    }
    fullPending_ = false;
    sizeChangePending_ = false;
    // Reset to the empty range UINT64_MAX to 0, so the next min and max take the next change as
    // they are.
    changeFrom_ = UINT64_MAX;
    changeTo_ = 0;
    if (shown_) {
        shown_();
    }
}
