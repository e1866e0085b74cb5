// The audio thread on both paths without a sound card: SDL's disk and dummy drivers and ALSA's
// null device; the fallback between the paths; a device lost while playing.
#include "EngineTestSupport.h"

#include "platform/win/SharedField.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Every streaming test that plays real music uses this SNDH file. The first test asserts that it
// exists, so a missing test-data folder shows up as a plain failure and not as a silent mismatch.
const std::string Tune = std::string(TIV_TESTDATA) + "/sndh/plain/Mad_Max__Loading.sndh";

// The SNDH plug-in streamed through SDL's disk driver gives the same bytes as the test host
// rendering in blocks of one poll period.
TEST(AudioOutput, StreamingPathPlaysWhatThePluginRenders) {
    ASSERT_TRUE(fs::exists(Tune)) << Tune;
    // The 352800-byte buffer is twice the 176400 bytes used as the unit of comparison below.
    // StreamingIni also sets SDL_AUDIODRIVER, so it has to run before the engine starts.
    EngineSetup setup(StreamingIni("disk", 352800));
    // SDL's disk driver writes what it plays into the file named by this variable. It is set
    // before OpenAudio so that the driver finds it when the device opens.
    setenv("SDL_DISKAUDIOFILE", (setup.Folder / "out.raw").c_str(), 1);
    setup.Plugin(OSTREL_PLUGIN, "ostrel.tiv");
    PlayerEngine& engine = setup.Start();
    ASSERT_TRUE(engine.OpenAudio());

    TuneInfo info{};
    ASSERT_EQ(engine.Plugins().Entries(0).GetTuneInfo(&info, Tune.c_str()), PluginSuccess);
    // ReplayRate comes from the plug-in's own tune info. TuneLength 0 pairs with the --playtime 0
    // given to the reference render below.
    engine.Host.ReplayRate = info.ReplayRate;
    engine.Host.TuneLength = 0;
    ASSERT_EQ(engine.PrepareTune(Tune, info.DefaultSubtune), PluginSuccess);
    engine.Play();
    // Rendering runs up to two seconds ahead of the device.
    ASSERT_TRUE(
        WaitUntil([&] { return LoadShared(engine.Host.ElapsedTime) >= 5; }, std::chrono::seconds(30)));
    // The engine shuts down before out.raw is read, so the disk driver has stopped writing to it.
    engine.Shutdown(false);

    // The reference comes from the separate plug-in host writing a WAV file, with blocks of 1764
    // given by -b. Its console output is thrown away, so only the exit status counts.
    const std::string command = std::string(PLUGIN_HOST) + " -o " + (setup.Folder / "ref.wav").string() +
                                " -t 4 -b 1764 --playtime 0 -s " + std::to_string(info.DefaultSubtune) + " " +
                                OSTREL_PLUGIN + " " + Tune + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // substr(44) drops the 44-byte header of a canonical PCM WAV file; the raw disk output has no
    // header. Both sides then lose their leading all-zero frames, so a different amount of lead-in
    // silence does not break the comparison.
    const std::string expected = FromFirstSound(ReadText(setup.Folder / "ref.wav").substr(44));
    const std::string played = FromFirstSound(ReadText(setup.Folder / "out.raw"));
    // 352800 bytes are 88200 four-byte stereo frames.
    constexpr size_t Compared = 2 * 176400;
    ASSERT_GE(expected.size(), Compared);
    ASSERT_GE(played.size(), Compared);
    EXPECT_TRUE(played.compare(0, Compared, expected, 0, Compared) == 0);
}

// Nothing is queued ahead of a tune: the device plays silence by itself while nothing plays, and
// the tune's first blocks fill the whole buffer at once.
TEST(AudioOutput, StreamingPathQueuesNothingWhileIdleAndFillsItsWholeBufferWhenATunePlays) {
    EngineSetup setup(StreamingIni("dummy"));
    setup.Plugin(FAKE_PLUGIN, "fake.tiv");
    PlayerEngine& engine = setup.Start();
    ASSERT_TRUE(engine.OpenAudio());
    // Before any tune is prepared, the streaming path reports no first fill at all.
    EXPECT_EQ(engine.Audio().StreamingPath().FirstFillBytes(), 0u);
    // The 60 ms sleep gives the audio thread time to run. It must still be idle and must not have
    // asked for a single fill.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(LoadShared(engine.State.OutputIdle), 1);
    EXPECT_EQ(setup.Stats().Fills.load(), 0);

    ASSERT_EQ(engine.PrepareTune("/m/tune.fka", 1), PluginSuccess);
    engine.Play();
    // 35280 is StreamingIni's default buffer length, so the wait ends once the whole buffer has
    // been filled at least once.
    ASSERT_TRUE(WaitUntil([&] { return setup.Stats().FillBytes.load() >= 35280u; }));
    EXPECT_EQ(setup.Stats().FillBytes.load() % SdlOutput::BlockBytes, 0u);

    // The plug-in fades out over four calls after Playing drops; idle comes after the fade.
    ASSERT_TRUE(engine.Stop());
    EXPECT_EQ(LoadShared(engine.Host.FadeLevel), 0.0f);
    // The fill count is taken after Stop. The same count after 40 ms shows that no more blocks are
    // asked for once the fade is done.
    const int fills = setup.Stats().Fills.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(setup.Stats().Fills.load(), fills);
    EXPECT_EQ(LoadShared(engine.State.OutputIdle), 1);
}

