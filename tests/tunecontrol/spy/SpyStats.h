// What the spy plug-in notes; the tests reach it through its SpyPluginStats export.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct SpyStats {
    // The output as it was when a tune was prepared.
    struct AtInit {
        float FadeLevel;
        bool Rendering;    // a fill was running
        int LastBlockPeak; // loudest sample of the last block rendered before
        int LastTailPeak;  // the same over that block's last 32 frames
        int FadeBlocks;    // blocks rendered with Playing 0 since the previous tune was prepared
    };
    std::mutex Mutex;
    std::vector<AtInit> Inits;
    std::atomic<int> InFill{0};
    std::atomic<int> LastBlockPeak{0};
    std::atomic<int> LastBlockTailPeak{0};
    std::atomic<int> FadeBlocks{0};
    // PluginHeaderEdit: the calls, what they named, and the answer (-1: the real plug-in's).
    std::vector<std::pair<std::string, int>> HeaderEdits;
    int HeaderEditAnswer = -1;
};
using SpyPluginStatsProc = SpyStats* (*)();
