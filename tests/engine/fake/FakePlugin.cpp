// A plug-in for the engine's tests. It renders a counting pattern (left non-negative, right
// negative, so swapped channels show), fades out over four calls, and counts what the host does:
// a PluginInitTune while a fill is running is an overlap. Variants (FAKE_VARIANT): 0 plain,
// 1 first extension slot empty, 2 another interface version, 3 without PluginHeaderEdit.
#include "FakeStats.h"

#include "plugins/common/PluginInterface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

FakeStats Stats;
PluginHostInfo* Host = nullptr;
uint32_t TuneState[64]; // plain memory both threads touch under the host's handshake
uint32_t Frame = 0;

template <size_t N>
void Copy(char (&field)[N], const char* text) {
    std::strncpy(field, text, N - 1);
}

} // namespace

extern "C" __attribute__((visibility("default"))) FakeStats* FakePluginStats() {
    return &Stats;
}

TIV_PLUGIN_EXPORT int32_t PluginInit(PluginHostInfo* host, PluginInfo* info) {
    Host = host;
    info->PluginVersion = FAKE_VARIANT == 2 ? 0x0200 : 0x0100;
    Copy(info->PluginName, "Fake Replay");
    if (FAKE_VARIANT == 1) {
        Copy(info->Extensions[1], "late");
    } else {
        Copy(info->Extensions[0], "fka");
        Copy(info->Extensions[1], "mdat");
    }
    Stats.Inits.fetch_add(1);
    return 1;
}

TIV_PLUGIN_EXPORT int32_t PluginGetTuneInfo(TuneInfo* info, const char*) {
    info->SubtuneCount = 1;
    info->DefaultSubtune = 1;
    info->ReplayRate = 50;
    return PluginSuccess;
}

TIV_PLUGIN_EXPORT int32_t PluginInitTune(TuneInfo* info, const char* path, int32_t subtune) {
    if (Stats.InFill.load() != 0) Stats.Overlaps.fetch_add(1);
    for (uint32_t& word : TuneState) word = uint32_t(subtune);
    Frame = 0;
    std::atomic_ref(Host->FadeLevel).store(0.0f);
    std::atomic_ref(Host->TuneReady).store(1);
    Stats.TuneStarts.fetch_add(1);
    return PluginGetTuneInfo(info, path);
}

TIV_PLUGIN_EXPORT void PluginFillSoundBuffer(int16_t* buffer, uint32_t bytes) {
    Stats.InFill.store(1);
    if (const int delay = Stats.FillDelayUs.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    TuneState[Frame % 64] += 1;
    for (uint32_t f = 0; f < bytes / 4; ++f, ++Frame) {
        buffer[2 * f] = int16_t(Frame & 0x7FFF);
        buffer[2 * f + 1] = int16_t(-1 - int32_t(Frame & 0x7FFF));
    }
    std::atomic_ref fade(Host->FadeLevel);
    fade.store(std::atomic_ref(Host->Playing).load() == 1 ? 1.0f : std::max(0.0f, fade.load() - 0.25f));
    Stats.FillBytes.fetch_add(bytes);
    Stats.Fills.fetch_add(1);
    Stats.InFill.store(0);
}

TIV_PLUGIN_EXPORT int32_t PluginConfig(PluginInfo*) {
    return 0;
}

#if FAKE_VARIANT != 3
TIV_PLUGIN_EXPORT int32_t PluginHeaderEdit(const char*, int32_t) {
    return 0;
}
#endif