TEST(AudioOutput, RingBuffersHoldWholeFrames) {
    // The cases fit the rule of ms × 176.4 bytes shared by count, rounded down to a multiple of 4.
    // For 200/40: 35280 / 40 = 882 bytes, and 882 rounds down to 880, which is 220 frames. A zero
    // time or a zero count gives 0.
    const std::tuple<int, int, uint32_t> cases[] = {{400, 8, 8820},   {200, 40, 880}, {2000, 2, 176400},
                                                    {2000, 50, 7056}, {0, 8, 0},      {400, 0, 0}};
    for (const auto& [ms, count, bytes] : cases)
        EXPECT_EQ(AlsaOutput::BufferBytes(ms, count), bytes) << ms << "/" << count;
}

TEST(AudioOutput, RingPathRefillsWholeBuffersInOrder) {
    // The null ALSA device plays without a sound card.
    EngineSetup setup("[Parameter]\nWaveOutDevice=null\n");
    setup.Plugin(FAKE_PLUGIN, "fake.tiv");
    PlayerEngine& engine = setup.Start();
    ASSERT_TRUE(engine.OpenAudio());
    // 8 buffers of 2205 frames are 8820 bytes each, the same as the 400 ms / 8 case above.
    EXPECT_EQ(engine.Audio().RingPath().BufferCount(), 8u);
    EXPECT_EQ(engine.Audio().RingPath().BufferFrames(), 2205u);

    ASSERT_TRUE(engine.StartRecording((setup.Folder / "ring.wav").string()));
    ASSERT_EQ(engine.PrepareTune("/m/tune.fka", 1), PluginSuccess);
    engine.Play();
    ASSERT_TRUE(WaitUntil([&] { return setup.Stats().Fills.load() >= 10; }));
    ASSERT_TRUE(engine.Stop());
    engine.StopRecording();
    // A multiple of 8820 means that only whole ring buffers were filled.
    EXPECT_EQ(setup.Stats().FillBytes.load() % 8820, 0u);

    // The recording holds every rendered block in order: left counts up, right is its mirror.
    const std::string file = ReadText(setup.Folder / "ring.wav");
    ASSERT_GT(file.size(), 44u + 8820u);
    // The 44-byte WAV header is skipped, and each frame is 4 bytes. Equality with FillBytes shows
    // that the recording holds every filled byte, with nothing missing and nothing extra.
    const size_t frames = (file.size() - 44) / 4;
    EXPECT_EQ(frames * 4, setup.Stats().FillBytes.load());
    for (size_t f = 0; f < frames; ++f) {
        int16_t sample[2];
        std::memcpy(sample, file.data() + 44 + f * 4, 4);
        // The left sample wraps at 32768. For frame 32768 the left sample is 0 and the right is
        // -1, so a dropped or repeated block shows at the first wrong frame.
        ASSERT_EQ(sample[0], int16_t(f & 0x7FFF)) << f;
        ASSERT_EQ(sample[1], int16_t(-1 - int(f & 0x7FFF))) << f;
    }
}

// RingFirst becomes ForceWaveOut, and RingWorks and StreamingWorks choose a real or a missing
// device for each path. Answer replies to the first box only; the recorder answers IDOK after
// that. Texts lists the boxes expected, in order.
struct FallbackCase {
    bool RingFirst;
    bool RingWorks;
    bool StreamingWorks;
    int Answer;
    bool Opened;
    std::vector<std::string> Texts;
};

