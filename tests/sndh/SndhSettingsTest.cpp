#include "plugins/sndh/SndhSettings.h"

#include "TestFiles.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

TEST(SndhSettings, FileNameReplacesOnlyTheFileNamesExtension) {
    struct Case {
        const char* Plugin;
        const char* Settings;
    };
    const Case cases[] = {
        {"/opt/tiv/plugins/ostrel.tiv", "/opt/tiv/plugins/ostrel.ini"},
        {"/home/me/old.tiv/plugins/ostrel.tiv", "/home/me/old.tiv/plugins/ostrel.ini"},
        {"/home/me/a.tiv.b/ostrel", "/home/me/a.tiv.b/ostrel.ini"},
        {"/opt/tiv/plugins/ostrel.so", "/opt/tiv/plugins/ostrel.ini"},
        {"ostrel.tiv", "ostrel.ini"},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingsFileName(c.Plugin), c.Settings) << c.Plugin;
}

class SndhSettingsFileTest : public ::testing::Test {
  protected:
    std::string Path() const { return Dir.filePath("ostrel.ini").toStdString(); }
    void Write(const std::string& text) const { std::ofstream(Path(), std::ios::binary) << text; }
    QTemporaryDir Dir;
};

TEST_F(SndhSettingsFileTest, MissingFileAndKeysGiveTheDefaults) {
    for (const char* text : {static_cast<const char*>(nullptr), "", "[Filter]\r\nOther=1\r\n"}) {
        if (text) Write(text);
        const SndhSettings settings = LoadSndhSettings(Path());
        EXPECT_TRUE(settings.FilterOn);
        EXPECT_TRUE(settings.InterpolationOn);
        EXPECT_FLOAT_EQ(settings.Cutoff, 0.60f);
        EXPECT_FLOAT_EQ(settings.Resonance, 0.72f);
        EXPECT_TRUE(settings.UpdatePlaylistEntrys);
        EXPECT_FALSE(settings.SaveUnpacked);
    }
}

TEST_F(SndhSettingsFileTest, ReadsBooleansAndPercentages) {
    Write("[Filter]\r\nFilterOn=FALSE\r\nInterpolationOn=no\r\nCutoff_freq=33\r\nResonance_freq=150\r\n"
          "[HeaderEdit]\r\nUpdatePlaylistEntrys=0\r\nSaveUnpacked=yes\r\n");
    const SndhSettings settings = LoadSndhSettings(Path());
    EXPECT_FALSE(settings.FilterOn);            // "FALSE" is false
    EXPECT_TRUE(settings.InterpolationOn);      // "no" is not
    EXPECT_TRUE(settings.UpdatePlaylistEntrys); // nor is "0"
    EXPECT_TRUE(settings.SaveUnpacked);         // anything but "false" is true
    EXPECT_FLOAT_EQ(settings.Cutoff, 0.33f);
    EXPECT_FLOAT_EQ(settings.Resonance, 1.5f); // not range-checked
}

TEST_F(SndhSettingsFileTest, SavesEveryKeyAndKeepsTheRestOfTheFile) {
    SndhSettings settings;
    settings.InterpolationOn = false;
    settings.SaveUnpacked = true;
    ASSERT_TRUE(SaveSndhSettings(Path(), settings));
    EXPECT_EQ(ReadText(Path()), "[Filter]\r\nFilterOn=true\r\nInterpolationOn=false\r\nCutoff_freq=60\r\n"
                                "Resonance_freq=72\r\n[HeaderEdit]\r\nUpdatePlaylistEntrys=true\r\n"
                                "SaveUnpacked=true\r\n");

    Write("; mine\n[HeaderEdit]\nSaveUnpacked=FALSE\nExtra=1\n");
    ASSERT_TRUE(SaveSndhSettings(Path(), SndhSettings{}));
    EXPECT_EQ(ReadText(Path()),
              "; mine\n[HeaderEdit]\nSaveUnpacked=false\nExtra=1\nUpdatePlaylistEntrys=true\r\n"
              "[Filter]\r\nFilterOn=true\r\nInterpolationOn=true\r\nCutoff_freq=60\r\n"
              "Resonance_freq=72\r\n");
}

// On a full disk, settings that would change the file cannot be saved: the file stays as it was,
// no other file is left beside it, and the user is told which file and why. Settings the file
// already holds need no write and save without a word.
TEST_F(SndhSettingsFileTest, WhatCannotBeSavedLeavesTheFileAndSaysWhy) {
    const std::string stored = "[Filter]\r\nFilterOn=true\r\nInterpolationOn=true\r\nCutoff_freq=60\r\n"
                               "Resonance_freq=72\r\n[HeaderEdit]\r\nUpdatePlaylistEntrys=true\r\n"
                               "SaveUnpacked=false\r\n";
    for (const int cutoff : {60, 55}) {
        SCOPED_TRACE(cutoff);
        Write(stored);
        SndhSettings settings;
        settings.Cutoff = PercentToFraction(cutoff);
        std::string unsaved;
        bool saved = false;
        {
            const FullDisk full(16);
            saved = SaveSndhSettings(Path(), settings, {}, unsaved);
        }
        EXPECT_EQ(saved, cutoff == 60);
        EXPECT_EQ(unsaved, cutoff == 60
                               ? ""
                               : "The settings \"" + Path() +
                                     "\" cannot be saved: File too large. The file on disk is unchanged.");
        EXPECT_EQ(ReadText(Path()), stored);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.path().toStdString()), {}), 1);
    }
}

