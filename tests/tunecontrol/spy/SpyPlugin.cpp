// A plug-in that passes every call on to a real plug-in (its path in TIV_SPY_TARGET) and notes
// what the host's output looked like whenever a tune is prepared: the fade level, whether the
// plug-in was still rendering, and the loudest samples of the last block it rendered. It also
// notes the header edits asked for.
#include "SpyStats.h"

#include "plugins/common/PluginInterface.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

SpyStats Stats;
PluginHostInfo* Host = nullptr;
HMODULE Target = nullptr;
PluginEntryPoints Real{};

} // namespace

extern "C" __attribute__((visibility("default"))) SpyStats* SpyPluginStats() {
    return &Stats;
}

TIV_PLUGIN_EXPORT int32_t PluginInit(PluginHostInfo* host, PluginInfo* info) {
    Host = host;
    const char* path = std::getenv("TIV_SPY_TARGET");
    Target = path != nullptr ? LoadLibrary(path) : nullptr;
    if (Target == nullptr) return 0;
    Real = ResolvePluginEntryPoints(Target);
    return Real.Init != nullptr ? Real.Init(host, info) : 0;
}

TIV_PLUGIN_EXPORT int32_t PluginGetTuneInfo(TuneInfo* info, const char* path) {
    return Real.GetTuneInfo(info, path);
}

TIV_PLUGIN_EXPORT int32_t PluginInitTune(TuneInfo* info, const char* path, int32_t subtune) {
    std::lock_guard lock(Stats.Mutex);
    Stats.Inits.push_back({std::atomic_ref(Host->FadeLevel).load(), Stats.InFill.load() != 0,
                           Stats.LastBlockPeak.load(), Stats.LastBlockTailPeak.load(),
                           Stats.FadeBlocks.exchange(0)});
    return Real.InitTune(info, path, subtune);
}

TIV_PLUGIN_EXPORT void PluginFillSoundBuffer(int16_t* buffer, uint32_t bytes) {
    Stats.InFill.store(1);
    const bool fading = std::atomic_ref(Host->Playing).load() == 0;
    Real.FillSoundBuffer(buffer, bytes);
    int peak = 0, tail = 0;
    const uint32_t samples = bytes / 2, tailStart = samples > 64 ? samples - 64 : 0;
    for (uint32_t i = 0; i < samples; ++i) {
        peak = std::max(peak, std::abs(int(buffer[i])));
        if (i >= tailStart) tail = std::max(tail, std::abs(int(buffer[i])));
    }
    Stats.LastBlockPeak.store(peak);
    Stats.LastBlockTailPeak.store(tail);
    if (fading) Stats.FadeBlocks.fetch_add(1);
    Stats.InFill.store(0);
}

TIV_PLUGIN_EXPORT int32_t PluginConfig(PluginInfo* info) {
    return Real.Config(info);
}

TIV_PLUGIN_EXPORT int32_t PluginHeaderEdit(const char* path, int32_t subtune) {
    {
        std::lock_guard lock(Stats.Mutex);
        Stats.HeaderEdits.emplace_back(path, subtune);
        if (Stats.HeaderEditAnswer >= 0) return Stats.HeaderEditAnswer;
    }
    return Real.HeaderEdit != nullptr ? Real.HeaderEdit(path, subtune) : 0;
}
