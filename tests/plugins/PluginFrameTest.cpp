// The frame as a host sees it: the scripted plug-ins loaded as libraries and driven through
// their six entry points.
#include "PluginTestSupport.h"

#include "platform/win/Resources.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Shell versions the two scripted plug-ins answer to with their develop windows, as the case table
// below shows.
constexpr uint16_t ScriptedMagic = 0x7A51;
constexpr uint16_t Scripted8Magic = 0x7A58;

// Fixed-size fields may lack a terminator, so the length is bounded by the field size.
std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The date is built from the file's own modification time in local time and in the plug-in's
// format, so the test holds in any time zone.
std::string ExpectedFileDate(const char* path) {
    struct stat info {};
    EXPECT_EQ(stat(path, &info), 0);
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return text;
}

// Looks up a top-level window by object name; the develop window is named 9000.
QWidget* FindTopLevel(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name)) return widget;
    }
    return nullptr;
}

// Lines without their newline; a missing file gives an empty list.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(PluginInit, FillsTheRecordOfAOneExtensionPlugin) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    ASSERT_NE(plugin.Module, nullptr);
    ASSERT_NE(plugin.Entries.Init, nullptr);
    // Whatever the record held before, every field is written.
    std::memset(reinterpret_cast<char*>(&plugin.Info) + sizeof(HMODULE), 0xAA,
                sizeof(PluginInfo) - sizeof(HMODULE));
    // Init returns 1 on success.
    EXPECT_EQ(plugin.Entries.Init(&plugin.Host, &plugin.Info), 1);

    const PluginInfo& info = plugin.Info;
    EXPECT_EQ(info.ModuleHandle, plugin.Module);
    EXPECT_EQ(info.PluginVersion, 0x0100);
    EXPECT_EQ(Field(info.FileDate, sizeof info.FileDate), ExpectedFileDate(SCRIPTED_PLUGIN));
    EXPECT_EQ(Field(info.PluginName, sizeof info.PluginName), "Scripted Replay");
    EXPECT_EQ(Field(info.CoderText, sizeof info.CoderText), "Coded by the tiv team");
    EXPECT_EQ(Field(info.CommentText, sizeof info.CommentText),
              "68000 replay on an emulated Atari ST and Amiga");
    EXPECT_EQ(info.UseDefaultSubtune, 1);
    EXPECT_EQ(info.AutoLength, 1);
    EXPECT_EQ(info.HasHeaderEditor, 0);
    EXPECT_EQ(info.HasSubtuneTimes, 1);
    EXPECT_EQ(info.ChannelCount, 2);
    EXPECT_STREQ(info.Extensions[0], "tvs");
    // Unused slots must be written as empty strings, not left at the fill bytes.
    for (int slot = 1; slot < 8; ++slot) EXPECT_STREQ(info.Extensions[slot], "") << slot;
}

TEST(PluginInit, FillsAllEightExtensionSlots) {
    LoadedPlugin plugin(SCRIPTED8_PLUGIN);
    plugin.Init();
    // The last name has eleven characters; comparing the whole string shows the slot holds it in
    // full.
    const char* expected[8] = {"scr", "script", "s1", "s2", "s3", "s4", "s5", "elevenchars"};
    for (int slot = 0; slot < 8; ++slot) EXPECT_STREQ(plugin.Info.Extensions[slot], expected[slot]);
    EXPECT_EQ(Field(plugin.Info.PluginName, sizeof plugin.Info.PluginName), "Scripted Replay Eight");
    // OR-ing the three flags checks in one expectation that all are zero.
    EXPECT_EQ(plugin.Info.UseDefaultSubtune | plugin.Info.AutoLength | plugin.Info.HasSubtuneTimes, 0);
    EXPECT_EQ(plugin.Info.ChannelCount, 4);
}

// The develop window opens only for the plug-in whose magic the host announces; unloading
// deletes it before the settings are saved.
TEST(PluginInit, OpensTheDevelopWindowOnlyForItsOwnMagic) {
    const struct {
        const char* Plugin;
        uint16_t ShellVersion;
        bool Opens;
    } cases[] = {
        {SCRIPTED_PLUGIN, HostShellVersion, false}, {SCRIPTED_PLUGIN, DevelopMagic::Sndh, false},
        {SCRIPTED_PLUGIN, Scripted8Magic, false},   {SCRIPTED_PLUGIN, ScriptedMagic, true},
        {SCRIPTED8_PLUGIN, Scripted8Magic, true},
    };
    // Each case gets its own folder and log. The QPointer turns null when the window is deleted,
    // which shows whether unloading destroyed it.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Plugin << " shell version " << std::hex << c.ShellVersion);
        TempFolder folder;
        const std::string log = folder.File("settings.log");
        // Set before the plug-in loads so its settings code logs to this file.
        setenv("SCRIPTED_PLUGIN_LOG", log.c_str(), 1);
        QPointer<QWidget> window;
        {
            LoadedPlugin plugin(c.Plugin, c.ShellVersion);
            plugin.Init();
            window = FindTopLevel("9000");
            EXPECT_EQ(window != nullptr, c.Opens);
            if (window) {
                EXPECT_TRUE(window->isVisible());
                EXPECT_EQ(window->parentWidget(), nullptr);
            }
            // While the plug-in is loaded only the load is logged, whether or not the window
            // opened.
            EXPECT_EQ(ReadLines(log), std::vector<std::string>{"load"});
        }
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(FindTopLevel("9000"), nullptr);
        EXPECT_EQ(ReadLines(log), (std::vector<std::string>{"load", "save develop=0"}));
        unsetenv("SCRIPTED_PLUGIN_LOG");
    }
}

