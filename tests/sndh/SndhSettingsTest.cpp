#include "plugins/sndh/SndhSettings.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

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
