// How soon the module player sounds after a play command: the wall time from the command to the
// first non-zero sample that reaches the sound output, in milliseconds (the "ms_to_first_sound"
// counter and the manual time; lower is better). The player is driven as the window drives it:
// reader program beside it, every back end up in the default order, automatic choice on.
//
//   first_play/<module>   a file never played before, started while nothing plays
//   new_player/<module>   the same with a player set up just before the command, as at the
//                         program's first play right after its start
//   next_track/<module>   the same file started as the next track of a list while another module
//                         plays: the command is what the transport's next does (stop what plays,
//                         then load and play)
//
// The modules: a five-minute four-channel MOD, a six-minute 32-channel IT written by the bench
// (long32.it), a 16-channel S3M and a short IT.
//
// The sound output is SDL's disk driver writing into a named pipe that the bench reads, so it runs
// without a sound card, and any process that inherits the environment and opens the sound output
// itself is heard the same way. The driver sleeps SDL_DISKAUDIODELAY ms (2 unless set) between
// buffers: that is the grain of the measurement. Only samples written after the previous track
// stopped count.
// Every start plays a fresh copy of the module (new path and time), so that nothing kept per file
// makes a start cheaper than the first play of that file.
//
//   play_start_bench
//   play_start_bench --benchmark_filter=next_track/ --benchmark_repetitions=5
//   play_start_bench --iterations=3 --module=/path/song.it    also that module, 3 starts a case
#include "KVArchivHelper.h"
#include "LongItModule.h"
#include "modplayer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path TestData = TIV_TESTDATA;
// A start that has not sounded after this long is a failure, not a measurement.
constexpr auto SoundLimit = std::chrono::seconds(15);
// How long the previous track has played when the next one is asked for.
constexpr auto PreviousTrackPlays = std::chrono::milliseconds(300);
constexpr const char* DiskDelayMs = "2";

int iterations = 20;

// The disk driver announces itself on every open; everything else SDL says is passed on.
SDL_LogOutputFunction sdlLog = nullptr;
void* sdlLogData = nullptr;
void quietDiskDriver(void* data, int category, SDL_LogPriority priority, const char* message) {
    const std::string text = message;
    if (text.find("SDL disk i/o audio driver") != std::string::npos || text.find("Writing to file [") == 1)
        return;
    if (sdlLog) sdlLog(data, category, priority, message);
}

// The scratch folder: the named pipe, the fresh copies, the unpacker's cache.
struct Scratch {
    Scratch() {
        char pattern[] = "/tmp/tarnolux-play-start-XXXXXX";
        if (mkdtemp(pattern) != nullptr) folder = pattern;
    }
    ~Scratch() {
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
    }
    fs::path folder;
};

// Reads what the sound output writes into a named pipe and notes when the first non-zero sample
// after arm() arrives.
class SoundTap {
  public:
    explicit SoundTap(const fs::path& pipe) {
        if (mkfifo(pipe.c_str(), 0600) != 0) return;
        // Open for reading and writing: a writer's open never waits for a reader, and the pipe
        // never reads as ended while no track plays.
        fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        fcntl(fd, F_SETPIPE_SZ, 1 << 20); // room for a slow wake-up of the reading thread
        reader = std::thread([this] { run(); });
    }
    ~SoundTap() {
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        if (reader.joinable()) reader.join();
        if (fd >= 0) ::close(fd);
    }
    SoundTap(const SoundTap&) = delete;
    SoundTap& operator=(const SoundTap&) = delete;

    bool ready() const { return fd >= 0; }

    // From now on only what is written after this call counts.
    void arm() {
        std::lock_guard guard(mutex);
        int pending = 0;
        ioctl(fd, FIONREAD, &pending);
        mark = total + uint64_t(std::max(pending, 0));
        sounded.reset();
    }

    // When the first non-zero sample since arm() arrived; nothing within the limit.
    std::optional<Clock::time_point> waitForSound(Clock::duration limit) {
        std::unique_lock guard(mutex);
        arrived.wait_for(guard, limit, [this] { return sounded.has_value(); });
        return sounded;
    }

