// The plug-in side of the replay toolkit: file and routine placement, titles, tune records.
#include "machine/EmuMachine.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/ReplayToolkit.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Creates a uniquely named temporary file of the requested size and deletes it on destruction.
// mkstemp rewrites the XXXXXX in place, which is why pattern's mutable buffer is passed. The
// descriptor is closed at once because the contents are written afterwards through an ofstream on
// the same path.
class TempFile {
  public:
    explicit TempFile(size_t bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tiv-replay-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        close(fd);
        Path = pattern;
        std::vector<char> data(bytes);
        // Byte i holds i * 7 truncated to 8 bits, so byte 3 is 21, the value the load test checks.
        for (size_t i = 0; i < bytes; ++i) data[i] = char(i * 7);
        std::ofstream(Path, std::ios::binary).write(data.data(), std::streamsize(bytes));
    }
    ~TempFile() { std::filesystem::remove(Path); }
    std::string Path;
};

TEST(ReplayToolkit, TitleFromFileName) {
    // Unused slots of each eight-entry extension list are null.
    const std::array<const char*, 8> dw = {"dw"};
    const std::array<const char*, 8> fc = {"fc13", "fc14", "fc3", "fc4"};
    struct Case {
        const char* Path;
        const std::array<const char*, 8>* Extensions;
        const char* Title;
    };
    // The expectations show that a dotted directory name does not count as an extension. When a
    // name carries the extension both as prefix and suffix, only the prefix is removed, so
    // "fc4.cool_song.fc4" becomes "Cool song.fc4".
    for (const Case& c :
         {Case{"/music/dw.my_tune", &dw, "My tune"}, Case{"/music/my_tune.dw", &dw, "My tune"},
          Case{"/music/DW.Shadow_Of_The_Beast", &dw, "Shadow of the beast"},
          Case{"beast1.title.dw", &dw, "Beast1"}, Case{"/a.b/NoDot", &dw, "Nodot"}, Case{"/x/.dw", &dw, "Dw"},
          Case{"/x/fc4.cool_song.fc4", &fc, "Cool song.fc4"}, Case{"/x/fc13.x", &dw, "Fc13"},
          Case{"/x/_1st.dw", &dw, " 1st"}}) {
        EXPECT_EQ(TitleFromFileName(c.Path, *c.Extensions), c.Title) << c.Path;
    }
}

TEST(ReplayToolkit, FileLoadsUpToItsLimit) {
    auto machine = std::make_unique<EmuMachine>();
    const uint32_t limit = ReplayDataLimit(*machine, 0x10500);
    // The expected limit is the 0x100000 bytes of RAM minus the stack reserve minus the load
    // address.
    EXPECT_EQ(limit, 0x100000u - ReplayStackReserve - 0x10500u);
    {
        // A file one byte shorter than the limit loads, while one of exactly the limit is
        // rejected, so a file must stay strictly below the limit.
        TempFile file(limit - 1);
        const ReplayFileLoad load = LoadReplayFile(file.Path.c_str(), machine->MainRam, 0x10500, limit);
        EXPECT_EQ(load.Result, PluginSuccess);
        EXPECT_EQ(load.Length, limit - 1);
        EXPECT_EQ(machine->MainRam[0x10500 + 3], 21);
        // The file covers offsets 0 to limit - 2, so the byte at limit - 1 must not be written.
        EXPECT_EQ(machine->MainRam[0x10500 + limit - 1], 0) << "nothing beyond the file";
    }
    TempFile full(limit);
    EXPECT_EQ(LoadReplayFile(full.Path.c_str(), machine->MainRam, 0x10500, limit).Result, PluginFileTooLarge);
    EXPECT_EQ(LoadReplayFile("/nonexistent/tune.dw", machine->MainRam, 0x10500, limit).Result,
              PluginFileNotFound);
    const SpecialFiles special(".dw");
    // Special files that read as empty load successfully with no data, and every other kind is
    // reported as not found.
    for (const SpecialFile& file : special.All)
        EXPECT_EQ(LoadReplayFile(file.Path.c_str(), machine->MainRam, 0x10500, limit).Result,
                  file.Empty ? PluginSuccess : PluginFileNotFound)
            << file.Kind;
}

TEST(ReplayToolkit, RoutineGetsTheDataLengthInItsEntryTable) {
    std::vector<uint8_t> ram(EmuMachine::RamSize);
    const std::vector<uint8_t> routine(ReplayEntryTableSize + 4, 0x4E);
    // 0x0102A3B4 must land big-endian in the data-length slot, while routine bytes past the entry
    // table are copied unchanged.
    ASSERT_TRUE(PlaceReplayRoutine(ram.data(), 0x10000, routine, 0x0102A3B4));
    const uint8_t expected[] = {0x01, 0x02, 0xA3, 0xB4};
    EXPECT_TRUE(std::equal(expected, expected + 4, ram.begin() + 0x10000 + ReplayDataLengthSlot));
    EXPECT_EQ(ram[0x10000 + ReplayEntryTableSize], 0x4E);
    EXPECT_FALSE(PlaceReplayRoutine(ram.data(), 0x10000, {}, 0)) << "no routine";
    EXPECT_FALSE(PlaceReplayRoutine(ram.data(), 0xFFFF0, routine, 0)) << "beyond RAM";
}

TEST(ReplayToolkit, TuneInfoIsFilledAndCleared) {
    TuneInfo info;
    // Filling with 0x55 first proves that FillTuneInfo writes every checked field rather than
    // leaving old bytes.
    std::memset(&info, 0x55, sizeof info);
    FillTuneInfo(info, std::string(200, 'x'), "Composer", 0, 50);
    // A 200-character title is cut to 127 characters.
    EXPECT_EQ(std::string(info.Title), std::string(127, 'x'));
    EXPECT_STREQ(info.Composer, "Composer");
    EXPECT_STREQ(info.Ripper, "");
    EXPECT_STREQ(info.Year, "");
    EXPECT_EQ(info.SubtuneCount, 1);
    EXPECT_EQ(info.DefaultSubtune, 1);
    EXPECT_EQ(info.ReplayRate, 50);
    for (uint16_t time : info.SubtuneTimes) EXPECT_EQ(time, 0);
}

} // namespace
