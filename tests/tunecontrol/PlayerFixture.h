// A player on SDL's dummy driver with a list of real SNDH tunes, each ending after a few ticks,
// and a loop that hands the plug-in's end reports to tune control.
#pragma once

#include "EngineTestSupport.h"
#include "spy/SpyStats.h"

#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/playlist/TuneControl.h"

inline const std::string Plain = std::string(TIV_TESTDATA) + "/sndh/plain/";

// The plug-in folder holds one plug-in library under the given name.
struct SndhSetup : EngineSetup {
    explicit SndhSetup(const char* library = OSTREL_PLUGIN, const std::string& name = "ostrel.tiv")
        : EngineSetup(StreamingIni("dummy", 7056)) {
        Plugin(library, name);
    }
};

struct Player {
    explicit Player(int ticks = 10, const char* library = OSTREL_PLUGIN,
                    const std::string& name = "ostrel.tiv")
        : setup(library, name) {
        engine.Settings.FadeOutTime_ms = 100;
        engine.Settings.TuneEndFadeStep = FadeStepFromMs(100);
        EXPECT_TRUE(engine.OpenAudio());
        control.TuneEndPause = std::chrono::milliseconds(50);
        for (const char* tune : {"Dunn__Operation_Thunderbolt.sndh", "Mad_Max__Loading.sndh"}) {
            EXPECT_TRUE(fs::exists(Plain + tune)) << tune;
            list.AddFile(Plain + tune, -1, {true, 180});
        }
        SetLengths(ticks);
    }
    ~Player() { control.StopTune(); }

    void SetLengths(int ticks) {
        for (int i = 0; i < list.Count(); ++i) list.SetData(i, WithLength(list.Entry(i).Data, ticks));
    }

    // Hands every queued message to tune control until the condition holds.
    template <class Condition>
    bool RunUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return WaitUntil(
            [&] {
                for (const PostedMessage& m : TakePostedMessages(setup.Window)) control.HandleMessage(m);
                return condition();
            },
            limit);
    }
    bool Playing() const { return control.Enabled().Stop; }

    SndhSetup setup;
    PlayerEngine& engine = setup.Start();
    PlaylistEntries list{HostTuneLookup(engine)};
    TuneControl control{engine, list, setup.Window};
};

// The spy plug-in's notes, when the player runs on it (TIV_SPY_TARGET names the real plug-in).
inline SpyStats& SpyOf(PlayerEngine& engine) {
    return *reinterpret_cast<SpyPluginStatsProc>(
        GetProcAddress(engine.Plugins().Info(0).ModuleHandle, "SpyPluginStats"))();
}
