// What the targets that play a tune share: the machine, with a bound on the emulated time one
// input may take; the host record as the player fills it in, with its reports; and the player's
// side of a plug-in: the shipped plug-in library loaded and driven through its entry points as
// the player drives it, with the listener's settings taken from the head of the input.
#pragma once

#include "machine/EmuMachine.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Module.h"
#include "platform/win/SharedField.h"
#include "platform/win/Window.h"
#include "plugins/common/HostRecordReports.h"
#include "plugins/common/PaulaMixer.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/PluginInterface.h"

#ifdef TIV_FUZZ_DIALOGS
#include "fuzz/DialogStandIn.h"
#endif
#include "fuzz/FuzzInput.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The machine with a time account: every run of either machine gets its own budget or what is
// left of the account, whichever is less, so that a tune whose routines loop, or keep returning
// just in time, costs a bounded time per input. A run cut short fails as any overrun does, and
// the machine then runs nothing more until the error is cleared. A share of the account can be
// kept back for later (the restart after an emulation error, which a routine that never
// returns would otherwise leave nothing of).
class BoundedMachine final : public EmuMachine {
  public:
    // Opens the account for one input, with kept of its milliseconds kept back until Release.
    void Allow(uint32_t milliseconds, uint32_t kept = 0) {
        kept = std::min(kept, milliseconds);
        Left = uint64_t(milliseconds - kept) * CyclesPerMillisecond;
        Kept = uint64_t(kept) * CyclesPerMillisecond;
    }
    // What was kept back joins what is left.
    void Release() { Left += std::exchange(Kept, 0); }
    bool Spent() const { return Left < CyclesPerMillisecond; }

    bool RunMain(uint32_t milliseconds) override {
        const uint32_t before = CycleCounter;
        const bool returned = EmuMachine::RunMain(Allowed(milliseconds));
        Left -= std::min<uint64_t>(Left, uint32_t(CycleCounter - before));
        return returned;
    }
    bool RunSecond(uint32_t milliseconds) override {
        const bool returned = EmuMachine::RunSecond(Allowed(milliseconds));
        Left -= std::min<uint64_t>(Left, SecondContext.CycleTotal);
        return returned;
    }

  private:
    uint32_t Allowed(uint32_t milliseconds) const {
        return uint32_t(std::min<uint64_t>(milliseconds, Left / CyclesPerMillisecond));
    }

    uint64_t Left = 0; // cycles
    uint64_t Kept = 0; //
};