// GetTuneInfo runs in the plug-in's resource context, reports the plug-in's module name as
// converter, and leaves the caller's handle as it was.
TEST(PluginEntryPoints, RunInThePluginsResourceContextAndRestoreTheCallers) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    plugin.Init();
    TempFolder folder;
    const std::string tune = folder.Write("tune.tvs", "TIVSCRIPT\ncontext\n");
    const HMODULE before = AfxGetResourceHandle();
    TuneInfo info{};
    ASSERT_EQ(plugin.Entries.GetTuneInfo(&info, tune.c_str()), PluginSuccess);
    EXPECT_STREQ(info.Converter, "scripted.tiv");
    EXPECT_EQ(AfxGetResourceHandle(), before);

    // The plug-in finds its own resources through the name it ships with.
    const HMODULE self = GetModuleHandle("scripted.tiv");
    EXPECT_EQ(self, plugin.Module);
    const auto routine = FindResource(self, "PLAYER", 4242);
    ASSERT_GE(routine.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(routine.begin(), routine.begin() + 4),
              (std::vector<uint8_t>{0x70, 0x2A, 0x4E, 0x75}));
}

// A missing file is reported even with a null record. 70000 bytes exceeds the size limit. A null
// path to InitTune is not found, and a failed InitTune clears TuneReady set beforehand.
TEST(PluginGetTuneInfo, ReportsFilesItCannotRead) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    plugin.Init();
    TempFolder folder;
    TuneInfo info{};
    EXPECT_EQ(plugin.Entries.GetTuneInfo(&info, folder.File("missing.tvs").c_str()), PluginFileNotFound);
    EXPECT_EQ(plugin.Entries.GetTuneInfo(&info, folder.Write("big.tvs", std::string(70000, 'x')).c_str()),
              PluginFileTooLarge);
    EXPECT_EQ(plugin.Entries.GetTuneInfo(nullptr, folder.File("missing.tvs").c_str()), PluginFileNotFound);
    EXPECT_EQ(plugin.Entries.InitTune(&info, nullptr, 1), PluginFileNotFound);
    plugin.Host.TuneReady = 1;
    EXPECT_EQ(plugin.Entries.InitTune(&info, folder.File("missing.tvs").c_str(), 1), PluginFileNotFound);
    EXPECT_EQ(plugin.Host.TuneReady, 0);
}

// Whatever byte count the host passes, the plug-in writes whole frames inside it and nothing
// beyond; more than a second is rendered in pieces without a gap in the tune.
TEST(PluginFillSoundBuffer, WritesOnlyWholeFramesInsideTheBuffer) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    plugin.Init();
    TempFolder folder;
    const std::string tune = folder.Write("tune.tvs", "TIVSCRIPT\nstep 1 3\n");
    constexpr int16_t Canary = 0x5A5A;
    // 0 to 3 bytes hold no whole frame, and 6 and 10 end in half a frame. 176400 is one second of
    // 44100 stereo 16-bit frames, the next two run just past it, and 400003 spans over two seconds
    // and is not a multiple of four.
    for (uint32_t bytes : {0u, 1u, 2u, 3u, 4u, 6u, 10u, 8820u, 176400u, 176402u, 176404u, 400003u}) {
        SCOPED_TRACE(bytes);
        // The tune restarts for every count, so each buffer begins at the first frame of the ramp.
        ASSERT_EQ(plugin.Start(tune, 1, 0), PluginSuccess);
        // Eight spare samples past the byte count catch any write beyond it.
        std::vector<int16_t> buffer(bytes / 2 + 8, Canary);
        plugin.Entries.FillSoundBuffer(buffer.data(), bytes);
        const uint32_t frames = bytes / 4;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // The script's step gives a ramp on the left channel and its negation on the right.
            ASSERT_EQ(buffer[2 * frame], RampSample(frame, 3)) << frame;
            ASSERT_EQ(buffer[2 * frame + 1], int16_t(-RampSample(frame, 3))) << frame;
        }
        for (size_t i = 2 * frames; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], Canary) << i;
    }
    // A null buffer must be tolerated; the call only has to return.
    plugin.Entries.FillSoundBuffer(nullptr, 8820);
}

