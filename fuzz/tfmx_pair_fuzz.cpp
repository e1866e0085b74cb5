// Fuzz target: loading a TFMX song/sample file pair as the plug-in does (the sample file found
// by name beside the song file, both placed with our routine, the song list read back), then
// the routine's init for one song. Input: byte 0 picks the naming and the song, byte 1 the song
// file's share of the rest. The pair must load or be refused with a known result, the files
// must stay below the stack, the song list must be the one the file's header gives, and the
// init must return in time.
#include "ReplayHarness.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/tfmx/TfmxPair.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

REPLAY_ROUTINE(tfmx_replay)

namespace {

// A folder of its own for the two files, removed at exit.
class Folder {
  public:
    Folder() {
        char name[] = "/tmp/tfmx-pair-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        Path = name;
    }
    ~Folder() {
        Clear();
        ::rmdir(Path.c_str());
    }
    void Clear() {
        for (const std::string& file : Files) ::unlink(file.c_str());
        Files.clear();
    }
    std::string Write(const std::string& name, const uint8_t* data, size_t size) {
        const std::string path = Path + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
        Files.push_back(path);
        return path;
    }
    std::string Path;
    std::vector<std::string> Files;
};

struct Naming {
    const char* Song;
    const char* Samples;
    bool Found; // the search finds the sample file
};
constexpr Naming Namings[] = {{"mdat.tune", "smpl.tune", true}, {"tune.tfx", "tune.sam", true},
                              {"Tune.TFX", "tune.SMPL", true},  {"mdat.tune", "tune.smp", false},
                              {"tune.mdat", "spl.mdat", true},  {"a.b.tfmx", "a.b.spl", true}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    static ReplayHarness* const harness = new ReplayHarness(TfmxLoadAddress, TfmxDataAddress);
    if (size < 2 || size > 0x40000) return 0;
    const Naming& naming = Namings[data[0] % std::size(Namings)];
    const int32_t subtune = data[0] / std::size(Namings) % 8;
    const size_t songLength = (size - 2) * data[1] / 256;
    folder.Clear();
    const std::string song = folder.Write(naming.Song, data + 2, songLength);
    folder.Write(naming.Samples, data + 2 + songLength, size - 2 - songLength);

    EmuMachine& machine = *harness->M;
    const tfmx::PairLoad pair = tfmx::LoadPair(machine, song, tfmx_replay_routine());
    // A song file needs its tag and a whole song table; a shorter one holds no song.
    const bool song_file = tfmx::HasTag({data + 2, songLength}) && songLength >= tfmx::SongTableEnd;
    if (pair.Result != PluginSuccess) {
        if (pair.Result != PluginInitFailed || (song_file && naming.Found)) std::abort();
        return 0;
    }
    if (!song_file || !naming.Found) std::abort();
    const uint32_t stack = machine.RamTop - ReplayStackReserve;
    if ((pair.SampleAddress & 1) != 0 || pair.SampleAddress < TfmxDataAddress + TfmxSampleGap ||
        pair.SampleAddress + pair.SampleLength > stack)
        std::abort();
    if (pair.Songs != tfmx::SongList(tfmx::SlotsFromFile({data + 2, songLength}))) std::abort();
    if (!tfmx::InitSong(machine, pair, subtune)) std::abort();
    return 0;
}
