/*
 * Reads module information, tests playability and converts modules, either in this process or
 * through a separate reader program whose printed answer is parsed. ReaderProcess chooses the
 * route by whether program is empty. run starts the child with a mode and the path and collects
 * its standard output. It stops the child when timeLimit passes or whileWaiting returns false,
 * then turns the exit status and output into a Result. Answers are lines of a key, a blank and a
 * value, with text values written as lowercase hex so any bytes fit on one line.
 */
#include "ModuleReading.h"

#include "Bassmod.h"
#include "ChildProcess.h"
#include "KVMilkyPlay.h"
#include "MikModOutput.h"
#include "TRNModInfoReader.h"

#include <mikmod.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnolux {

namespace {

// Writes two lowercase hex digits per byte, high half first: "A" gives "41".
std::string hexOf(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Accepts only what hexOf writes. An odd length, or any character other than 0-9 and a-f
// (uppercase included), gives nullopt.
std::optional<std::string> textOfHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        text += char(high << 4 | low);
    }
    return text;
}

const char* const kNoLibraryLoadsIt = "no player library loads it";

std::string signalText(int signal) {
    const char* name = strsignal(signal);
    return name ? name : "signal " + std::to_string(signal);
}

// Loads the file with libmikmod on its silent driver, as playback loads it.
bool mikModLoads(const std::string& path) {
    MikModOutput::registerDrivers();
    MikModOutput output(MikModDriver::NoSound);
    md_mode = DMODE_SOFT_MUSIC | DMODE_16BITS | DMODE_STEREO;
    md_mixfreq = 44100;
    if (output.init() != 0) return false;
    MODULE* module = Player_Load(path.c_str(), 255, 1);
    const bool loaded = module != nullptr;
    if (loaded) Player_Free(module);
    MikMod_Exit();
    return loaded;
}

} // namespace

ModuleReading readModuleFile(const std::string& path, bool scanSubSongs) {
    TRNModInfoReader reader;
    ModuleReading reading;
    reading.trackName = reader.loadModTrackNameFromFile(path);
    reading.typeName = reader.loadModTypFromFile(path);
    // The cast comes before the multiplication so the product is computed in 64 bits: 3 gives
    // 529200. A result of 0 falls back to the other reader's length.
    reading.length = int64_t(mac::KVMilkyPlay().getSongLengthFromFile(path, scanSubSongs, -1)) * 176400;
    if (reading.length == 0) reading.length = reader.getSongLengthFromFile(path);
    return reading;
}

// Results are discarded, and only getting through all three libraries matters.
void tryModuleFile(const std::string& path) {
    TRNModInfoReader reader;
    mac::KVMilkyPlay().getSongLengthFromFile(path, false, -1);
    reader.getSongLengthFromFile(path);
    mikModLoads(path);
}

bool modulePlays(const std::string& path, bool askMikMod) {
    // MilkyPlay is tried first, then BASSMOD on its decode device. The BASSMOD object ends with
    // its scope before MikMod runs, and MikMod runs only when askMikMod is set.
    if (mac::KVMilkyPlay().loadFileAtPath(path, false)) return true;
    {
        mac::Bassmod bassmod;
        if (bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DECODE, 44100, 0) &&
            bassmod.BASSMOD_MusicLoad(false, path.c_str(), 0, 0, 0))
            return true;
    }
    return askMikMod && mikModLoads(path);
}

int64_t convertModuleFile(const std::string& library, const std::string& path, const std::string& output,
                          std::string& failure) {
    // "openmpt" converts with TRNModInfoReader and any other name with MilkyPlay. failure is set
    // only for a result of 0 or less, and the return value is never negative.
    if (library == "openmpt") {
        TRNModInfoReader reader;
        const int64_t seconds = reader.convertFile(path, output);
        if (seconds <= 0) failure = reader.lastConvertFailure();
        return std::max<int64_t>(seconds, 0);
    }
    mac::KVMilkyPlay milkyplay;
    const int seconds = milkyplay.writeTrack(path, output);
    if (seconds <= 0) failure = milkyplay.getLastError();
    return std::max(seconds, 0);
}

