// The contract between the player and its replay plug-ins: the plug-in and tune records, the
// result codes, the end-of-tune message and the six entry points every plug-in library exports
// under their plain names. The host record lives in PluginApi.h.
//
// Records cross a shared-library boundary: field order, widths and text sizes are fixed.
// Handles are pointer-sized, which moves the fields behind them on a 64-bit build; the asserts
// pin the layout we ship. Texts are 8-bit Windows-1252, NUL-terminated inside their arrays.
#pragma once

#include "plugins/common/PluginApi.h"
#include "platform/win/Module.h"
#include "platform/win/Window.h"

#include <cstddef>
#include <cstdint>

// Each plug-in fills its own record in PluginInit; the host writes only ModuleHandle.
struct PluginInfo {
    HMODULE ModuleHandle;      // set by the host before PluginInit
    uint16_t PluginVersion;    // 0x0100, shown as "1.00"
    char FileDate[18];         // modification time of the plug-in file, "%d.%m.%Y %H:%M"
    char PluginName[128];      // display name
    char CoderText[128];       // author line of the configuration dialog
    char CommentText[128];     // comment line of the configuration dialog
    uint8_t UseDefaultSubtune; // a single playlist entry uses TuneInfo::DefaultSubtune
    uint8_t AutoLength;        // the tune ends by itself; playtime 0 shows "<Auto>"
    uint8_t HasHeaderEditor;   // the host offers PluginHeaderEdit
    uint8_t HasSubtuneTimes;   // playtimes come from TuneInfo::SubtuneTimes
    int32_t ChannelCount;      // ChannelMute flags honoured
    char Extensions[8][12];    // lower case, without the dot; unused slots empty
};

// Filled by PluginGetTuneInfo and PluginInitTune.
struct TuneInfo {
    char Title[128];
    char Composer[128];
    char Ripper[128];
    char Converter[128];
    char Year[128];
    int32_t SubtuneCount;       // at least 1
    int32_t DefaultSubtune;     // 1-based
    int32_t ReplayRate;         // replay ticks per second the tune wants
    uint16_t SubtuneTimes[100]; // element n (1-99): seconds of subtune n, 0 unknown; 0 unused
};

namespace plugin_layout {
constexpr size_t HandleExtra = Ptr - 4; // how far a 64-bit handle moves the fields behind it
} // namespace plugin_layout

static_assert(sizeof(HMODULE) == sizeof(void*));
static_assert(offsetof(PluginInfo, ModuleHandle) == 0);
static_assert(offsetof(PluginInfo, PluginVersion) == 4 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, FileDate) == 6 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, PluginName) == 24 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, CoderText) == 152 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, CommentText) == 280 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, UseDefaultSubtune) == 408 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, AutoLength) == 409 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, HasHeaderEditor) == 410 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, HasSubtuneTimes) == 411 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, ChannelCount) == 412 + plugin_layout::HandleExtra);
static_assert(offsetof(PluginInfo, Extensions) == 416 + plugin_layout::HandleExtra);
// 512 bytes with 32-bit handles; 520 on a 64-bit build (516 rounded up to handle alignment).
static_assert(sizeof(PluginInfo) == (plugin_layout::Ptr == 4 ? 512 : 520));

static_assert(offsetof(TuneInfo, Composer) == 128);
static_assert(offsetof(TuneInfo, Ripper) == 256);
static_assert(offsetof(TuneInfo, Converter) == 384);
static_assert(offsetof(TuneInfo, Year) == 512);
static_assert(offsetof(TuneInfo, SubtuneCount) == 640);
static_assert(offsetof(TuneInfo, DefaultSubtune) == 644);
static_assert(offsetof(TuneInfo, ReplayRate) == 648);
static_assert(offsetof(TuneInfo, SubtuneTimes) == 652);
static_assert(sizeof(TuneInfo) == 852);

