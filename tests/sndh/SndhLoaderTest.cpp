// Loading real and made-up tunes into the machine, as PluginGetTuneInfo and PluginInitTune do.
#include "MachineFixture.h"
#include "TestFiles.h"

#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhLoader.h"
#include "plugins/sndh/icepack/icepack.h"
#include "tests/support/SpecialFiles.h"

#include <QTemporaryDir>

#include <fstream>
#include <span>

extern const unsigned char sndh_dosound_data[];
extern const unsigned sndh_dosound_size;

namespace {

class SndhLoaderTest : public MachineTest {
  protected:
    std::string TempFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = Dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    sndh::LoadResult Load(const std::string& path, int32_t subtune = 1) {
        return sndh::LoadTune(*M, Info, path, subtune, std::span(sndh_dosound_data, sndh_dosound_size));
    }
    int32_t ReadInfo(const std::string& path) { return sndh::ReadTuneInfo(*M, Info, path); }
    uint16_t MainWord(uint32_t address) const { return PeekWord(M->MainRam, address); }

    QTemporaryDir Dir;
    TuneInfo Info{};
};

std::vector<std::string> SharedTunes() {
    std::vector<std::string> files = TestFilesIn("sndh/plain", ".sndh");
    for (const std::string& file : TestFilesIn("sndh/ice", ".sndh")) files.push_back(file);
    return files;
}

// A tune whose init stores D0 at $200 and returns; "SNDH" follows the three branches.
std::vector<uint8_t> StoreD0Tune() {
    std::vector<uint8_t> tune = {0x21, 0xC0, 0x02, 0x00, 0x4E, 0x75, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71};
    for (char c : std::string("SNDHTITLStub\0##03\0HDNS", 22)) tune.push_back(uint8_t(c));
    return tune;
}

// A tune of size bytes that starts with the given words (its entries, big-endian), then "SNDH"
// and "HDNS" where there is room, and returns wherever else it is entered (rts throughout).
std::vector<uint8_t> EntriesTune(size_t size, std::initializer_list<uint16_t> entries) {
    std::vector<uint8_t> tune(size);
    for (size_t i = 0; i + 1 < size; i += 2) {
        tune[i] = 0x4E;
        tune[i + 1] = 0x75;
    }
    size_t at = 0;
    for (const uint16_t word : entries) {
        if (at + 2 > size) break;
        tune[at++] = uint8_t(word >> 8);
        tune[at++] = uint8_t(word);
    }
    if (size >= 16) std::copy_n("SNDH", 4, tune.begin() + 12);
    if (size >= 20) std::copy_n("HDNS", 4, tune.begin() + 16);
    return tune;
}

std::vector<uint8_t> IcePacked(const std::vector<uint8_t>& data) {
    std::vector<uint16_t> work(ICEPACK_WORK_WORDS);
    std::vector<uint8_t> block(ICEPACK_CAPACITY);
    block.resize(ice_pack(data.data(), uint32_t(data.size()), block.data(), ICEPACK_CAPACITY, work.data()));
    return block;
}

} // namespace

TEST_F(SndhLoaderTest, EverySharedTuneInitialisesOnTheMachine) {
    for (const std::string& file : SharedTunes()) {
        SCOPED_TRACE(file);
        Host.Playing = 1;
        Host.EmulationError = 0;
        TuneInfo fromHeader{};
        const int32_t infoResult = sndh::ReadTuneInfo(*M, fromHeader, TestData(file));
        const std::vector<uint8_t> bytes = ReadFile(TestData(file));
        EXPECT_EQ(infoResult, bytes.size() >= sndh::InfoSizeLimit ? PluginFileTooLarge : PluginSuccess);

        Info = {};
        const sndh::LoadResult result = Load(TestData(file), 1);
        EXPECT_EQ(result.Result, PluginSuccess);
        EXPECT_TRUE(result.Initialised);
        EXPECT_EQ(Host.EmulationError, 0);
        EXPECT_EQ(Host.Playing, 1);
        if (infoResult == PluginSuccess) {
            EXPECT_STREQ(Info.Title, fromHeader.Title);
            EXPECT_EQ(Info.SubtuneCount, fromHeader.SubtuneCount);
            EXPECT_EQ(Info.ReplayRate, fromHeader.ReplayRate);
        }
        // The tune sits at LoadAddress in the machine's word layout: a branch to its init.
        EXPECT_EQ(MainWord(sndh::TuneLoadAddress) & 0xFF00, 0x6000);
        EXPECT_EQ(M->LoadAddress, sndh::TuneLoadAddress);
        EXPECT_EQ(M->DataAddress, sndh::TuneDataAddress);
    }
}