void failOnTestMark(const std::string& path) {
    // This works only with TARNOLUX_READER_FAULTS set. A file beginning READER-CRASH aborts the
    // process, and one beginning READER-HANG never returns. The zeroed buffer makes a short file
    // fail both comparisons.
    if (std::getenv("TARNOLUX_READER_FAULTS") == nullptr) return;
    std::ifstream in(path, std::ios::binary);
    char start[16] = {};
    in.read(start, sizeof start);
    if (std::memcmp(start, "READER-CRASH", 12) == 0) std::abort();
    if (std::memcmp(start, "READER-HANG", 11) == 0)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string encodeConversion(int64_t seconds, const std::string& failure) {
    // The seconds become decimal digits, then hex: 42 gives "seconds 3432\n".
    return seconds > 0 ? "seconds " + hexOf(std::to_string(seconds)) + "\n"
                       : "failed " + hexOf(failure) + "\n";
}

std::string encodeModuleReading(const ModuleReading& reading) {
    return "name " + hexOf(reading.trackName) + "\ntype " + hexOf(reading.typeName) + "\nlength " +
           std::to_string(reading.length) + "\n";
}

std::optional<ModuleReading> decodeModuleReading(const std::string& text) {
    ModuleReading reading;
    std::istringstream in(text);
    int fields = 0;
    // Every line needs a blank. length must be a whole, non-negative decimal that fits, name and
    // type must be valid hex, and any other key fails. Exactly three lines are required.
    for (std::string line; std::getline(in, line);) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "length") {
            char* end = nullptr;
            errno = 0;
            const long long length = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || length < 0) return std::nullopt;
            reading.length = length;
        } else {
            const auto decoded = textOfHex(value);
            if (!decoded) return std::nullopt;
            if (key == "name")
                reading.trackName = *decoded;
            else if (key == "type")
                reading.typeName = *decoded;
            else
                return std::nullopt;
        }
        ++fields;
    }
    if (fields != 3) return std::nullopt;
    return reading;
}

std::string ReaderProcess::besideProgram() {
    std::error_code error;
    // Looks for the reader beside this executable. The result is empty when the link can't be read
    // or the file isn't executable.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const auto reader = self.parent_path() / "tarnolux-reader";
    return ::access(reader.c_str(), X_OK) == 0 ? reader.string() : std::string();
}

ReaderProcess::Result ReaderProcess::read(const std::string& path, bool scanSubSongs) {
    // Without a program the work runs in this process, not cancelled and with no failure text.
    if (program.empty()) return {readModuleFile(path, scanSubSongs), {}, false};
    return run("read", path, scanSubSongs);
}

ReaderProcess::Result ReaderProcess::vet(const std::string& path) {
    // In process, vetting reads nothing and reports success with an empty reading.
    if (program.empty()) return {ModuleReading{}, {}, false};
    return run("try", path, false);
}

ReaderProcess::Result ReaderProcess::plays(const std::string& path) {
    if (program.empty()) {
        if (modulePlays(path, false)) return {ModuleReading{}, {}, false};
        return {std::nullopt, kNoLibraryLoadsIt, false};
    }
    return run("plays", path, false);
}

ReaderProcess::Result ReaderProcess::convert(const std::string& library, const std::string& path,
                                             const std::string& output) {
    if (program.empty()) {
        Result result;
        std::string failure;
        const int64_t seconds = convertModuleFile(library, path, output, failure);
        if (seconds > 0)
            result.reading = ModuleReading{{}, {}, seconds};
        else
            result.failure = failure;
        return result;
    }
    return run("convert", path, false, {library, output});
}

