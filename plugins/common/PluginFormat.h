// What a format plug-in implements, and the frame services it may use.
//
// Every plug-in library is the frame (the six exported entry points, the configuration dialog,
// the end-of-tune report, the seconds counter) plus one format: a class derived from
// FormatPlugin and the function CreateFormatPlugin that makes its one instance. The frame
// calls the format only through this class, always in the library's own resource context.
// The widgets of the dialogs are in a library of their own beside the plug-in (PluginDialogs.h).
//
//     class TfmxPlugin final : public FormatPlugin { ... };
//     std::unique_ptr<FormatPlugin> CreateFormatPlugin() { return std::make_unique<TfmxPlugin>(); }
//
// and in CMake: add_tiv_plugin(quorel SOURCES TfmxPlugin.cpp ...) (plugins/common/CMakeLists.txt).
#pragma once

#include "platform/win/SharedField.h"
#include "plugins/common/PluginInterface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class EmuMachine;
class QWidget;

// The values PluginInit writes into the plug-in's PluginInfo.
struct PluginDescription {
    const char* Name = "";
    uint8_t UseDefaultSubtune = 0;
    uint8_t AutoLength = 0;
    uint8_t HasHeaderEditor = 0;
    uint8_t HasSubtuneTimes = 0;
    int32_t ChannelCount = 4;
    std::array<const char*, 8> Extensions{}; // lower case, without the dot; null ends the list
    uint16_t DevelopMagic = 0;
};

class FormatPlugin {
  public:
    virtual ~FormatPlugin();

    virtual const PluginDescription& Description() const = 0;

    // PluginGetTuneInfo: fill info for the file without disturbing the tune that plays (use only
    // the machine's second memory and context). PluginSuccess, PluginFileNotFound or
    // PluginFileTooLarge.
    virtual int32_t GetTuneInfo(TuneInfo& info, const char* path) = 0;

    // PluginInitTune: load the file into the machine, initialise the subtune (1-based), reset the
    // renderer, set ElapsedTime 0 and TuneReady 1 (the frame has set it to 0), fill info.
    // Returns a PluginResult. Runs only while the audio side is silent (see PluginInitTune), so
    // it may rewrite the machine and the renderer plainly.
    virtual int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) = 0;

    // The renderer: bytes / 4 frames of 44100 Hz 16-bit stereo, left first. The frame hands over
    // only a positive multiple of 4 of at most MaxSoundBufferBytes (it splits larger requests).
    virtual void Render(int16_t* buffer, uint32_t bytes) = 0;

    // The develop window (a modeless top-level widget the frame shows and owns), made by the
    // plug-in's dialog library (PluginDialogs.h), or null when it cannot be made. Asked for only
    // when ShellVersion equals DevelopMagic and an application object for widgets exists.
    virtual QWidget* CreateDevelopWindow();

    // Called at the end of PluginInit and when the library is unloaded (after the develop window
    // is gone). Nothing by default. SaveSettings returns why the settings could not be saved, as
    // a sentence for the user that names the file (empty when they were); the frame hands it to
    // the host, which tells it with what it could not save itself.
    virtual void LoadSettings();
    virtual std::string SaveSettings();

    // PluginConfig: shows the frame's configuration dialog for info by default.
    virtual void Config(PluginInfo& info);

    // PluginHeaderEdit: nothing by default (plug-ins without an editor leave HasHeaderEditor 0).
    virtual int32_t HeaderEdit(const char* path, int32_t subtune);
};

// Defined by the format plug-in: makes its one instance. Called once, when the library is first
// entered; the instance lives until the library is unloaded.
std::unique_ptr<FormatPlugin> CreateFormatPlugin();

// Frame services. The pointers are null before PluginInit.
PluginHostInfo* HostInfo();
EmuMachine* Machine();
// The full path of the plug-in file (its settings file is named after it).
const std::string& OwnPluginPath();
// Whether the develop window is open.
bool DevelopWindowOpen();

// Posts WM_TUNE_FINISHED (wParam 0, lParam 0) to the host's main window.
void PostTuneFinished();
// Adds seconds to the host's ElapsedTime.
void AddElapsedSeconds(int32_t seconds);
// The host record's fields that the interface and audio threads share are read and written with
// LoadShared, StoreShared and AddShared (platform/win/SharedField.h).

// The texts all plug-ins show as coder and comment.
extern const char* const PluginCoderText;
extern const char* const PluginCommentText;