TEST_F(SndhLoaderTest, InitGetsTheSubtuneAndAMachineReadyForTimerC) {
    M->YmRegisters[8] = 15;
    M->DmaRegisters[1] = 1;
    const std::string path = TempFile("stub.sndh", StoreD0Tune());
    const sndh::LoadResult result = Load(path, 3);
    EXPECT_EQ(result.Result, PluginSuccess);
    EXPECT_EQ(PeekLong(M->MainRam, 0x200), 3u);
    EXPECT_STREQ(Info.Title, "Stub");
    EXPECT_EQ(Info.SubtuneCount, 3);
    EXPECT_EQ(M->YmRegisters[8], 0);
    EXPECT_EQ(M->DmaRegisters[1], 0);
    EXPECT_EQ(M->MfpRegisters[0x01], 0x80); // GPIP
    EXPECT_EQ(M->MfpRegisters[0x09], 0x20); // Timer C enabled, unmasked, prescaler 64, count 192
    EXPECT_EQ(M->MfpRegisters[0x15], 0x20);
    EXPECT_EQ(M->MfpRegisters[0x1D], 0x50);
    EXPECT_EQ(M->MfpRegisters[0x23], 0xC0);
    EXPECT_EQ(M->MallocTop, 0xFF000u);
    EXPECT_EQ(M->MachineType, 0u);
    // The sound-command player sits at 0x2000 (its first word branches to its code).
    EXPECT_EQ(MainWord(sndh::DosoundAddress), 0x6000);
    EXPECT_EQ(PeekLong(M->MainRam, 0x1000 + 0) >> 16, 0x2F00u); // the operating-system stubs are there
    ExpectNothingReported();
}

TEST_F(SndhLoaderTest, MissingTagStillLoadsAndSlowInitFails) {
    std::vector<uint8_t> noTag = StoreD0Tune();
    std::copy_n("SNDX", 4, noTag.begin() + 12);
    EXPECT_EQ(Load(TempFile("notag.sndh", noTag)).Result, PluginTagMissing);
    EXPECT_EQ(PeekLong(M->MainRam, 0x200), 1u); // initialised all the same

    std::vector<uint8_t> endless = StoreD0Tune();
    endless[0] = 0x60;
    endless[1] = 0xFE; // bra.s to itself
    const sndh::LoadResult slow = Load(TempFile("endless.sndh", endless));
    EXPECT_EQ(slow.Result, PluginInitFailed);
    EXPECT_FALSE(slow.Initialised);
    ExpectFailureReported();

    Host.Playing = 1;
    Host.EmulationError = 0;
    std::copy_n("SNDX", 4, endless.begin() + 12);
    EXPECT_EQ(Load(TempFile("both.sndh", endless)).Result, PluginInitFailed); // a failed init wins
}

