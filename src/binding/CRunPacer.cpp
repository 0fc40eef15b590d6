#include "binding/CRunPacer.h"

#include "binding/IScriptHost.h"

void CRunPacer::SetHost(IScriptHost* scriptHost) {
    host = scriptHost;
    Restart();
}

void CRunPacer::Restart() {
    countdown = kTicksPerClockRead;
    last = std::chrono::steady_clock::now();
}

void CRunPacer::ReadClock() {
    countdown = kTicksPerClockRead;
    if (host == nullptr) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kInterval) {
        return;
    }
    host->LetEventsThrough();
    // The time the events took is not run time: the next pass is an interval after they were handled.
    last = std::chrono::steady_clock::now();
}
