// Records shared between the player and its replay plug-ins.
//
// The records cross a shared-library boundary, so their field order, field widths and text
// sizes are fixed; window handles and pointers are pointer-sized, which moves the fields
// behind them on a 64-bit build. The asserts below pin the layout we ship.
#pragma once

#include "platform/win/Window.h"

#include <cstddef>
#include <cstdint>

class EmuMachine;

// The player's one host record, zeroed at start-up and handed to every plug-in.
// Playing, EmulationError and the fade fields are shared between the interface and audio
// threads without a lock: access them with LoadShared, StoreShared and AddShared
// (platform/win/SharedField.h).
struct PluginHostInfo {
    uint16_t ShellVersion;    // interface version of the host, 0x0100 unless forced
    HWND MainWindow;          // the host's main window
    EmuMachine* Machine;      // the one emulated machine
    uint8_t Playing;          // 1 while a tune plays; the machine clears it when a run fails
    uint8_t EmulationError;   // set by the machine when a run fails; the host clears it
    int32_t TuneLength;       // replay ticks until the end-of-tune report; 0 = never
    int32_t PlayCallsPerTick; // replay-routine calls per tick (speed control)
    int32_t ReplayRate;       // replay ticks per second
    uint8_t TuneReady;        // 1 once PluginInitTune has prepared a tune
    float MasterVolume;       // output gain factor
    float FadeLevel;          // current fade gain, 0.0-1.0
    float FadeInStep;         // added to FadeLevel per frame while playing
    float FadeOutStep;        // taken from FadeLevel per frame while not playing
    float StereoMix;          // cross-mix factor between the output channels
    uint8_t ChannelMute[4];   // 1 = channel silent
    uint8_t Spare[4];         // cleared together with ChannelMute
    int32_t ElapsedTime;      // seconds played of the current tune
};

namespace plugin_layout {
constexpr size_t Ptr = sizeof(void*);
// ShellVersion takes a pointer's room (MainWindow is aligned), then the two pointers.
constexpr size_t AfterPointers = 3 * Ptr;
} // namespace plugin_layout

static_assert(sizeof(HWND) == sizeof(void*));
static_assert(offsetof(PluginHostInfo, ShellVersion) == 0);
static_assert(offsetof(PluginHostInfo, MainWindow) == plugin_layout::Ptr);
static_assert(offsetof(PluginHostInfo, Machine) == 2 * plugin_layout::Ptr);
static_assert(offsetof(PluginHostInfo, Playing) == plugin_layout::AfterPointers);
static_assert(offsetof(PluginHostInfo, EmulationError) == plugin_layout::AfterPointers + 1);
static_assert(offsetof(PluginHostInfo, TuneLength) == plugin_layout::AfterPointers + 4);
static_assert(offsetof(PluginHostInfo, PlayCallsPerTick) == plugin_layout::AfterPointers + 8);
static_assert(offsetof(PluginHostInfo, ReplayRate) == plugin_layout::AfterPointers + 12);
static_assert(offsetof(PluginHostInfo, TuneReady) == plugin_layout::AfterPointers + 16);
static_assert(offsetof(PluginHostInfo, MasterVolume) == plugin_layout::AfterPointers + 20);
static_assert(offsetof(PluginHostInfo, FadeLevel) == plugin_layout::AfterPointers + 24);
static_assert(offsetof(PluginHostInfo, FadeInStep) == plugin_layout::AfterPointers + 28);
static_assert(offsetof(PluginHostInfo, FadeOutStep) == plugin_layout::AfterPointers + 32);
static_assert(offsetof(PluginHostInfo, StereoMix) == plugin_layout::AfterPointers + 36);
static_assert(offsetof(PluginHostInfo, ChannelMute) == plugin_layout::AfterPointers + 40);
static_assert(offsetof(PluginHostInfo, Spare) == plugin_layout::AfterPointers + 44);
static_assert(offsetof(PluginHostInfo, ElapsedTime) == plugin_layout::AfterPointers + 48);
// 64 bytes with 32-bit pointers; 80 on a 64-bit build (76 rounded up to pointer alignment).
static_assert(sizeof(PluginHostInfo) == (plugin_layout::Ptr == 4 ? 64 : 80));
