// The SNDH plug-in between the player's two threads: an audio thread that fills buffers while a
// tune plays or fades out, and the interface thread that reads tune information meanwhile and
// changes tunes in the one safe order: stop, wait for silence, init, play.
#include "TestFiles.h"

#include "platform/win/SharedField.h"
#include "tests/plugins/MachinePluginSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t BlockBytes = 8820;

// The audio side as the player runs it. Each look at the host record that finds nothing to play
// reports the stops it has seen so far, so that the interface thread knows when it is silent.
class AudioThread {
  public:
    explicit AudioThread(MachinePluginSession& session) : Session(session), Thread([this] { Run(); }) {}
    ~AudioThread() {
        StoreShared(Quit, 1);
        Thread.join();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Stops playback at once and waits, at most 10 s, until the audio thread is silent.
    bool Stop() {
        StoreShared(Session.Host.FadeOutStep, 1.0f);
        StoreShared(Session.Host.Playing, 0);
        const int32_t stop = AddShared(Stops, 1) + 1;
        return WaitFor([&] { return LoadShared(SilentAfter) >= stop; });
    }
    // Waits, at most 10 s, until count more buffers have been filled.
    bool Play(int32_t count) {
        const int32_t target = LoadShared(Filled) + count;
        return WaitFor([&] { return LoadShared(Filled) >= target; });
    }

  private:
    template <class Condition>
    static bool WaitFor(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    void Run() {
        std::vector<int16_t> block(BlockBytes / 2);
        PluginHostInfo& host = Session.Host;
        while (LoadShared(Quit) == 0) {
            const int32_t stops = LoadShared(Stops);
            if (LoadShared(host.Playing) == 1 || LoadShared(host.FadeLevel) > 0.0f) {
                Session.Entries.FillSoundBuffer(block.data(), BlockBytes);
                AddShared(Filled, 1);
            } else {
                StoreShared(SilentAfter, stops);
                std::this_thread::sleep_for(1ms);
            }
        }
    }

    MachinePluginSession& Session;
    int32_t Quit = 0;
    int32_t Stops = 0;
    int32_t SilentAfter = 0;
    int32_t Filled = 0;
    std::thread Thread;
};

TEST(SndhPluginThreads, TunesChangeWhileTheAudioThreadRuns) {
    MachinePluginSession session;
    ASSERT_TRUE(session.Load(OSTREL_PLUGIN));
    session.Init();
    session.Host.TuneLength = 0;
    // Sound chip with timers, DMA sound, and sound chip again.
    const char* const tunes[] = {"sndh/plain/Mad_Max__Jinks_Sid.sndh", "sndh/plain/EiA__DMA_Steps.sndh",
                                 "sndh/plain/gwEm__4gEtful.sndh"};
    {
        AudioThread audio(session);
        for (const char* tune : tunes) {
            SCOPED_TRACE(tune);
            ASSERT_TRUE(audio.Stop());
            ASSERT_EQ(session.Entries.InitTune(&session.Tune, TestData(tune).c_str(), 1), PluginSuccess);
            StoreShared(session.Host.Playing, 1);
            // Reading another file's information does not disturb the tune that plays.
            TuneInfo info{};
            EXPECT_EQ(
                session.Entries.GetTuneInfo(&info, TestData("sndh/plain/Flogel__Final_Legacy.sndh").c_str()),
                PluginSuccess);
            ASSERT_TRUE(audio.Play(25));
            EXPECT_EQ(LoadShared(session.Host.Playing), 1);
            EXPECT_GE(LoadShared(session.Host.ElapsedTime), 1);
        }
        ASSERT_TRUE(audio.Stop());
    }
    EXPECT_EQ(session.Host.EmulationError, 0);
    EXPECT_EQ(session.Host.TuneReady, 1);
}

} // namespace
