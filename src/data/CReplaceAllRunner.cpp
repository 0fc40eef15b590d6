/*
 * Replaces every occurrence in a range, either directly through Run or on a worker thread that
 * Start launches and Finish joins. Start opens a store batch before the thread exists, and Finish
 * ends it only after the join, so listeners hear of all changes once, on the owning thread. The
 * worker writes result_, which Finish reads only after joining. Run walks occurrences with a
 * forward finder, replaces each one, tells the finder the new length, moves the range end and
 * reports whole percents.
 */
#include "data/CReplaceAllRunner.h"

#include "data/CDataStore.h"
#include "data/CForwardFinder.h"
#include "data/DataSearch.h"

#include <algorithm>
#include <system_error>

namespace {

// The range end after an occurrence at offset of n bytes became lengthInData bytes long. An occurrence may
// start inside the range and run past its end; the range then ends with the replacement, never before its
// start (the plain end + m - n could fall below it and, unsigned, wrap around).
uint64_t MovedRangeEnd(uint64_t rangeEnd, uint64_t offset, uint64_t n, uint64_t lengthInData) {
    // Example: range end 100, an occurrence at 98 of 4 bytes becomes 1 byte; moved is 97, but the
    // range must still hold the replacement, so the end becomes max(97, 99) = 99.
    uint64_t moved = rangeEnd + lengthInData >= n ? rangeEnd + lengthInData - n : 0;
    return std::max(moved, offset + lengthInData);
}

} // namespace

// The worker captures this, so it is stopped and joined before the members it uses go away.
CReplaceAllRunner::~CReplaceAllRunner() {
    if (running_) {
        RequestStop();
        Finish();
    }
}

bool CReplaceAllRunner::Start(CDataStore& store, const ReplaceAllRequest& request,
                              IReplaceAllObserver* observer) {
    if (running_ || !CanReplaceAll(store, request)) {
        return false;
    }
    store_ = &store;
    result_ = ReplaceAllResult();
    stop_.store(false);
    store.BeginBatch();
    try {
        // The request is copied into the lambda, so the caller's request need not outlive Start.
        worker_ = std::thread([this, request, observer]() {
            result_ = Run(*store_, request, stop_, observer);
            if (observer != nullptr) {
                observer->OnReplaceFinished();
            }
        });
    } catch (const std::system_error&) {
        // No thread was made, so the batch opened above is closed again rather than left open.
        store.EndBatch();
        return false;
    }
    running_ = true;
    return true;
}

ReplaceAllResult CReplaceAllRunner::Finish() {
    if (!running_) {
        return result_;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    running_ = false;
    // The batch ends only after the join, once the worker can no longer touch the store.
    store_->EndBatch();
    return result_;
}

int CReplaceAllRunner::ProgressPercent(uint64_t position, uint64_t rangeStart, uint64_t rangeEnd) {
    // The range's last byte is rangeEnd - 1; a range of one byte (or none left) counts as done.
    if (rangeEnd <= rangeStart + 1) {
        return 100;
    }
    // Example: range [0, 101) with position 50 gives 50 * 100 / 100 = 50 percent.
    if (position <= rangeStart) {
        return 0;
    }
    long double done = static_cast<long double>(position - rangeStart) * 100.0L /
                       static_cast<long double>(rangeEnd - 1 - rangeStart);
    return done >= 100.0L ? 100 : static_cast<int>(done);
}

bool CReplaceAllRunner::CanReplaceAll(const CDataStore& store, const ReplaceAllRequest& request) {
    return request.pattern.length == request.replacement.length || store.CanInsertOrDelete();
}

ReplaceAllResult CReplaceAllRunner::Run(CDataStore& store, const ReplaceAllRequest& request,
                                        const std::atomic<bool>& stop, IReplaceAllObserver* observer) {
    ReplaceAllResult result;
    result.rangeEnd = request.rangeEnd;
    if (!CanReplaceAll(store, request)) {
        return result;
    }
    const uint64_t n = request.pattern.length;
    uint64_t position = request.rangeStart;
    uint64_t rangeEnd = request.rangeEnd;
    int lastPercent = -1;
    CForwardFinder finder(store, request.pattern.bytes, n);
    for (;;) {
        if (stop.load()) {
            result.stopped = true;
            break;
        }
        uint64_t offset = 0;
        // The loop ends when no occurrence remains or the next one starts at or past the moved
        // range end.
        if (!finder.Next(position, offset) || offset >= rangeEnd) {
            break;
        }
        // The first replacement starts the undo step, every later one joins it.
        ReplaceOutcome outcome =
            ReplaceOccurrence(store, offset, request.pattern, request.replacement, result.count == 0 ? 0 : 1);
        finder.Replaced(offset, n, outcome.lengthInData);
        ++result.count;
        // The search resumes after the replacement, so a replacement that contains the pattern is
        // not replaced again.
        position = offset + outcome.lengthInData;
        rangeEnd = MovedRangeEnd(rangeEnd, offset, n, outcome.lengthInData);
        int percent = ProgressPercent(position, request.rangeStart, rangeEnd);
        if (percent != lastPercent && observer != nullptr) {
            observer->OnReplaceProgress(percent);
            lastPercent = percent;
        }
    }
    result.rangeEnd = rangeEnd;
    return result;
}

void ApplyReplaceAllResult(CDataStore& store, const ReplaceAllResult& result) {
    uint64_t size = store.GetDataSize();
    PaneSelection& current = store.Pane(store.CurrentPane());
    if (current.HasSelection()) {
        uint64_t start = std::min(current.selAnchor, current.selEnd);
        current.selAnchor = std::min(start, size);
        // The selection is kept from its start up to the moved range end, both clamped to the new
        // size.
        current.selEnd = std::min(result.rangeEnd, size);
    }
    // Both panes are clamped, not just the current one, because shrinking data can leave either
    // past the end.
    for (int pane = 0; pane < 2; ++pane) {
        PaneSelection& state = store.Pane(pane);
        state.cursor = std::min(state.cursor, size);
        state.selAnchor = std::min(state.selAnchor, size);
        state.selEnd = std::min(state.selEnd, size);
    }
}
