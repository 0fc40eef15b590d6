#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class CDataView;

// Draws the changes of one command once, after the command: everything, or only the rows of the bytes that
// changed (and the scroll ranges when the size changed). Then the address pane is brought up to date.
class CRepaintScheduler {
public:
    // context: the object the deferred repaint runs on; shown: what follows every repaint.
    CRepaintScheduler(QObject* context, std::function<void()> shown);

    // The data area to draw; nothing is drawn before it exists.
    void SetView(CDataView* view) { view_ = view; }
    void ScheduleAll();
    // The bytes of [from, to) changed (to UINT64_MAX: everything after from).
    void ScheduleChange(uint64_t from, uint64_t to);
    void ScheduleSizeChange();

private:
    void Schedule();
    void Run();

    QObject* context_;
    std::function<void()> shown_;
    CDataView* view_ = nullptr;
    bool scheduled_ = false;
    bool fullPending_ = false;
    bool sizeChangePending_ = false;
    uint64_t changeFrom_ = UINT64_MAX;
    uint64_t changeTo_ = 0;
};
