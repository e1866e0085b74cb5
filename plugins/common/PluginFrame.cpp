// The frame of every plug-in library: the exported entry points and the library's application
// object. The format's own work happens behind FormatPlugin (PluginFormat.h); the dialogs are in
// the plug-in's dialog library (PluginDialogs.h), loaded when one is first wanted.
#include "plugins/common/PluginDialogs.h"
#include "plugins/common/PluginFormat.h"

#include "platform/win/FileStatus.h"
#include "platform/win/KeptFiles.h"
#include "platform/win/Resources.h"

#include <dlfcn.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

const char* const PluginCoderText = "Coded by the tiv team";
const char* const PluginCommentText = "68000 replay on an emulated Atari ST and Amiga";

namespace {

constexpr uint16_t FramePluginVersion = 0x0100;

// Copies text into a fixed record field, cut to fit, always NUL-terminated.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text != nullptr) std::strncpy(field, text, N - 1);
}

HMODULE OwnModule() {
    static const HMODULE module = ModuleFromAddress(reinterpret_cast<const void*>(&OwnModule));
    return module;
}

// "<folder>/<name>-dialogs.so" for the plug-in file "<folder>/<name>.tiv".
std::string DialogLibraryPath(const std::string& plugin) {
    const size_t slash = plugin.rfind('/');
    const size_t dot = plugin.rfind('.');
    const size_t end = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : plugin.size();
    return plugin.substr(0, end) + "-dialogs.so";
}

// The dialog library beside the plug-in file, or beside the file a link to the plug-in leads to.
// It is never unloaded: the widget toolkit it brings in stays, and so may its objects.
void* LoadDialogLibrary() {
    const std::string plugin = GetModuleFileName(OwnModule());
    if (plugin.empty()) return nullptr;
    constexpr int Flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    if (void* library = dlopen(DialogLibraryPath(plugin).c_str(), Flags)) return library;
    char real[PATH_MAX];
    if (realpath(plugin.c_str(), real) == nullptr || plugin == real) return nullptr;
    return dlopen(DialogLibraryPath(real).c_str(), Flags);
}

// The library's application object: the format (its renderer) and what the frame keeps.
// Members are made in order, so the renderer exists before the rest and goes last.
class PluginApp {
  public:
    PluginApp() : Format(CreateFormatPlugin()) {}

    // The exit handler: the develop window goes first, then the settings are saved; the
    // renderer is destroyed afterwards.
    ~PluginApp() {
        if (Develop != nullptr) {
            if (auto close = reinterpret_cast<decltype(&TivCloseDevelopWindow)>(DialogEntry("TivCloseDevelopWindow")))
                close(Develop);
            Develop = nullptr;
        }
        if (std::string unsaved = Format->SaveSettings(); !unsaved.empty())
            ReportUnsavedFile(std::move(unsaved));
        Format.reset();
    }

    std::unique_ptr<FormatPlugin> Format;
    PluginHostInfo* Host = nullptr;
    EmuMachine* Machine = nullptr;
    std::string Path;
    void* Develop = nullptr; // the dialog library's handle of the develop window
    int32_t FillCalls = 0;   // PluginFillSoundBuffer calls under way on the audio thread

    // An entry point of the dialog library, which is loaded on first use.
    void* DialogEntry(const char* name) {
        if (!DialogsTried) {
            DialogsTried = true;
            Dialogs = LoadDialogLibrary();
        }
        return Dialogs != nullptr ? dlsym(Dialogs, name) : nullptr;
    }

  private:
    void* Dialogs = nullptr;
    bool DialogsTried = false;
};

PluginApp& App() {
    static PluginApp app;
    return app;
}

std::string FileDateText(const std::string& path) {
    FileStatus status;
    if (path.empty() || !GetFileStatus(path, status)) return {};
    return FormatLocalTime(status.ModifiedTime, "%d.%m.%Y %H:%M");
}

// The host has stopped the audio side: Playing is 0 and no fill call is under way. Loading a
// tune rewrites the machine and the renderer wholesale and may only happen then.
[[maybe_unused]] bool AudioSideSilent(const PluginApp& app) {
    return LoadShared(app.FillCalls) == 0 && (app.Host == nullptr || LoadShared(app.Host->Playing) == 0);
}

// Counts a fill call for as long as it runs.
class FillCall {
  public:
    explicit FillCall(PluginApp& app) : App(app) { AddShared(App.FillCalls, 1); }
    ~FillCall() { AddShared(App.FillCalls, -1); }
    FillCall(const FillCall&) = delete;
    FillCall& operator=(const FillCall&) = delete;

  private:
    PluginApp& App;
};

void OpenDevelopWindow(PluginApp& app, const PluginDescription& description) {
    if (app.Host == nullptr || app.Host->ShellVersion != description.DevelopMagic) return;
    const auto available = TIV_DIALOG_ENTRY(TivWidgetsAvailable);
    const auto show = TIV_DIALOG_ENTRY(TivShowDevelopWindow);
    if (available == nullptr || show == nullptr || !available()) return;
    app.Develop = show(app.Format->CreateDevelopWindow());
}

} // namespace