TEST(AudioOutput, FallbackOffersTheOtherPathAndRemembersIt) {
    const std::string ring = "WaveOutAPI not avilable\nTry open DXSound?";
    const std::string streaming = "DXSound not avilable\nTry open WaveOutAPI?";
    const std::string none = "No sound output devices avilable\nProgram termination !!";
    // The third row shows both paths failing. The user agrees to the question and then gets the
    // final error box, and nothing opens.
    const FallbackCase cases[] = {
        {true, false, true, IDYES, true, {ring}},
        {true, false, true, IDNO, false, {ring}},
        {true, false, false, IDYES, false, {ring, none}},
        {false, true, false, IDYES, true, {streaming}},
        {false, true, false, IDNO, false, {streaming}},
        {false, false, false, IDYES, false, {streaming, none}},
        {true, true, false, IDYES, true, {}},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.RingFirst << c.RingWorks << c.StreamingWorks << c.Answer);
        // This test sets the SDL driver itself, because it builds its settings text without
        // StreamingIni.
        setenv("SDL_AUDIODRIVER", c.StreamingWorks ? "dummy" : "no_such_driver", 1);
        EngineSetup setup(std::string("[Options]\nForceWaveOut=") + (c.RingFirst ? "true" : "false") +
                          "\n[Parameter]\nWaveOutDevice=" + (c.RingWorks ? "null" : "no_such_device") + "\n");
        setup.Plugin(FAKE_PLUGIN, "fake.tiv");
        PlayerEngine& engine = setup.Start();
        // The recorder is installed after Start, so it only sees boxes raised by OpenAudio.
        MessageBoxRecorder boxes({c.Answer});
        EXPECT_EQ(engine.OpenAudio(), c.Opened);
        ASSERT_EQ(boxes.Boxes.size(), c.Texts.size());
        for (size_t i = 0; i < c.Texts.size(); ++i) {
            EXPECT_EQ(boxes.Boxes[i].Text, c.Texts[i]);
            EXPECT_EQ(boxes.Boxes[i].Caption, "TIV - DeviceOpenError");
            // Only a first box that is not the final error is a yes/no question. The "none" box is
            // always a plain error.
            EXPECT_EQ(boxes.Boxes[i].Type, i == 0 && c.Texts.size() > 0 && c.Texts[i] != none
                                               ? MB_YESNO | MB_ICONQUESTION
                                               : MB_OK | MB_ICONERROR);
        }
        // The setting flips whenever the user agreed to a question, even if the other path then
        // failed too. In row three, for example, ForceWaveOut ends up false although nothing
        // opened.
        const bool switched = c.Answer == IDYES && !c.Texts.empty();
        EXPECT_EQ(engine.Settings.ForceWaveOut, switched ? !c.RingFirst : c.RingFirst);
        if (c.Opened) {
            // The path actually opened is saved for the next start.
            engine.Shutdown();
            EXPECT_NE(ReadText(setup.Folder / "tiv.ini")
                          .find(engine.Settings.ForceWaveOut ? "ForceWaveOut=true" : "ForceWaveOut=false"),
                      std::string::npos);
        }
    }
}

// Standard error of this process while an action runs.
template <class Action>
std::string StandardErrorOf(Action action) {
    // stderr is flushed before the switch, so output buffered earlier does not end up in the
    // capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // The original descriptor 2 is kept so it can be put back. Redirecting the descriptor, not the
    // stream, also catches libraries that write to file descriptor 2 directly.
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    action();
    // stderr is flushed again before descriptor 2 is restored, so buffered text still lands in the
    // temporary file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    // The read starts from the top of the file, where the captured text begins.
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text += char(c);
    std::fclose(capture);
    return text;
}

// Without the device ALSA's own error lines stay off the console: the question says it.
TEST(AudioOutput, TheSoundLibrarysErrorLinesStayOffTheConsole) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The ring path is tried first, on a device that does not exist. The IDNO answer below keeps
    // the user from switching.
    EngineSetup setup("[Options]\nForceWaveOut=true\n[Parameter]\nWaveOutDevice=tiv_no_such_device\n");
    setup.Plugin(FAKE_PLUGIN, "fake.tiv");
    PlayerEngine& engine = setup.Start();
    MessageBoxRecorder boxes({IDNO});
    const std::string console = StandardErrorOf([&] { EXPECT_FALSE(engine.OpenAudio()); });
    EXPECT_EQ(console.find("ALSA lib"), std::string::npos) << console;
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "WaveOutAPI not avilable\nTry open DXSound?");
    // The library's message is kept for the program and still names the missing device.
    EXPECT_NE(AlsaOutput::LastLibraryError().find("tiv_no_such_device"), std::string::npos)
        << AlsaOutput::LastLibraryError();
}

// A device that fails while open is tried again a few times, then the other path is offered.
TEST(AudioOutput, ALostDeviceEndsInTheFallback) {
    // StreamingIni's text ends inside [Parameter], so the appended WaveOutDevice line belongs to
    // that section. It gives the fallback a working null device.
    EngineSetup setup(StreamingIni("disk") + "WaveOutDevice=null\n");
    // Writes to /dev/full fail, so the streaming device goes wrong while open.
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    setup.Plugin(FAKE_PLUGIN, "fake.tiv");
    PlayerEngine& engine = setup.Start();
    ASSERT_TRUE(engine.OpenAudio());
    // After a lost device, the engine must report the output as idle.
    ASSERT_TRUE(WaitUntil([&] { return engine.Audio().Lost(); }));
    EXPECT_EQ(LoadShared(engine.State.OutputIdle), 1);

    MessageBoxRecorder boxes({IDYES});
    // CheckOutput raises the question, and the IDYES answer moves playback to the ring path. That
    // clears the lost state.
    EXPECT_TRUE(engine.CheckOutput());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "DXSound not avilable\nTry open WaveOutAPI?");
    EXPECT_TRUE(engine.Settings.ForceWaveOut);
    EXPECT_TRUE(engine.Audio().RingPath().IsOpen());
    EXPECT_FALSE(engine.Audio().Lost());
}

} // namespace