// Results of PluginGetTuneInfo and PluginInitTune (the host adds the last two).
enum PluginResult : int32_t {
    PluginSuccess = 0,
    PluginFileNotFound = -1,    // the file could not be opened
    PluginFileTooLarge = -2,    // the file or its unpacked contents does not fit, or memory ran out;
                                // per plug-in also no tag, too short, damaged (PluginResultText.h)
    PluginTagMissing = -3,      // the format's tag is missing; the tune is prepared and playable
    PluginInitFailed = -4,      // the replay routine's initialisation did not return in time
    PluginNoPluginForFile = -5, // host only: no plug-in takes the file's extension
    PluginNoPlaylistEntry = -6, // host only: no playlist entry to play
};

// Posted (wParam 0, lParam 0) to the host's main window when a tune has ended.
constexpr UINT WM_TUNE_FINISHED = WM_USER + 12;

// The interface version the host announces in ShellVersion unless a setting forces another.
constexpr uint16_t HostShellVersion = 0x0100;

// Each plug-in opens its develop window when ShellVersion equals its magic.
namespace DevelopMagic {
constexpr uint16_t Sndh = 0x7A41;
constexpr uint16_t Hippel = 0x7A42;
constexpr uint16_t Tfmx = 0x7A43;
constexpr uint16_t Tsd = 0x7A44;
constexpr uint16_t DavidWhittaker = 0x7A45;
constexpr uint16_t FutureComposer = 0x7A46;
} // namespace DevelopMagic

// The longest buffer the host may ask for: one second of 44100 Hz, 16-bit stereo.
constexpr uint32_t MaxSoundBufferBytes = 176400;

// The entry points, exported by name with C linkage.
using PluginInitProc = int32_t (*)(PluginHostInfo* host, PluginInfo* info);
using PluginGetTuneInfoProc = int32_t (*)(TuneInfo* info, const char* path);
using PluginInitTuneProc = int32_t (*)(TuneInfo* info, const char* path, int32_t subtune);
using PluginFillSoundBufferProc = void (*)(int16_t* buffer, uint32_t bytes);
using PluginConfigProc = int32_t (*)(PluginInfo* info);
using PluginHeaderEditProc = int32_t (*)(const char* path, int32_t subtune);

#define TIV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

TIV_PLUGIN_EXPORT int32_t PluginInit(PluginHostInfo* host, PluginInfo* info);
TIV_PLUGIN_EXPORT int32_t PluginGetTuneInfo(TuneInfo* info, const char* path);
TIV_PLUGIN_EXPORT int32_t PluginInitTune(TuneInfo* info, const char* path, int32_t subtune);
TIV_PLUGIN_EXPORT void PluginFillSoundBuffer(int16_t* buffer, uint32_t bytes);
TIV_PLUGIN_EXPORT int32_t PluginConfig(PluginInfo* info);
TIV_PLUGIN_EXPORT int32_t PluginHeaderEdit(const char* path, int32_t subtune);

// One plug-in's entry points as the host resolves them; an entry the library lacks stays null.
struct PluginEntryPoints {
    PluginInitProc Init = nullptr;
    PluginGetTuneInfoProc GetTuneInfo = nullptr;
    PluginInitTuneProc InitTune = nullptr;
    PluginFillSoundBufferProc FillSoundBuffer = nullptr;
    PluginConfigProc Config = nullptr;
    PluginHeaderEditProc HeaderEdit = nullptr;
};

inline PluginEntryPoints ResolvePluginEntryPoints(HMODULE module) {
    PluginEntryPoints entries;
    entries.Init = reinterpret_cast<PluginInitProc>(GetProcAddress(module, "PluginInit"));
    entries.GetTuneInfo =
        reinterpret_cast<PluginGetTuneInfoProc>(GetProcAddress(module, "PluginGetTuneInfo"));
    entries.InitTune = reinterpret_cast<PluginInitTuneProc>(GetProcAddress(module, "PluginInitTune"));
    entries.FillSoundBuffer =
        reinterpret_cast<PluginFillSoundBufferProc>(GetProcAddress(module, "PluginFillSoundBuffer"));
    entries.Config = reinterpret_cast<PluginConfigProc>(GetProcAddress(module, "PluginConfig"));
    entries.HeaderEdit = reinterpret_cast<PluginHeaderEditProc>(GetProcAddress(module, "PluginHeaderEdit"));
    return entries;
}