class PlayHarness {
  public:
    PlayHarness() : Reports(Host) {
        Host.ShellVersion = HostShellVersion;
        Host.MainWindow = Window;
        Host.Machine = Machine.get();
        Host.PlayCallsPerTick = 1;
        Host.ReplayRate = 50;
        Host.MasterVolume = 1.0f;
        Host.FadeInStep = 1.0f;
        Host.FadeOutStep = 1.0f / 2205; // a twentieth of a second, so the fade is heard
        // A routine's illegal trap shows a message box: nobody is there to answer it.
        Boxes = SetMessageBoxHandler([](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
        Machine->AttachHost(&Reports);
        Machine->ResetMachine();
    }
    ~PlayHarness() {
        Machine->AttachHost(nullptr);
        SetMessageBoxHandler(Boxes);
        DestroyWindowHandle(Window);
    }
    PlayHarness(const PlayHarness&) = delete;
    PlayHarness& operator=(const PlayHarness&) = delete;

    // A tune is about to be loaded: the player has stopped, cleared the last tune's error and
    // gives this one milliseconds of emulated time in all, of which kept wait for Release, and
    // an end after endTicks.
    void Begin(uint32_t milliseconds, int32_t endTicks, uint32_t kept = 0) {
        Machine->Allow(milliseconds, kept);
        Host.Playing = 0;
        Host.EmulationError = 0;
        Host.TuneReady = 0;
        Host.TuneLength = endTicks;
        Host.FadeLevel = 0.0f;
        Host.ElapsedTime = 0;
        TakePostedMessages(Window);
    }
    // The tune is ready: the player starts it.
    void Play() { Host.Playing = 1; }
    // Nothing more worth rendering: a run failed (the machine then runs nothing more) or the
    // account is spent.
    bool Ended() const { return Host.EmulationError != 0 || Machine->Spent(); }

    const std::unique_ptr<BoundedMachine> Machine = std::make_unique<BoundedMachine>();
    const HWND Window = CreateWindowHandle();
    PluginHostInfo Host{};
    HostRecordReports Reports;

  private:
    MessageBoxHandler Boxes;
};

// What a listener sets for one play, read from the head of the input (missing bytes count as
// 0), in the ranges the player's controls, settings and playlist entries allow. A head of zeros
// is the player's defaults, with an entry length of a second.
struct PlayControls {
    static constexpr size_t Size = 12;

    int32_t Subtune = 0; // 0: as the player picks it from the tune information
    int32_t Rate = 0;    // the entry's replay rate; 0: the tune's own
    int32_t PlayCallsPerTick = 1;
    int32_t Volume = 100;    // percent
    uint8_t Mutes = 0;       // channels 0-3
    int32_t Separation = 50; // percent
    uint16_t FilterOn = 1;   // the filter settings of the plug-in's dialogs
    uint16_t InterpolationOn = 1;
    float Cutoff = 0.6f;
    float Resonance = 0.72f;
    int32_t LengthTicks = 50;   // the entry's length; 0: no end
    int32_t FadeMs = 2000;      // the fade-out at the end of the tune
    uint32_t BlockBytes = 8820; // per PluginFillSoundBuffer call
    int32_t StopBlock = 0;      // the listener stops after this many blocks; 0: never

    static PlayControls From(std::span<const uint8_t> head) {
        uint8_t b[Size] = {};
        std::copy_n(head.begin(), std::min(head.size(), Size), b);
        // Output blocks of the player's sizes, from one frame to more than a call may hand over
        // (the frame splits them), and one with a trailing partial frame.
        constexpr uint32_t Blocks[8] = {
            8820, 4, 1764, 8822, 17640, 70560, MaxSoundBufferBytes, MaxSoundBufferBytes + 1764};
        PlayControls c;
        c.Subtune = b[0];
        c.Rate = b[1] == 0 ? 0 : std::min(b[1] * 4 - 3, 999); // the entry editor's 1-999
        c.PlayCallsPerTick = 1 << (b[2] % 7);                 // the speed slider's 1-7
        c.Volume = uint8_t(b[3] + 128) * 200 / 255;
        c.Mutes = b[4] & 0x0F;
        c.Separation = (b[5] + 50) % 101;
        c.FilterOn = (b[6] & 1) ^ 1;
        c.InterpolationOn = ((b[6] >> 1) & 1) ^ 1;
        c.Cutoff = float((b[7] + 60) % 101) * 0.01f;
        c.Resonance = float((b[8] + 72) % 101) * 0.01f;
        c.LengthTicks = uint8_t(b[9] + 50);
        c.FadeMs = (b[10] + 50) % 251 * 40;
        c.BlockBytes = Blocks[b[11] & 7];
        c.StopBlock = b[11] >> 3;
        return c;
    }
};

// The player's side of one shipped plug-in library, loaded as the player loads it (so that it
// finds its resources under its own file name) and driven through its entry points.
class PluginPlayer {
  public:
    // Checks on the machine after the tune information and after each block; abort on a fault.
    using MachineCheck = void (*)(const EmuMachine& machine);

    // restartMilliseconds: the share of each input's emulated time kept for the restart after
    // an emulation error.
    PluginPlayer(const char* pluginPath, uint16_t developMagic, uint32_t restartMilliseconds = 0)
        : RestartMilliseconds(restartMilliseconds) {
        Module = LoadLibrary(pluginPath);
        if (Module == nullptr) std::abort();
        Entries = ResolvePluginEntryPoints(Module);
        if (Entries.Init == nullptr || Entries.GetTuneInfo == nullptr || Entries.InitTune == nullptr ||
            Entries.FillSoundBuffer == nullptr || Entries.Config == nullptr)
            std::abort();
#ifdef TIV_FUZZ_DIALOGS
        // The stand-in dialog library beside the plug-in, which the plug-in finds there too.
        std::string dialogs = pluginPath;
        dialogs = dialogs.substr(0, dialogs.rfind('.')) + "-dialogs.so";
        void* library = dlopen(dialogs.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        const auto find =
            library != nullptr
                ? reinterpret_cast<decltype(&TivStandInDialogs)>(dlsym(library, "TivStandInDialogs"))
                : nullptr;
        if (find == nullptr) std::abort();
        Dialogs = find();
        // Announcing the develop magic opens the develop window, whose filter controls the
        // Amiga plug-ins have.
        Harness.Host.ShellVersion = developMagic;
#else
        (void)developMagic;
#endif
        Info.ModuleHandle = Module;
        Entries.Init(&Harness.Host, &Info);
        Block.resize((MaxSoundBufferBytes + 1764) / 2 + 1);
    }
    PluginPlayer(const PluginPlayer&) = delete;
    PluginPlayer& operator=(const PluginPlayer&) = delete;

    // What one play came to.
    struct Report {
        TuneInfo Info{};            // as PluginGetTuneInfo gave it
        int32_t InfoResult = 0;     //
        int32_t Subtune = 0;        // the one started
        int32_t Result = 0;         // of the last PluginInitTune
        int32_t Starts = 0;         // PluginInitTune calls
        uint64_t Rendered = 0;      // bytes asked of PluginFillSoundBuffer
        uint64_t RenderedAgain = 0; // of those, after the restart
        bool Finished = false;      // the plug-in reported the end of the tune
        bool Failed = false;        // the emulation failed while the tune played
    };

    // What the plays came to, for a run's summary.
    struct Tally {
        uint64_t Plays = 0;
        uint64_t Failed = 0;      // the emulation failed while the tune played
        uint64_t Restarted = 0;   // after that, the tune was prepared again
        uint64_t PlayedAgain = 0; // and rendered
    };

    // One play of the tune file at path: the file as the playlist adds it, then the entry started
    // and rendered for about seconds of sound, as the player does, in the given emulated time
    // (of which the restart after an emulation error has a share of its own).
    Report Play(const PlayControls& c, const char* path, uint32_t milliseconds, uint32_t seconds,
                MachineCheck afterBlock, MachineCheck afterInfo = nullptr) {
        const Report report = PlayOnce(c, path, milliseconds, seconds, afterBlock, afterInfo);
        ++Counts.Plays;
        Counts.Failed += report.Failed;
        Counts.Restarted += report.Starts > 1;
        Counts.PlayedAgain += report.RenderedAgain > 0;
        return report;
    }

    // Prints the counts when the program ends (after libFuzzer's summary), as "<program's
    // name>: N plays, F with an emulation error, R restarted after it, A played again".
    void PrintCountsAtExit(const char* program) {
        const char* const slash = std::strrchr(program, '/');
        const char* const name = slash != nullptr ? slash + 1 : program;
        static const PluginPlayer* counted = nullptr;
        static const char* countedName = nullptr;
        if (counted == nullptr)
            std::atexit([] {
                const Tally& t = counted->Counts;
                std::fprintf(stderr,
                             "%s: %llu plays, %llu with an emulation error, %llu restarted after it, %llu "
                             "played again\n",
                             countedName, (unsigned long long)t.Plays, (unsigned long long)t.Failed,
                             (unsigned long long)t.Restarted, (unsigned long long)t.PlayedAgain);
            });
        counted = this;
        countedName = name;
    }

    // One fuzz input: its head holds the listener's settings, the rest is the tune file.
    Report PlayInput(const uint8_t* data, size_t size, uint32_t milliseconds, uint32_t seconds,
                     MachineCheck afterBlock, MachineCheck afterInfo = nullptr) {
        const size_t head = std::min(size, PlayControls::Size);
        const std::string& path = Input.Hold(data + head, size - head);
        return Play(PlayControls::From({data, size}), path.c_str(), milliseconds, seconds, afterBlock,
                    afterInfo);
    }

    // The tune information a plug-in gives, with its limits.
    static void CheckTuneInfo(int32_t result, const TuneInfo& info) {
        if (result != PluginSuccess) {
            if (result != PluginFileNotFound && result != PluginFileTooLarge) std::abort();
            return;
        }
        for (const char* text : {info.Title, info.Composer, info.Ripper, info.Converter, info.Year})
            if (std::memchr(text, 0, sizeof info.Title) == nullptr) std::abort();
        if (info.SubtuneCount < 1 || info.DefaultSubtune < 1 || info.DefaultSubtune > info.SubtuneCount)
            std::abort();
    }

    PlayHarness Harness;
    PluginInfo Info{};
    Tally Counts;

  private:
    Report PlayOnce(const PlayControls& c, const char* path, uint32_t milliseconds, uint32_t seconds,
                    MachineCheck afterBlock, MachineCheck afterInfo) {
        Report report;
        PluginHostInfo& host = Harness.Host;
        Harness.Begin(milliseconds, 0, RestartMilliseconds);
        ApplySettings(c);

        // Adding the file to the playlist.
        TuneInfo& info = report.Info;
        report.InfoResult = Entries.GetTuneInfo(&info, path);
        CheckTuneInfo(report.InfoResult, info);
        if (report.InfoResult == PluginSuccess && afterInfo != nullptr) afterInfo(*Harness.Machine);
        const bool known = report.InfoResult == PluginSuccess;
        // The playlist's choice of subtune, and the entry's rate.
        const int32_t subtune = report.Subtune = c.Subtune != 0                    ? c.Subtune
                                                 : known && Info.UseDefaultSubtune ? info.DefaultSubtune
                                                                                   : 1;
        StoreShared(host.ReplayRate, c.Rate != 0 ? c.Rate : known ? info.ReplayRate : 50);
        StoreShared(host.TuneLength, c.LengthTicks);
        // The machine's error of the tune information is the player's to clear.
        StoreShared(host.EmulationError, uint8_t{0});

        report.Result = Start(path, subtune, report);
        if (!Started(report.Result)) return report;
        const float endFadeStep = c.FadeMs == 0 ? 1.0f : 1.0f / (float(c.FadeMs) * 44.1f);
        const uint64_t total = uint64_t(seconds) * 44100 * 4;
        int32_t blocks = 0, errorBlocks = 0;
        // A tiny block size ends earlier: the calls, not the frames, would cost the time.
        while (report.Rendered < total && blocks < 4000) {
            // The output asks for a block: the plug-in's sound while the tune plays or fades,
            // else silence.
            const bool audible = Audible();
            if (audible) {
                Entries.FillSoundBuffer(Block.data(), c.BlockBytes);
                report.Rendered += c.BlockBytes;
                if (report.Starts > 1) report.RenderedAgain += c.BlockBytes;
                afterBlock(*Harness.Machine);
            }
            ++blocks;
            for (const PostedMessage& message : TakePostedMessages(Harness.Window)) {
                // The tune has ended: the player fades it out and stops.
                if (message.Message != WM_TUNE_FINISHED) continue;
                report.Finished = true;
                StoreShared(host.FadeOutStep, endFadeStep);
                StoreShared(host.Playing, uint8_t{0});
            }
            if (blocks == c.StopBlock) {
                // The listener stops: at once.
                StoreShared(host.FadeOutStep, 1.0f);
                StoreShared(host.Playing, uint8_t{0});
            }
            if (LoadShared(host.EmulationError) == 0) {
                if (!audible) break;
                continue;
            }
            // The interface notices the error a block later: it stops the tune, clears the
            // error and prepares the tune again, and the listener plays it once more.
            report.Failed = true;
            if (++errorBlocks < 2) continue;
            errorBlocks = 0;
            StoreShared(host.FadeOutStep, 1.0f);
            StoreShared(host.Playing, uint8_t{0});
            StoreShared(host.EmulationError, uint8_t{0});
            if (LoadShared(host.TuneReady) != 1 || report.Starts > 1) break;
            // The restart has its own share of the time: a play routine that never returned has
            // spent all the rest.
            Harness.Machine->Release();
            if (Harness.Machine->Spent()) break;
            report.Result = Start(path, subtune, report);
            if (!Started(report.Result)) break;
        }
        StoreShared(host.Playing, uint8_t{0});
        return report;
    }

    FuzzInputFile Input;

    static bool Started(int32_t result) {
        return result == PluginSuccess || result == PluginTagMissing;
    }

    bool Audible() const {
        return LoadShared(Harness.Host.Playing) == 1 || LoadShared(Harness.Host.FadeLevel) > 0.0f;
    }

    // The listener's volume, separation, speed and mutes, and the plug-in's filter settings.
    void ApplySettings(const PlayControls& c) {
        PluginHostInfo& host = Harness.Host;
        StoreShared(host.MasterVolume, float(c.Volume) * 0.01f);
        StoreShared(host.StereoMix, float((100 - c.Separation) * 0.005));
        StoreShared(host.PlayCallsPerTick, 1);
        for (uint8_t& mute : host.ChannelMute) StoreShared(mute, uint8_t{0});
        Speed = c.PlayCallsPerTick;
        Mutes = c.Mutes;
#ifdef TIV_FUZZ_DIALOGS
        // The SNDH filter comes from the configuration dialog, the Amiga plug-ins' from the
        // develop window.
        Dialogs->FilterOn = c.FilterOn;
        Dialogs->InterpolationOn = c.InterpolationOn;
        Dialogs->Cutoff = c.Cutoff;
        Dialogs->Resonance = c.Resonance;
        Entries.Config(&Info);
        if (PaulaMixer* mixer = Dialogs->DevelopMixer) {
            StoreShared(mixer->FilterEnabled, c.FilterOn);
            StoreShared(mixer->FilterCutoff, c.Cutoff);
            StoreShared(mixer->FilterResonance, c.Resonance);
        }
#endif
    }

    // The player's start of an entry: playback stopped, the tune prepared, then the mutes and
    // the speed the listener sets, and play.
    int32_t Start(const char* path, int32_t subtune, Report& report) {
        PluginHostInfo& host = Harness.Host;
        ++report.Starts;
        StoreShared(host.Playing, uint8_t{0});
        StoreShared(host.FadeOutStep, 1.0f);
        StoreShared(host.ElapsedTime, 0);
        TuneInfo current{};
        current.SubtuneCount = 1;
        current.DefaultSubtune = 1;
        current.ReplayRate = 50;
        const int32_t result = Entries.InitTune(&current, path, subtune);
        if (result != PluginSuccess && result != PluginTagMissing && result != PluginFileNotFound &&
            result != PluginFileTooLarge && result != PluginInitFailed)
            std::abort();
        if (!Started(result)) {
            StoreShared(host.TuneReady, uint8_t{0});
            return result;
        }
        // A prepared tune is ready.
        if (LoadShared(host.TuneReady) != 1) std::abort();
        for (int channel = 0; channel < 4; ++channel)
            StoreShared(host.ChannelMute[channel], uint8_t((Mutes >> channel) & 1));
        StoreShared(host.PlayCallsPerTick, Speed);
        StoreShared(host.Playing, uint8_t{1});
        return result;
    }

    HMODULE Module = nullptr;
    PluginEntryPoints Entries;
#ifdef TIV_FUZZ_DIALOGS
    StandInDialogs* Dialogs = nullptr;
#endif
    const uint32_t RestartMilliseconds;
    std::vector<int16_t> Block;
    int32_t Speed = 1;
    uint8_t Mutes = 0;
};
