#include "TfmxMachineReplay.h"

#include "machine/EmuMachine.h"
#include "plugins/common/HostRecordReports.h"
#include "plugins/common/PaulaMixer.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/tfmx/TfmxPair.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

extern const unsigned char tfmx_replay_data[];
extern const unsigned tfmx_replay_size;

namespace mac {

namespace {

constexpr uint32_t TickFrames = 882;
// A song that never reports its end is measured this far.
constexpr int LongestMeasuredSeconds = 20 * 60;

// One machine with the pair loaded: songs start from the prepared memory. Each thread runs the
// processor on a core of its own, so a song plays while other machines run beside it (its lengths
// being found, another song's information, a conversion) and neither waits for the other.
class TfmxMachine {
  public:
    explicit TfmxMachine(std::span<const uint8_t> routine) : Routine(routine) {
        Host.TuneLength = 0; // the routine's end flag ends a song
        Host.PlayCallsPerTick = 1;
        Host.ReplayRate = 50;
        Host.MasterVolume = 1.0f;
        Host.FadeInStep = 1.0f;
        Host.FadeOutStep = 1.0f;
        Host.Machine = Machine.get();
        Machine->AttachHost(&Reports);
        Machine->MachineType = 1;
        Machine->ResetMachine();
        Mixer.Attach(&Host, Machine.get());
        Mixer.TuneFinished = [this] { Finished = true; };
        Mixer.AddElapsedSeconds = [](int32_t) {};
    }
    ~TfmxMachine() { Machine->AttachHost(nullptr); }

    int32_t Load(const std::string& song) {
        Pair = tfmx::LoadPair(*Machine, song, Routine);
        if (Pair.Result == PluginSuccess)
            Prepared.assign(Machine->MainRam, Machine->MainRam + EmuMachine::RamSize);
        return Pair.Result;
    }
    int Songs() const { return int(Pair.Songs.size()); }

    void Start(int song, float stereoMix) {
        std::memcpy(Machine->MainRam, Prepared.data(), Prepared.size());
        SilencePaula(*Machine);
        Host.EmulationError = 0;
        Host.Playing = 1;
        Host.TuneLength = 0;
        Host.FadeLevel = 1.0f;
        Host.StereoMix = stereoMix;
        Finished = !tfmx::InitSong(*Machine, Pair, song);
        Mixer.SetTickRate(50);
        Mixer.Reset();
    }
    // The mix of the two sides from now on: 0 as the Amiga plays them, 0.5 the same on both.
    void SetStereoMix(float stereoMix) { Host.StereoMix = stereoMix; }
    // Frames rendered in whole ticks; without loop the output stops before the play call that
    // reported the end.
    size_t Render(int16_t* samples, size_t frames, bool loop) {
        size_t done = 0;
        while (done < frames && (loop || !Ended())) {
            const size_t run = std::min<size_t>(frames - done, FramesToNextTick());
            Mixer.Render(samples + 2 * done, uint32_t(run * 4));
            if (!loop && Ended()) break;
            done += run;
        }
        return done;
    }
    bool Ended() const { return Finished || Host.EmulationError != 0; }

  private:
    // Four voices: a tick is due every 882 frames; under seven voices the ticks follow channel 3.
    size_t FramesToNextTick() const {
        const size_t left = (2 * TickFrames - size_t(Mixer.TickFramePos)) / 2;
        return left == 0 ? TickFrames : left;
    }

    std::span<const uint8_t> Routine;
    std::unique_ptr<EmuMachine> Machine = std::make_unique<EmuMachine>();
    PluginHostInfo Host{};
    HostRecordReports Reports{Host};
    PaulaMixer Mixer{paula_family::Tfmx};
    tfmx::PairLoad Pair;
    std::vector<uint8_t> Prepared;
    bool Finished = false;
};

class TfmxMachineReplay final : public TfmxReplay {
  public:
    explicit TfmxMachineReplay(std::span<const uint8_t> routine) : Routine(routine), Player(routine) {}

    bool load(const std::string& path, std::string& error) override {
        std::string song = path;
        if (!IsSongFile(path)) {
            const auto found = tfmx::FindSongFile(path);
            if (!found) {
                error = "no TFMX song file belongs to " + path;
                return false;
            }
            song = *found;
        }
        const int32_t result = Player.Load(song);
        if (result != PluginSuccess) {
            error = (result == PluginFileNotFound ? "cannot read " : "no TFMX song with its sample file: ") +
                    song;
            return false;
        }
        SongPath = song;
        Lengths.clear();
        Elapsed = 0;
        return true;
    }
    int songCount() const override { return Player.Songs(); }
    void startSong(int song) override {
        Current = song;
        Elapsed = 0;
        Player.Start(song, Stereo ? 0.0f : 0.5f);
    }
    // Positions are seconds: the song's length, measured once on a machine of its own.
    int positions() const override { return measure(Current, {})->positions; }
    bool ends() const override { return measure(Current, {})->ends; }
    std::optional<Length> measure(int song, const std::function<bool()>& stop) const override {
        if (SongPath.empty()) return Length{};
        const auto known = Lengths.find(song);
        if (known != Lengths.end()) return known->second;
        TfmxMachine machine(Routine);
        Length length;
        if (machine.Load(SongPath) == PluginSuccess) {
            machine.Start(song, 0.0f);
            std::vector<int16_t> scratch(2 * 44100);
            uint64_t frames = 0;
            while (!machine.Ended() && frames < uint64_t(LongestMeasuredSeconds) * 44100) {
                if (stop && stop()) return std::nullopt;
                frames += machine.Render(scratch.data(), 44100, false);
            }
            length = {int((frames + 44099) / 44100), machine.Ended()};
        }
        return Lengths[song] = length;
    }
    int position() const override { return int(Elapsed / 44100); }
    uint64_t elapsedFrames() const override { return Elapsed; }
    std::string name() const override {
        return SongPath.empty() ? std::string() : tfmx::Title(SongPath, true);
    }
    void setOutput(bool stereo, bool sixteenBit, bool loop) override {
        Stereo = stereo;
        // The song may have started already (a load starts it).
        Player.SetStereoMix(Stereo ? 0.0f : 0.5f);
        SixteenBit = sixteenBit;
        Loop = loop;
    }
    size_t render(int16_t* samples, size_t frames) override {
        if (SongPath.empty()) return 0;
        const size_t got = Player.Render(samples, frames, Loop);
        if (!SixteenBit)
            for (size_t i = 0; i < 2 * got; ++i) samples[i] = int16_t(samples[i] & ~0xFF);
        Elapsed += got;
        return got;
    }
    std::string version() const override { return "TFMX replay on the emulated 68000"; }

  private:
    static bool IsSongFile(const std::string& path) {
        uint8_t tag[4] = {};
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return false;
        const size_t read = std::fread(tag, 1, 4, file);
        std::fclose(file);
        return tfmx::HasTag({tag, read});
    }

    std::span<const uint8_t> Routine;
    TfmxMachine Player;
    std::string SongPath;
    int Current = 1;
    uint64_t Elapsed = 0;
    bool Stereo = true, SixteenBit = true, Loop = false;
    mutable std::map<int, Length> Lengths;
};

} // namespace

std::unique_ptr<TfmxReplay> makeTfmxMachineReplay(std::span<const uint8_t> routine) {
    return std::make_unique<TfmxMachineReplay>(routine);
}

std::unique_ptr<TfmxReplay> makeTfmxReplay() {
    return makeTfmxMachineReplay({tfmx_replay_data, tfmx_replay_size});
}

} // namespace mac