TEST_F(SndhLoaderTest, SizeLimits) {
    // A plain tune: return at once, no tag, zeros up to the size.
    const auto sized = [&](const char* name, size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        bytes[0] = 0x4E;
        bytes[1] = 0x75;
        return TempFile(name, bytes);
    };
    EXPECT_EQ(ReadInfo(sized("a.sndh", 0x7FFFF)), PluginSuccess);
    EXPECT_EQ(ReadInfo(sized("b.sndh", 0x80000)), PluginFileTooLarge);
    EXPECT_EQ(Load(sized("c.sndh", 0xEFFFF)).Result, PluginTagMissing);
    EXPECT_EQ(Load(sized("d.sndh", 0xF0000)).Result, PluginFileTooLarge);

    // Packed data announcing too much, or damaged.
    std::vector<uint8_t> packed = ReadFile(TestData("sndh/ice/Mad_Max__Hexer.ice.sndh"));
    const auto announce = [&](uint32_t length) {
        std::vector<uint8_t> bytes = packed;
        PutBigEndianLong(bytes, 8, length);
        return bytes;
    };
    EXPECT_EQ(ReadInfo(TempFile("e.sndh", announce(0x80000))), PluginFileTooLarge);
    EXPECT_EQ(Load(TempFile("f.sndh", announce(0xF0000))).Result, PluginFileTooLarge);
    EXPECT_EQ(Load(TempFile("g.sndh", announce(0xFFFFFFFF))).Result, PluginFileTooLarge);
    std::vector<uint8_t> cut(packed.begin(), packed.end() - 100);
    EXPECT_EQ(ReadInfo(TempFile("h.sndh", cut)), PluginFileTooLarge);
    EXPECT_EQ(Load(TempFile("h.sndh", cut)).Result, PluginFileTooLarge);
    const std::vector<uint8_t> shifted = [&] {
        std::vector<uint8_t> bytes(packed.begin(), packed.end() - 100);
        PutBigEndianLong(bytes, 4, uint32_t(bytes.size()));
        return bytes;
    }();
    const int32_t damaged = ReadInfo(TempFile("i.sndh", shifted));
    EXPECT_TRUE(damaged == PluginFileTooLarge || damaged == PluginSuccess);

    EXPECT_EQ(ReadInfo(Dir.filePath("missing.sndh").toStdString()), PluginFileNotFound);
    EXPECT_EQ(Load(Dir.filePath("missing.sndh").toStdString()).Result, PluginFileNotFound);
    ExpectNothingReported();
}

TEST_F(SndhLoaderTest, ShortFileDoesNotPickUpAnEarlierFilesTags) {
    ASSERT_EQ(ReadInfo(TestData("sndh/plain/Kelly_Dave__Little_Puff_in_Dragonland.sndh")), PluginSuccess);
    ASSERT_STREQ(Info.Title, "Little Puff in Dragonland");
    // rts, nop, rts, nop, rts: init and play return where they are entered.
    const std::string path =
        TempFile("Short.sndh", {0x4E, 0x75, 0x4E, 0x71, 0x4E, 0x75, 0x4E, 0x71, 0x4E, 0x75});
    Info = {};
    ASSERT_EQ(ReadInfo(path), PluginSuccess);
    EXPECT_STREQ(Info.Title, "SHORT");
    EXPECT_STREQ(Info.Year, "");
    EXPECT_EQ(Info.SubtuneCount, 1);
    EXPECT_EQ(Info.ReplayRate, 50);
    // The header reader never touches the main memory.
    EXPECT_EQ(M->MainRam[0x10000], 0);
}

TEST_F(SndhLoaderTest, RefusesWhatIsNoTuneFileWithoutWaitingOrTouchingTheMachine) {
    const std::string tune = TempFile("Stub.sndh", StoreD0Tune());
    ASSERT_EQ(Load(tune).Result, PluginSuccess);
    const TuneInfo loaded = Info;
    const SpecialFiles files(".sndh");
    for (const SpecialFile& file : files.All) {
        SCOPED_TRACE(file.Kind);
        const int32_t expected = file.Empty ? PluginFileTooLarge : PluginFileNotFound;
        EXPECT_EQ(ReadInfo(file.Path), expected);
        EXPECT_EQ(Load(file.Path).Result, expected);
        EXPECT_EQ(std::memcmp(&Info, &loaded, sizeof Info), 0);
        EXPECT_EQ(PeekLong(M->MainRam, 0x200), 1u); // the loaded tune is still in place
    }
    ExpectNothingReported();
}

