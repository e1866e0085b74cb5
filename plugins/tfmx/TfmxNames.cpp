/*
 * Works out which sample file goes with a TFMX song file, and which song file goes with a sample
 * file, from names and folder listings alone. Split cuts a path at its last '/' and at the last
 * '.' of the name. SampleNames turns those parts into candidate names, and FindSampleFile probes
 * them beside the song. FindSongFile searches the other way, keeping a tagged file only when its
 * own sample lookup returns the given sample.
 */
#include "plugins/tfmx/TfmxNames.h"

#include "platform/files/RegularFile.h"

#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace tfmx {

namespace {

bool EqualNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

struct SplitName {
    std::string Folder; // with its trailing '/', or empty
    std::string Name;
    std::string Before, After; // around the last '.'
    bool HasDot = false;
};

// Example: "music/mdat.title" gives Folder "music/", Name "mdat.title", Before "mdat" and After
// "title". With no '/', Folder is empty, so joined paths stay relative; dots in folder names are
// never split on.
SplitName Split(const std::string& path) {
    SplitName split;
    const size_t slash = path.rfind('/');
    split.Folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    split.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = split.Name.rfind('.');
    split.HasDot = dot != std::string::npos;
    if (split.HasDot) {
        split.Before = split.Name.substr(0, dot);
        split.After = split.Name.substr(dot + 1);
    }
    return split;
}

// "mdat.x" in any case yields only "smpl.x". "song.tfx" yields "song.smpl", "song.smp", "song.spl"
// and "song.sam", then "smpl.tfx", "smp.tfx", "spl.tfx" and "sam.tfx".
std::vector<std::string> SampleNames(const SplitName& song) {
    if (EqualNoCase(song.Before, "mdat")) return {"smpl." + song.After};
    std::vector<std::string> names;
    for (const char* suffix : {".smpl", ".smp", ".spl", ".sam"}) names.push_back(song.Before + suffix);
    for (const char* prefix : {"smpl.", "smp.", "spl.", "sam."}) names.push_back(prefix + song.After);
    return names;
}

} // namespace

bool HasTag(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && strncasecmp(reinterpret_cast<const char*>(bytes.data()), "TFMX", 4) == 0;
}

std::vector<std::string> SampleFileNames(const std::string& songPath) {
    const SplitName song = Split(songPath);
    return song.HasDot ? SampleNames(song) : std::vector<std::string>();
}

std::optional<std::string> FindSampleFile(const std::string& songPath) {
    const SplitName song = Split(songPath);
    std::optional<std::vector<std::string>> folder;
    for (const std::string& name : SampleFileNames(songPath)) {
        if (IsRegularFile(song.Folder + name)) return song.Folder + name;
        // The folder is listed at most once, and only after the first exact probe misses. Each
        // name gets both its exact and its case-blind try before the next name is tried.
        if (!folder) folder = RegularFilesIn(song.Folder);
        for (const std::string& file : *folder)
            if (EqualNoCase(file, name.c_str())) return song.Folder + file;
    }
    return std::nullopt;
}

std::optional<std::string> FindSongFile(const std::string& samplePath) {
    const SplitName sample = Split(samplePath);
    if (!sample.HasDot) return std::nullopt;
    for (const std::string& name : RegularFilesIn(sample.Folder)) {
        const SplitName song = Split(sample.Folder + name);
        // A song "x.y" has its samples in "x.<suffix>" or "<prefix>.y".
        if (name == sample.Name || !song.HasDot) continue;
        if (!EqualNoCase(song.Before, sample.Before.c_str()) &&
            !EqualNoCase(song.After, sample.After.c_str()))
            continue;
        const RegularFile file(sample.Folder + name);
        uint8_t tag[4] = {};
        // Files that cannot be opened, or hold fewer than four bytes, are skipped; only a file
        // with the tag can be a song.
        if (!file || file.ReadAt(tag, 4, 0) != 4 || !HasTag(tag)) continue;
        const auto found = FindSampleFile(sample.Folder + name);
        // The Name comparison is exact, so a candidate counts only if its lookup lands on this
        // very sample file.
        if (found && Split(*found).Name == sample.Name) return sample.Folder + name;
    }
    return std::nullopt;
}

} // namespace tfmx
