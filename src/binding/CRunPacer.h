#pragma once

#include <chrono>
#include <cstdint>

class IScriptHost;

// Keeps the window of a long run responsive: counted at every statement, loop turn and data function, it
// reads the clock only every few hundred counts, and once 50 ms have passed since the host last let its
// pending events through, asks it to do so again (painting, Esc). A run without a host costs one count per
// tick.
class CRunPacer {
public:
    static constexpr int32_t kTicksPerClockRead = 256;
    static constexpr std::chrono::milliseconds kInterval{50};

    void SetHost(IScriptHost* scriptHost);
    // The host let its events through just now (a progress step did): the next time is kInterval later.
    void Restart();
    void Tick() {
        if (--countdown <= 0) {
            ReadClock();
        }
    }

private:
    void ReadClock();

    IScriptHost* host = nullptr;
    int32_t countdown = kTicksPerClockRead;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};