  private:
    void run() {
        std::vector<unsigned char> block(1 << 16);
        for (;;) {
            {
                std::lock_guard guard(mutex);
                if (stopping) return;
            }
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0) continue;
            const Clock::time_point now = Clock::now();
            std::lock_guard guard(mutex);
            const ssize_t got = ::read(fd, block.data(), block.size());
            if (got <= 0) continue;
            const uint64_t end = total + uint64_t(got);
            if (!sounded && end > mark) {
                const auto from = block.begin() + long(mark > total ? mark - total : 0);
                if (std::any_of(from, block.begin() + got, [](unsigned char b) { return b != 0; })) {
                    sounded = now;
                    arrived.notify_all();
                }
            }
            total = end;
        }
    }

    int fd = -1;
    std::mutex mutex;
    std::condition_variable arrived;
    uint64_t total = 0, mark = 0; // bytes read so far; where the counted sound begins
    std::optional<Clock::time_point> sounded;
    bool stopping = false;
    std::thread reader;
};

Scratch* scratch = nullptr;
SoundTap* tap = nullptr;

// A copy of the module under a path no start has used, keeping its file name.
fs::path freshCopy(const fs::path& module) {
    static int copies = 0;
    const fs::path folder = scratch->folder / ("copy" + std::to_string(++copies));
    fs::create_directories(folder);
    const fs::path copy = folder / module.filename();
    fs::copy_file(module, copy);
    return copy;
}

void removeCopy(const fs::path& copy) {
    std::error_code error;
    fs::remove_all(copy.parent_path(), error);
}

tarnolux::TrackRecord recordOf(const fs::path& path) {
    tarnolux::TrackRecord record;
    record.tbcol1 = path.filename().string();
    record.tbcol3 = path.parent_path().string();
    return record;
}

// The player as a new user's window has it.
struct Player {
    Player() : player(options()) {
        up = player.initLibs();
        player.registerAvailableLibs(std::nullopt, 0);
    }
    static tarnolux::PlayerOptions options() {
        tarnolux::PlayerOptions options;
        options.readerProgram = READER_PROGRAM;
        return options;
    }
    bool start(const fs::path& path) {
        if (!player.loadmodFileChoosingLib(path.string(), recordOf(path), player.checkautolib)) return false;
        player.playmodFile();
        return true;
    }
    tarnolux::modplayer player;
    bool up = false;
};

// Per start: until the first sound, and until the command's calls returned (what the window
// waits for before it takes input again).
struct Timings {
    std::vector<double> ms;
    double commandMs = 0;
    void add(benchmark::State& state, Clock::time_point command, Clock::time_point returned,
             Clock::time_point sounded) {
        const double seconds = std::chrono::duration<double>(sounded - command).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        commandMs += std::chrono::duration<double, std::milli>(returned - command).count();
    }
    void report(benchmark::State& state) const {
        if (ms.empty()) return;
        double sum = 0;
        for (double m : ms) sum += m;
        state.counters["ms_to_first_sound"] = sum / double(ms.size());
        state.counters["ms_min"] = *std::min_element(ms.begin(), ms.end());
        state.counters["ms_max"] = *std::max_element(ms.begin(), ms.end());
        state.counters["ms_command"] = commandMs / double(ms.size());
    }
};

// Starts the module and times it from the command; false (the case skipped) when it does not sound.
bool timedStart(benchmark::State& state, Player& player, const fs::path& copy, Clock::time_point command,
                Timings& timings) {
    if (!player.start(copy)) {
        state.SkipWithError(("did not start: " + player.player.lastErrorString).c_str());
        return false;
    }
    const Clock::time_point returned = Clock::now();
    const auto sounded = tap->waitForSound(SoundLimit);
    if (!sounded) {
        state.SkipWithError("no sound reached the output");
        return false;
    }
    timings.add(state, command, returned, *sounded);
    state.SetLabel(player.player.libInfo);
    return true;
}

void firstPlay(benchmark::State& state, const fs::path& module, bool newPlayer) {
    if (!fs::is_regular_file(module)) return state.SkipWithError("the module is missing");
    std::optional<Player> kept;
    Timings timings;
    for (auto _ : state) {
        if (newPlayer || !kept) {
            kept.reset(); // the one before is gone first, as in a program that ended
            kept.emplace();
        }
        Player& player = *kept;
        if (!player.up) return state.SkipWithError("no back end came up");
        const fs::path copy = freshCopy(module);
        tap->arm();
        if (!timedStart(state, player, copy, Clock::now(), timings)) return;
        player.player.stopmodFile();
        removeCopy(copy);
    }
    timings.report(state);
}