// TuneLength n ends the tune in the tick at which more than n ticks have been counted (the tick
// numbered n + 2), once, leaving 0x7FFFFFFF behind; 0 never ends it by the count.
TEST(EndOfTune, IsReportedOnceInTheTickAfterTuneLength) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    plugin.Init();
    TempFolder folder;
    const std::string tune = folder.Write("tune.tvs", "TIVSCRIPT\nrate 50\n");
    // 882 frames are one tick at 44100 frames per second and a rate of 50.
    std::vector<int16_t> tick(882 * 2);
    for (int32_t length : {1, 5, 100}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(plugin.Start(tune, 1, length), PluginSuccess);
        // Clears posts left over from earlier starts so the count below starts at zero.
        plugin.TuneFinishedPosts();
        // For length 5, ticks 1 to 6 post nothing and the seventh posts once.
        for (int32_t number = 1; number <= length + 1; ++number) {
            plugin.Entries.FillSoundBuffer(tick.data(), 882 * 4);
            ASSERT_EQ(plugin.TuneFinishedPosts(), 0) << "tick " << number;
        }
        plugin.Entries.FillSoundBuffer(tick.data(), 882 * 4);
        EXPECT_EQ(plugin.TuneFinishedPosts(), 1);
        EXPECT_EQ(plugin.Host.TuneLength, 0x7FFFFFFF);
        // Ten more ticks must not post again.
        for (int i = 0; i < 10; ++i) plugin.Entries.FillSoundBuffer(tick.data(), 882 * 4);
        EXPECT_EQ(plugin.TuneFinishedPosts(), 0);
    }
    // Length 0: 300 ticks, six seconds at this rate, post nothing.
    ASSERT_EQ(plugin.Start(tune, 1, 0), PluginSuccess);
    for (int i = 0; i < 300; ++i) plugin.Entries.FillSoundBuffer(tick.data(), 882 * 4);
    EXPECT_EQ(plugin.TuneFinishedPosts(), 0);
}

TEST(ElapsedTime, CountsSecondsOfReplayTicks) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    plugin.Init();
    TempFolder folder;
    const std::string tune = folder.Write("tune.tvs", "TIVSCRIPT\n");
    // Preset so the test shows that Start resets the count to zero.
    plugin.Host.ElapsedTime = 77;
    ASSERT_EQ(plugin.Start(tune, 1, 0), PluginSuccess);
    EXPECT_EQ(plugin.Host.ElapsedTime, 0);
    EXPECT_EQ(plugin.Host.TuneReady, 1);
    std::vector<int16_t> second(44100 * 2);
    // Three buffers of one second each.
    for (int i = 0; i < 3; ++i) plugin.Entries.FillSoundBuffer(second.data(), 44100 * 4);
    // The 151st tick has started: three whole seconds.
    EXPECT_EQ(plugin.Host.ElapsedTime, 3);
}

TEST(PluginConfig, ShowsTheDialogForTheRecordItIsGiven) {
    LoadedPlugin plugin(SCRIPTED8_PLUGIN);
    plugin.Init();
    QString fileTypes, name, title;
    // Config runs a modal dialog. This zero-delay timer fires inside its event loop, reads the
    // title and the labels named 5035 and 5039, then closes it. With no modal widget the strings
    // stay empty and the checks fail.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        title = dialog->windowTitle();
        name = dialog->findChild<QLabel*>("5035")->text();
        fileTypes = dialog->findChild<QLabel*>("5039")->text();
        dialog->close();
    });
    EXPECT_EQ(plugin.Entries.Config(&plugin.Info), 0);
    EXPECT_EQ(title, "Plugin Config Dialog");
    EXPECT_EQ(name, "Scripted Replay Eight");
    // All eight extensions appear, each as *.ext and joined by " , ".
    EXPECT_EQ(fileTypes, "*.scr , *.script , *.s1 , *.s2 , *.s3 , *.s4 , *.s5 , *.elevenchars");
}

TEST(PluginHeaderEdit, IsAStubThatChangesNothing) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    plugin.Init();
    ASSERT_NE(plugin.Entries.HeaderEdit, nullptr);
    // HeaderEdit returns 0 even for a file that does not exist.
    EXPECT_EQ(plugin.Entries.HeaderEdit("/no/such/file", 1), 0);
}

// No Init is needed to look up exports.
TEST(PluginLibrary, ExportsOnlyTheSixEntryPoints) {
    LoadedPlugin plugin(SCRIPTED_PLUGIN);
    for (const char* name : {"PluginInit", "PluginGetTuneInfo", "PluginInitTune", "PluginFillSoundBuffer",
                             "PluginConfig", "PluginHeaderEdit"})
        EXPECT_NE(GetProcAddress(plugin.Module, name), nullptr) << name;
    // Internal C++ functions and plug-in data must stay hidden from the host.
    for (const char* name : {"_Z18CreateFormatPluginv", "_Z16PostTuneFinishedv", "scripted_answer_data"})
        EXPECT_EQ(GetProcAddress(plugin.Module, name), nullptr) << name;
}

} // namespace