// A tune whose init or play entry (the instruction at offset 0 or 8, as a rule a branch) leads
// outside the tune is damaged: it is refused as a file too large is, before the machine or the
// tune information is touched. An entry that leads to the tune's last word, or a routine that
// starts right at the entry, is inside. Packed tunes are checked once unpacked.
TEST_F(SndhLoaderTest, RefusesATuneWhoseInitOrPlayEntryLiesOutsideIt) {
    const std::vector<uint8_t> beyond100 = EntriesTune(100, {0x6000, 0x0100, 0x6000, 0x00FE, 0x6000, 0x00FC});
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool Taken;
    } cases[] = {
        {"three branches and the tag", EntriesTune(16, {0x6000, 0x001E, 0x6000, 0x0020, 0x6000, 0x0030}),
         false},
        {"branches beyond 100 bytes", beyond100, false},
        {"the same branches in a longer tune",
         EntriesTune(0x120, {0x6000, 0x0100, 0x6000, 0x00FE, 0x6000, 0x00FC}), true},
        {"init branch before the tune", EntriesTune(64, {0x6000, 0xFFF0, 0x4E75, 0x4E71, 0x6000, 0x0020}),
         false},
        {"play branch to the last word", EntriesTune(64, {0x6000, 0x0020, 0x4E75, 0x4E71, 0x6000, 0x0034}),
         true},
        {"play branch to the end", EntriesTune(64, {0x6000, 0x0020, 0x4E75, 0x4E71, 0x6000, 0x0036}), false},
        {"play branch to the last byte", EntriesTune(65, {0x6000, 0x0020, 0x4E75, 0x4E71, 0x6000, 0x0036}),
         false},
        {"short branches", EntriesTune(64, {0x6014, 0x4E71, 0x4E75, 0x4E71, 0x6020, 0x4E71}), true},
        {"short init branch beyond", EntriesTune(64, {0x607E, 0x4E71, 0x4E75, 0x4E71, 0x6020, 0x4E71}),
         false},
        {"short play branch back before the tune",
         EntriesTune(64, {0x6014, 0x4E71, 0x4E75, 0x4E71, 0x60F0, 0x4E71}), false},
        {"PC-relative jumps", EntriesTune(64, {0x4EFA, 0x0020, 0x4E75, 0x4E71, 0x4EFA, 0x0030}), true},
        {"PC-relative play jump beyond", EntriesTune(64, {0x4EFA, 0x0020, 0x4E75, 0x4E71, 0x4EFA, 0x0040}),
         false},
        {"routines at the entries", EntriesTune(10, {0x4E75, 0x4E71, 0x4E75, 0x4E71, 0x4E75}), true},
        {"no play entry", EntriesTune(8, {0x4E75, 0x4E71, 0x4E75, 0x4E71}), false},
        {"play branch cut after its first word", EntriesTune(10, {0x4E75, 0x4E71, 0x4E75, 0x4E71, 0x6000}),
         false},
        {"packed, branches beyond 100 bytes", IcePacked(beyond100), false},
        {"packed, the same branches in a longer tune",
         IcePacked(EntriesTune(0x120, {0x6000, 0x0100, 0x6000, 0x00FE, 0x6000, 0x00FC})), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Bytes.empty());
        // The tune playing before: its init stored 7 at $200.
        Host.Playing = 1;
        ASSERT_EQ(Load(TempFile("Stub.sndh", StoreD0Tune()), 7).Result, PluginSuccess);
        const TuneInfo before = Info;
        const std::string path = TempFile("Entries.sndh", c.Bytes);
        TuneInfo header{};
        const int32_t infoResult = sndh::ReadTuneInfo(*M, header, path);
        const sndh::LoadResult loaded = Load(path);
        if (c.Taken) {
            EXPECT_EQ(infoResult, PluginSuccess);
            EXPECT_EQ(loaded.Result, c.Bytes.size() >= 16 ? PluginSuccess : PluginTagMissing);
            EXPECT_TRUE(loaded.Initialised);
            EXPECT_STREQ(Info.Title, "ENTRIES");
            continue;
        }
        EXPECT_EQ(infoResult, PluginFileTooLarge);
        EXPECT_EQ(loaded.Result, PluginFileTooLarge);
        EXPECT_FALSE(loaded.Initialised);
        EXPECT_EQ(std::memcmp(&Info, &before, sizeof Info), 0);
        EXPECT_EQ(PeekLong(M->MainRam, 0x200), 7u);
    }
    ExpectNothingReported();
}