ReaderProcess::Result ReaderProcess::run(const std::string& mode, const std::string& path, bool scanSubSongs,
                                         const std::vector<std::string>& more) {
    Result result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        result.failure = "the reader could not be started";
        return result;
    }
    // The order is program, mode, optional --scan, the extras, then -- and the path, so a path
    // beginning with '-' is not taken as an option.
    std::vector<std::string> arguments = {program, mode};
    if (scanSubSongs) arguments.push_back("--scan");
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back("--");
    arguments.push_back(path);
    // The libraries' own complaints about a damaged file are no news for the user's terminal: its
    // errors go nowhere.
    const pid_t child = mac::startChild({arguments, -1, out[1]});
    ::close(out[1]);
    // The parent closed its write end just above, so read returns 0 once the child's copy is gone
    // too. Otherwise the pipe would never report its end.
    if (child < 0) {
        ::close(out[0]);
        result.failure = "the reader could not be started";
        return result;
    }

    ++running;
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    bool open = true, timedOut = false;
    int status = 0;
    bool ended = false;
    while (!ended) {
        if (open) {
            pollfd wait{out[0], POLLIN, 0};
            // poll waits at most 20 ms, so the deadline and whileWaiting are checked about that
            // often. Reads go on after output reaches 65536 bytes, but the extra is dropped, so
            // the child never blocks on a full pipe.
            if (::poll(&wait, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(out[0], buffer, sizeof buffer);
                if (got > 0 && output.size() < 65536)
                    output.append(buffer, size_t(got));
                else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                    open = false;
            }
        }
        // While the pipe is open the child is checked without waiting; after it closes, up to 5 ms
        // are spent.
        const std::optional<int> done = mac::childEnded(child, std::chrono::milliseconds(open ? 0 : 5));
        if (done) status = *done;
        if (done && !open) ended = true;
        if (done && open) {
            // Gone with its output still in the pipe: collect the rest.
            for (;;) {
                char buffer[4096];
                const ssize_t got = ::read(out[0], buffer, sizeof buffer);
                if (got <= 0) break;
                if (output.size() < 65536) output.append(buffer, size_t(got));
            }
            open = false;
            ended = true;
        }
        if (ended) break;
        // The deadline is tested before whileWaiting, so a timed-out run is never reported as
        // cancelled. Either case ends the child through endChild, and its status is kept.
        if (std::chrono::steady_clock::now() >= deadline) timedOut = true;
        if (!timedOut && whileWaiting && !whileWaiting()) result.cancelled = true;
        if (timedOut || result.cancelled) {
            status = mac::endChild(child);
            break;
        }
    }
    ::close(out[0]);
    --running;

    // Precedence runs cancelled, timed out, signal, then abnormal or non-zero exit. Only a clean
    // exit reads the output by mode. With a 30 s timeLimit the text is "reading it took longer
    // than 30 s".
    if (result.cancelled) {
        result.failure = "the add was stopped";
    } else if (timedOut) {
        result.failure = "reading it took longer than " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count()) +
                         " s";
    } else if (WIFSIGNALED(status)) {
        result.failure = "the module library crashed on it (" + signalText(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.failure = "the reader could not read it";
    } else if (mode == "try") {
        result.reading = ModuleReading{};
    } else if (mode == "convert") {
        const size_t blank = output.find(' ');
        const std::string key = output.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : output.substr(blank + 1);
        // The trailing newline is cut before decoding, so "seconds 3432\n" gives 42.
        const auto text =
            textOfHex(value.empty() || value.back() != '\n' ? value : value.substr(0, value.size() - 1));
        if (key == "seconds" && text) {
            result.reading = ModuleReading{{}, {}, std::atoll(text->c_str())};
        } else if (key == "failed" && text) {
            result.failure = *text;
        } else {
            result.failure = "the reader gave no answer";
        }
    } else if (mode == "plays") {
        // Only the exact answers "plays\n" and "no\n" are understood.
        if (output == "plays\n")
            result.reading = ModuleReading{};
        else
            result.failure = output == "no\n" ? kNoLibraryLoadsIt : "the reader gave no answer";
    } else if (auto reading = decodeModuleReading(output)) {
        result.reading = std::move(*reading);
    } else {
        result.failure = "the reader gave no answer";
    }
    return result;
}

} // namespace tarnolux
