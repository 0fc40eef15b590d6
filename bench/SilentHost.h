#pragma once

#include "binding/IScriptHost.h"

#include <cstdint>
#include <string>

// A script host for benchmarks: messages are answered at once, input is refused, nothing is shown.
class SilentHost : public IScriptHost {
public:
    int MessageBox(const std::string&, const std::string&, uint32_t) override { return 1; }
    bool InputData(const std::string&, const std::string&, int, std::string&) override { return false; }
    bool CopyText(const std::string&) override { return true; }
    std::string PasteText() override { return std::string(); }
    void Progress(int) override {}
    void SetRunning(CFlowManager*) override {}
};