TEST_F(SndhSettingsFileTest, EveryPercentageSurvivesARoundTrip) {
    for (int percent = 0; percent <= 100; ++percent) {
        SCOPED_TRACE(percent);
        Write("[Filter]\r\nCutoff_freq=" + std::to_string(percent) +
              "\r\nResonance_freq=" + std::to_string(percent) + "\r\n");
        const SndhSettings read = LoadSndhSettings(Path());
        ASSERT_TRUE(SaveSndhSettings(Path(), read));
        const SndhSettings again = LoadSndhSettings(Path());
        EXPECT_EQ(again.Cutoff, read.Cutoff);
        EXPECT_EQ(again.Resonance, read.Resonance);
        EXPECT_EQ(FractionToPercent(read.Cutoff), percent);
    }
}

namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : Name(name) {
        if (const char* old = std::getenv(name)) Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (Old)
            setenv(Name, Old->c_str(), 1);
        else
            unsetenv(Name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* Name;
    std::optional<std::string> Old;
};

// A player folder with the plug-in in its plugins folder, and a configuration folder.
struct PluginFolders {
    PluginFolders() {
        std::filesystem::create_directories(Plugins());
        std::filesystem::create_directories(Config());
    }
    std::string Plugins() const { return Dir.filePath("player/plugins").toStdString(); }
    std::string Config() const { return Dir.filePath("config").toStdString(); }
    std::string Plugin() const { return Plugins() + "/ostrel.tiv"; }
    std::string Beside() const { return Plugins() + "/ostrel.ini"; }
    std::string Copy() const { return Config() + "/tiv/plugins/ostrel.ini"; }
    QTemporaryDir Dir;
};

} // namespace

// A plug-in folder that cannot be written: the settings go to the user's configuration folder and
// are read beside the plug-in until a copy has been written there.
TEST(SndhSettings, AFolderThatCannotBeWrittenIsReadUntilTheConfigFolderHasTheFile) {
    const struct {
        bool Writable, Beside, Copied;
        bool ReadBeside, WriteBeside;
    } cases[] = {
        {true, true, true, true, true},      {true, false, false, true, true},
        {false, false, false, false, false}, {false, true, false, true, false},
        {false, true, true, false, false},   {false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Writable << c.Beside << c.Copied);
        const PluginFolders folders;
        const ScopedEnv config("XDG_CONFIG_HOME", folders.Config());
        if (c.Beside) std::ofstream(folders.Beside()) << "beside";
        if (c.Copied) {
            std::filesystem::create_directories(folders.Config() + "/tiv/plugins");
            std::ofstream(folders.Copy()) << "copy";
        }
        const KeptFilePaths paths = SndhSettingsFiles(folders.Plugin(), c.Writable);
        EXPECT_EQ(paths.Read, c.ReadBeside ? folders.Beside() : folders.Copy());
        EXPECT_EQ(paths.Write, c.WriteBeside ? folders.Beside() : folders.Copy());
        // The copy can be written at once.
        if (!c.Writable) {
            EXPECT_TRUE(std::filesystem::is_directory(folders.Config() + "/tiv/plugins"));
        }
    }
}

// Without an absolute XDG_CONFIG_HOME the configuration folder is ~/.config.
TEST(SndhSettings, TheConfigFolderFallsBackToTheHomeFolder) {
    const PluginFolders folders;
    const ScopedEnv home("HOME", folders.Config());
    for (const char* config : {"", "relative/config"}) {
        SCOPED_TRACE(config);
        const ScopedEnv xdg("XDG_CONFIG_HOME", config);
        EXPECT_EQ(SndhSettingsFiles(folders.Plugin(), false).Write,
                  folders.Config() + "/.config/tiv/plugins/ostrel.ini");
    }
}

// Sessions of the plug-in in a folder it cannot write: what the user set beside the plug-in,
// down to lines of its own, reaches the copy at the first save; later sessions read the copy.
TEST(SndhSettings, SettingsBesideAPluginThatCannotWriteThereAreCarriedOver) {
    const PluginFolders folders;
    const ScopedEnv config("XDG_CONFIG_HOME", folders.Config());
    const std::string beside = "; tuned by ear\r\n[Filter]\r\nFilterOn=FALSE\r\nCutoff_freq=33\r\nMine=1\r\n"
                               "[HeaderEdit]\r\nSaveUnpacked=true\r\n";
    std::ofstream(folders.Beside(), std::ios::binary) << beside;

    // The plug-in's load at init and save at unload; the second session changes the cutoff.
    for (const int cutoff : {33, 45}) {
        SCOPED_TRACE(cutoff);
        const KeptFilePaths read = SndhSettingsFiles(folders.Plugin(), false);
        SndhSettings settings = LoadSndhSettings(read.Read);
        EXPECT_FALSE(settings.FilterOn);
        EXPECT_TRUE(settings.SaveUnpacked);
        EXPECT_EQ(FractionToPercent(settings.Cutoff), 33); // as the previous session left it
        settings.Cutoff = PercentToFraction(cutoff);
        const KeptFilePaths saved = SndhSettingsFiles(folders.Plugin(), false);
        ASSERT_TRUE(SaveSndhSettings(saved.Write, settings, saved.Read));
        EXPECT_EQ(ReadText(folders.Beside()), beside);
        const std::string copy = ReadText(folders.Copy());
        for (const std::string& line : std::vector<std::string>{
                 "; tuned by ear\r\n", "FilterOn=false\r\n", "Mine=1\r\n", "SaveUnpacked=true\r\n",
                 "InterpolationOn=true\r\n", "Cutoff_freq=" + std::to_string(cutoff) + "\r\n"})
            EXPECT_NE(copy.find(line), std::string::npos) << line << copy;
    }
    const SndhSettings last = LoadSndhSettings(SndhSettingsFiles(folders.Plugin(), false).Read);
    EXPECT_EQ(FractionToPercent(last.Cutoff), 45);
}
