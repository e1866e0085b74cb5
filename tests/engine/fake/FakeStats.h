// What the test plug-in counts; the tests reach it through the plug-in's FakePluginStats export.
#pragma once

#include <atomic>
#include <cstdint>

struct FakeStats {
    std::atomic<int> Inits{0};
    std::atomic<int> TuneStarts{0};
    std::atomic<int> Fills{0};
    std::atomic<uint64_t> FillBytes{0};
    std::atomic<int> InFill{0};
    std::atomic<int> Overlaps{0};
    std::atomic<int> FillDelayUs{0};
};
using FakePluginStatsProc = FakeStats* (*)();
