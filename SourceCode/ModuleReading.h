#pragma once

// Reading the files being added, and trying a file before it plays, in a reader process of their
// own. The decoding libraries meet every damaged file a collection holds; a crash or an endless
// loop in one of them then costs the reader process, and the file is left out with its reason,
// instead of taking the player (and every record not yet saved) with it.
//
// The reader is the program tarnolux-reader beside the player. Each file gets a fresh reader
// with a time limit; while it works, the caller's whileWaiting keeps the interface alive. Without
// the reader program the file is read in this process.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

struct ModuleReading {
    std::string trackName; // header track name, UTF-8
    std::string typeName;  // tracker or format name
    int64_t length = 0;    // bytes of 44100 Hz 16-bit stereo, 0 when unknown
};

// What the reader does, in the calling process: name, type and length of a module file.
ModuleReading readModuleFile(const std::string& path, bool scanSubSongs);
// Loads the file with each library that may play it, as playback would; the failure's text when
// one refuses it is not an error (another back end may play it), so this only has to survive.
void tryModuleFile(const std::string& path);
// Whether one of the libraries the player plays with loads the file, as playback loads it.
// libmikmod holds one player for the whole process: only a process that plays nothing (the
// reader) asks it too.
bool modulePlays(const std::string& path, bool askMikMod);

// For the player's tests: with TARNOLUX_READER_FAULTS set, a file that starts with "READER-CRASH"
// or "READER-HANG" makes the reader (or the playback process, loading it) crash or hang as a
// broken library would.
void failOnTestMark(const std::string& path);

// Writes the module as a 44100 Hz 16-bit stereo WAV file with one library: "xmp" (libxmp) or
// "openmpt" (libopenmpt). The seconds written; 0 with the library's reason in failure.
int64_t convertModuleFile(const std::string& library, const std::string& path, const std::string& output,
                          std::string& failure);

// The reader's answer to a conversion: the seconds written, or the library's reason.
std::string encodeConversion(int64_t seconds, const std::string& failure);

// The reader's answer as text, one "key value" line per field, the texts in hexadecimal so that
// any byte of a name comes through; and its reading.
std::string encodeModuleReading(const ModuleReading& reading);
std::optional<ModuleReading> decodeModuleReading(const std::string& text);

class ReaderProcess {
  public:
    // The reader beside the running program; empty when there is none.
    static std::string besideProgram();

    struct Result {
        std::optional<ModuleReading> reading; // set when the file was read
        std::string failure;                  // why not: the reader crashed, hung or failed
        bool cancelled = false;               // whileWaiting gave up
    };

    std::string program = besideProgram();
    std::chrono::milliseconds timeLimit{10000};
    // Called about every 20 ms while a reader works; false ends the reader and the wait.
    std::function<bool()> whileWaiting;

    Result read(const std::string& path, bool scanSubSongs);
    // Tries the file with the playing libraries; an empty failure (and not cancelled) is safe.
    Result vet(const std::string& path);
    // A reading (with nothing in it) when a playing library loads the file; else why not.
    Result plays(const std::string& path);

    // Writes the module as a WAV file with one library (see convertModuleFile); the reading's
    // length holds the seconds written.
    Result convert(const std::string& library, const std::string& path, const std::string& output);

    // Whether a reader runs for this object now (its whileWaiting may run other code meanwhile).
    bool busy() const { return running > 0; }

  private:
    Result run(const std::string& mode, const std::string& path, bool scanSubSongs,
               const std::vector<std::string>& more = {});
    int running = 0; // readers that run for this object (a wait can start another one)
};

} // namespace tarnolux