void* PluginDialogEntry(const char* name) {
    return App().DialogEntry(name);
}

FormatPlugin::~FormatPlugin() = default;
QWidget* FormatPlugin::CreateDevelopWindow() {
    return nullptr;
}
void FormatPlugin::LoadSettings() {}
std::string FormatPlugin::SaveSettings() {
    return {};
}
void FormatPlugin::Config(PluginInfo& info) {
    if (auto run = TIV_DIALOG_ENTRY(TivRunConfigDialog))
        run(info, App().Host != nullptr ? App().Host->MainWindow : nullptr);
}
int32_t FormatPlugin::HeaderEdit(const char*, int32_t) {
    return 0;
}

PluginHostInfo* HostInfo() {
    return App().Host;
}
EmuMachine* Machine() {
    return App().Machine;
}
const std::string& OwnPluginPath() {
    return App().Path;
}
bool DevelopWindowOpen() {
    return App().Develop != nullptr;
}

void PostTuneFinished() {
    if (PluginHostInfo* host = App().Host) PostMessage(host->MainWindow, WM_TUNE_FINISHED, 0, 0);
}

void AddElapsedSeconds(int32_t seconds) {
    if (PluginHostInfo* host = App().Host) AddShared(host->ElapsedTime, seconds);
}

TIV_PLUGIN_EXPORT int32_t PluginInit(PluginHostInfo* host, PluginInfo* info) {
    ResourceContextScope context(OwnModule());
    PluginApp& app = App();
    app.Host = host;
    app.Machine = host != nullptr ? host->Machine : nullptr;
    if (info == nullptr) return 1;

    const PluginDescription& description = app.Format->Description();
    info->PluginVersion = FramePluginVersion;
    // Paths keep their case here: the file system tells names apart by case.
    app.Path = GetModuleFileName(info->ModuleHandle != nullptr ? info->ModuleHandle : OwnModule());
    CopyField(info->FileDate, FileDateText(app.Path).c_str());
    CopyField(info->PluginName, description.Name);
    CopyField(info->CoderText, PluginCoderText);
    CopyField(info->CommentText, PluginCommentText);
    info->UseDefaultSubtune = description.UseDefaultSubtune;
    info->AutoLength = description.AutoLength;
    info->HasHeaderEditor = description.HasHeaderEditor;
    info->HasSubtuneTimes = description.HasSubtuneTimes;
    info->ChannelCount = description.ChannelCount;
    bool listEnded = false;
    for (size_t slot = 0; slot < 8; ++slot) {
        const char* extension = description.Extensions[slot];
        if (extension == nullptr) listEnded = true;
        CopyField(info->Extensions[slot], listEnded ? "" : extension);
    }

    OpenDevelopWindow(app, description);
    app.Format->LoadSettings();
    return 1;
}

TIV_PLUGIN_EXPORT int32_t PluginGetTuneInfo(TuneInfo* info, const char* path) {
    ResourceContextScope context(OwnModule());
    if (info == nullptr || path == nullptr) return PluginFileNotFound;
    return App().Format->GetTuneInfo(*info, path);
}

TIV_PLUGIN_EXPORT int32_t PluginInitTune(TuneInfo* info, const char* path, int32_t subtune) {
    ResourceContextScope context(OwnModule());
    PluginApp& app = App();
    // The order is: stop the audio side, wait for silence, then init.
    assert(AudioSideSilent(app));
    // Not ready until the format has prepared the new tune.
    if (app.Host != nullptr) StoreShared(app.Host->TuneReady, 0);
    if (info == nullptr || path == nullptr) return PluginFileNotFound;
    return app.Format->InitTune(*info, path, subtune);
}

TIV_PLUGIN_EXPORT void PluginFillSoundBuffer(int16_t* buffer, uint32_t bytes) {
    ResourceContextScope context(OwnModule());
    if (buffer == nullptr) return;
    PluginApp& app = App();
    const FillCall call(app);
    // The renderer sees whole frames and at most one second at a time; a trailing partial frame
    // is left as it is.
    FormatPlugin& format = *app.Format;
    uint32_t remaining = bytes & ~3u;
    while (remaining > 0) {
        const uint32_t block = std::min(remaining, MaxSoundBufferBytes);
        format.Render(buffer, block);
        buffer += block / 2;
        remaining -= block;
    }
}

TIV_PLUGIN_EXPORT int32_t PluginConfig(PluginInfo* info) {
    ResourceContextScope context(OwnModule());
    if (info == nullptr) return 0;
    App().Format->Config(*info);
    return 0;
}

TIV_PLUGIN_EXPORT int32_t PluginHeaderEdit(const char* path, int32_t subtune) {
    ResourceContextScope context(OwnModule());
    if (path == nullptr) return 0;
    return App().Format->HeaderEdit(path, subtune);
}