void nextTrack(benchmark::State& state, const fs::path& module, const fs::path& previous) {
    if (!fs::is_regular_file(module) || !fs::is_regular_file(previous))
        return state.SkipWithError("a module is missing");
    Player player;
    if (!player.up) return state.SkipWithError("no back end came up");
    Timings timings;
    for (auto _ : state) {
        const fs::path before = freshCopy(previous), copy = freshCopy(module);
        tap->arm();
        if (!player.start(before)) return state.SkipWithError("the previous track did not start");
        if (!tap->waitForSound(SoundLimit)) return state.SkipWithError("the previous track did not sound");
        std::this_thread::sleep_for(PreviousTrackPlays);

        const Clock::time_point command = Clock::now();
        player.player.stopmodFile();
        tap->arm(); // what the previous track wrote up to its stop is not the next one's sound
        if (!timedStart(state, player, copy, command, timings)) return;
        player.player.stopmodFile();
        removeCopy(before);
        removeCopy(copy);
    }
    timings.report(state);
}

// The four-channel MOD of about five minutes among the shared modules comes packed: unpacked once
// with the player's own unpacker into the scratch folder.
fs::path unpackedMod() {
    const fs::path archive = TestData / "archives/lepeltheme.lh7.lha";
    const tarnolux::UnpackResult unpacked = tarnolux::KVArchivHelper::entpacke(archive.string());
    if (!unpacked || unpacked->size() < 2) return archive.parent_path() / "lepeltheme.mod (not unpacked)";
    const fs::path module = scratch->folder / fs::path((*unpacked)[1]).filename();
    fs::copy_file((*unpacked)[1], module);
    std::error_code error;
    fs::remove_all(fs::path((*unpacked)[1]).parent_path(), error);
    return module;
}

// No shared IT has more than three channels or lasts longer than 12 s: a long 32-channel one is
// written into the scratch folder.
fs::path writtenIt() {
    const fs::path module = scratch->folder / "long32.it";
    const std::string bytes = longitmodule::longItModule();
    std::ofstream(module, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return module;
}

void registerModule(const fs::path& module, const fs::path& previous) {
    const std::string name = module.filename().string();
    benchmark::RegisterBenchmark(("first_play/" + name).c_str(), firstPlay, module, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::RegisterBenchmark(("new_player/" + name).c_str(), firstPlay, module, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::RegisterBenchmark(("next_track/" + name).c_str(), nextTrack, module, previous)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

} // namespace

int main(int argc, char** argv) {
    Scratch folder;
    scratch = &folder;
    // Before anything starts SDL: every sound output of this process and of its children goes to
    // the pipe. The unpacker's cache stays in the scratch folder.
    const fs::path pipe = folder.folder / "sound.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", DiskDelayMs, 0);
    setenv("XDG_CACHE_HOME", (folder.folder / "cache").c_str(), 1);
    SDL_LogGetOutputFunction(&sdlLog, &sdlLogData);
    SDL_LogSetOutputFunction(quietDiskDriver, sdlLogData);
    SoundTap sound(pipe);
    if (!sound.ready()) {
        std::fprintf(stderr, "no pipe for the sound output at %s\n", pipe.c_str());
        return 1;
    }
    tap = &sound;

    std::vector<fs::path> extra;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--iterations=", 0) == 0)
            iterations = std::max(1, std::atoi(argument.c_str() + 13));
        else if (argument.rfind("--module=", 0) == 0)
            extra.push_back(fs::absolute(argument.substr(9)));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());

    // The track that plays before each next track: a four-channel MOD.
    const fs::path previous = TestData / "modules/mod/ponylips.mod";
    // The 16-channel S3M song has the most channels of any shared module, and stereo.it is the
    // longest shared IT.
    registerModule(unpackedMod(), previous);
    registerModule(writtenIt(), previous);
    registerModule(TestData / "modules/s3m/mm2flash.s3m", previous);
    registerModule(TestData / "modules/it/stereo.it", previous);
    for (const fs::path& module : extra) registerModule(module, previous);

    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
