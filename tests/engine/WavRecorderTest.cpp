// The WAV recorder's files, and what happens when a recording cannot be made or cannot go on.
#include "EngineTestSupport.h"

#include "platform/win/SharedField.h"
#include "tests/support/FullDisk.h"

#include <cstring>

namespace {

uint32_t Get32(const std::string& data, size_t at) {
    uint32_t value;
    std::memcpy(&value, data.data() + at, 4);
    return value;
}

uint16_t Get16(const std::string& data, size_t at) {
    uint16_t value;
    std::memcpy(&value, data.data() + at, 2);
    return value;
}

// The header as laid out for 44100 Hz 16-bit stereo PCM, with its two sizes.
void ExpectHeader(const std::string& file, uint32_t dataBytes) {
    ASSERT_EQ(file.size(), 44u + dataBytes);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(Get32(file, 4), file.size() - 8);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Get32(file, 16), 16u);
    EXPECT_EQ(Get16(file, 20), 1u);
    EXPECT_EQ(Get16(file, 22), 2u);
    EXPECT_EQ(Get32(file, 24), 44100u);
    EXPECT_EQ(Get32(file, 28), 176400u);
    EXPECT_EQ(Get16(file, 32), 4u);
    EXPECT_EQ(Get16(file, 34), 16u);
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(Get32(file, 40), dataBytes);
}

TEST(WavRecorder, WritesTheLayoutWithItsSizes) {
    ScratchFolder folder;
    const fs::path path = folder / "out.wav";
    WavRecorder recorder;
    ASSERT_TRUE(recorder.Open(path));
    ASSERT_TRUE(recorder.Close());
    ExpectHeader(ReadText(path), 0);

    std::vector<int16_t> samples(3000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 37 - 20000);
    WriteText(path, std::string(100000, 'x')); // an existing file is replaced
    ASSERT_TRUE(recorder.Open(path));
    EXPECT_TRUE(recorder.Write(samples.data(), 4000));
    EXPECT_TRUE(recorder.Write(samples.data() + 2000, 2000));
    ASSERT_TRUE(recorder.Close());
    EXPECT_TRUE(recorder.Close()); // nothing is closed twice
    const std::string file = ReadText(path);
    ExpectHeader(file, 6000);
    EXPECT_EQ(std::memcmp(file.data() + 44, samples.data(), 6000), 0);
    EXPECT_FALSE(recorder.Write(samples.data(), 4)); // no file: ignored
}

TEST(WavRecorder, AFileThatCannotBeCreatedIsReportedAndRecordingStaysOff) {
    MessageBoxRecorder boxes;
    EngineSetup setup;
    setup.Plugin(FAKE_PLUGIN, "fake.tiv");
    PlayerEngine& engine = setup.Start();
    const std::string path = (setup.Folder / "missing/out.wav").string();
    EXPECT_FALSE(engine.StartRecording(path));
    EXPECT_EQ(LoadShared(engine.State.Recording), 0);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Cannot record to " + path + ":\nNo such file or directory");
    EXPECT_EQ(boxes.Boxes[0].Caption, "TIV - Record error");
}

int16_t Pattern[441 * 2];
void FillPattern(int16_t* buffer, uint32_t bytes) {
    std::memcpy(buffer, Pattern, bytes);
}

// A recording stops where the file is full; what fits is kept, in whole frames.
TEST(WavRecorder, ARecordingStopsWhereTheFileIsFull) {
    ScratchFolder folder;
    for (int i = 0; i < 441 * 2; ++i) Pattern[i] = int16_t(i);
    PluginHostInfo host{};
    PlayerState state;
    PluginEntryPoints table[PluginHost::MaxPlugins]{};
    table[0].FillSoundBuffer = FillPattern;
    WavRecorder recorder(4000);
    BlockRenderer renderer(host, state, table, recorder);
    ASSERT_TRUE(recorder.Open(folder / "full.wav"));
    host.Playing = 1;
    state.Recording = 1;
    int16_t block[441 * 2];
    for (int i = 0; i < 3; ++i) renderer.Render(block, 1764);
    EXPECT_EQ(state.Recording, 0);
    EXPECT_TRUE(renderer.TakeRecordingCut());
    EXPECT_FALSE(renderer.TakeRecordingCut());
    EXPECT_NE(recorder.Error().find("4 GB"), std::string::npos);
    ASSERT_TRUE(recorder.Close());
    const std::string file = ReadText(folder / "full.wav");
    ExpectHeader(file, 4000);
    EXPECT_EQ(std::memcmp(file.data() + 44 + 3528, Pattern, 472), 0);
}

// A full disk stops a recording wherever the disk ends, inside a frame as a rule: the file keeps
// the whole frames written before it, and its header describes exactly those.
TEST(WavRecorder, ARecordingStoppedByAFullDiskHoldsWhatItsHeaderSays) {
    std::vector<int16_t> samples(441 * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 91 - 30000);
    const struct {
        uint32_t DiskBytes; // what the disk takes of the file
        uint32_t Kept;      // the data bytes kept
    } cases[] = {
        {44 + 5 * 1764 + 1000 + 3, 5 * 1764 + 1000}, // inside a frame of the sixth block
        {44 + 5 * 1764, 5 * 1764},                   // where a block ends
        {44 + 2, 0},                                 // inside the first frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DiskBytes);
        ScratchFolder folder;
        const fs::path path = folder / "full.wav";
        WavRecorder recorder;
        {
            const FullDisk full(c.DiskBytes);
            ASSERT_TRUE(recorder.Open(path.string()));
            int blocks = 0;
            while (recorder.Write(samples.data(), 1764)) ASSERT_LT(++blocks, 100);
            EXPECT_EQ(recorder.Error(), "File too large");
            EXPECT_FALSE(recorder.Write(samples.data(), 1764)); // stopped for good
            EXPECT_TRUE(recorder.Close());
        }
        const std::string file = ReadText(path);
        ExpectHeader(file, c.Kept);
        for (uint32_t at = 0; at < c.Kept; at += 1764)
            EXPECT_EQ(std::memcmp(file.data() + 44 + at, samples.data(), std::min(1764u, c.Kept - at)), 0)
                << at;
    }
}

} // namespace
