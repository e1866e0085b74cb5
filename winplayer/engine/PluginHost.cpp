/*
 * Loads plug-in libraries from a folder into fixed tables and picks a plug-in for a file. A
 * library is accepted only when it exports all six entry points and its PluginInit reports the
 * same major interface version as the host. Each refused library leaves a sentence in Refused.
 * Accepted plug-ins fill Infos and EntryTable row by row, counted by PluginCount. The open-file
 * filter is then built from their extension slots, which FindPluginForFile also searches by
 * extension or name prefix. When nothing is playing, FindPluginForFile may set the shared
 * CurrentPlugin the audio thread renders through.
 */
#include "winplayer/engine/PluginHost.h"

#include "platform/win/KeptFiles.h"
#include "platform/win/SharedField.h"

#include <filesystem>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Compares without regard to letter case.
bool SameText(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// "x.TIV" passes; "x.tiv.bak" does not.
bool HasPluginSuffix(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".tiv") == 0;
}

// The name of the first entry point the library lacks, or null.
const char* MissingEntryPoint(const PluginEntryPoints& entries) {
    // The checks run in a fixed order, so a message names only the first missing entry point.
    if (entries.Init == nullptr) return "PluginInit";
    if (entries.GetTuneInfo == nullptr) return "PluginGetTuneInfo";
    if (entries.InitTune == nullptr) return "PluginInitTune";
    if (entries.FillSoundBuffer == nullptr) return "PluginFillSoundBuffer";
    if (entries.Config == nullptr) return "PluginConfig";
    if (entries.HeaderEdit == nullptr) return "PluginHeaderEdit";
    return nullptr;
}

// Reads at most size characters, so a slot filled to its end without a zero still gives a bounded
// string.
std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

} // namespace

// Example: "/a/mdat.song" gives stem "mdat" and extension "song". With no slash, npos + 1 wraps to
// 0 and the whole path is taken as the name.
bool SplitFileName(const std::string& path, std::string& stem, std::string& extension) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    stem = name.substr(0, dot);
    extension = name.substr(dot + 1);
    return true;
}

// With an error_code, an unreadable folder yields no entries instead of throwing, and the filter
// is still built.
int PluginHost::LoadPlugins(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (entry.is_directory(kind) || !HasPluginSuffix(name)) continue;
        TryLoad(entry.path().string(), name);
    }
    BuildFilter();
    return PluginCount;
}

void PluginHost::TryLoad(const std::string& path, const std::string& name) {
    // Beyond the table size, a library is refused before it is even loaded.
    if (PluginCount == MaxPlugins) {
        Refused.push_back(name + ": not loaded, the player takes at most 16 plug-ins");
        return;
    }
    const HMODULE module = LoadLibrary(path);
    if (module == nullptr) {
        Refused.push_back(name + ": not a loadable library");
        return;
    }
    const PluginEntryPoints entries = ResolvePluginEntryPoints(module);
    if (const char* missing = MissingEntryPoint(entries)) {
        Refused.push_back(name + ": not a plug-in of this player (no " + missing + ")");
        FreeLibrary(module);
        return;
    }
    // The row is zeroed and given its handle before Init, so the plug-in fills a clean record.
    PluginInfo& info = Infos[PluginCount];
    info = PluginInfo{};
    info.ModuleHandle = module;
    entries.Init(&Host, &info);
    // The records' layout belongs to interface version 1.
    if ((info.PluginVersion >> 8) != (HostShellVersion >> 8)) {
        // Example: 0x0203 prints as "2.03". Only the major byte is compared, so minor versions may
        // differ.
        char version[8];
        std::snprintf(version, sizeof version, "%X.%02X", info.PluginVersion >> 8, info.PluginVersion & 0xFF);
        Refused.push_back(name + ": made for another plug-in interface (version " + version + ")");
        // PluginCount is not advanced, so the cleared row is reused by the next library.
        info = PluginInfo{};
        FreeLibrary(module);
        return;
    }
    // The entry points are stored only after the version check passes.
    EntryTable[PluginCount] = entries;
    ++PluginCount;
}

std::vector<std::string> PluginHost::UnloadPlugins() {
    TakeUnsavedFiles(); // reports of libraries that were not ours to unload
    // Rows are filled contiguously from 0, so the first row without a handle ends the loop.
    for (int i = 0; i < MaxPlugins && Infos[i].ModuleHandle != nullptr; ++i) {
        FreeLibrary(Infos[i].ModuleHandle);
        Infos[i] = PluginInfo{};
        EntryTable[i] = PluginEntryPoints{};
    }
    PluginCount = 0;
    // Returns what was reported while the libraries were freed.
    return TakeUnsavedFiles();
}

// The first loop skips empty slots, while the second stops at a plug-in's first empty slot. For
// example, slots "sndh" and "snd" give "*.sndh;*.snd", and with swapping, "sndh.*;snd.*" is
// appended.
std::string PluginHost::MakeFilter(bool swapFilenames) const {
    std::string patterns;
    for (int i = 0; i < PluginCount; ++i) {
        for (const auto& slot : Infos[i].Extensions) {
            const std::string extension = FieldText(slot, sizeof slot);
            if (extension.empty()) continue;
            patterns += (patterns.empty() ? "*." : ";*.") + extension;
        }
    }
    // Swapped names are taken by their prefix, up to a plug-in's first empty slot, as
    // FindPluginForFile takes them.
    for (int i = 0; swapFilenames && i < PluginCount; ++i) {
        for (const auto& slot : Infos[i].Extensions) {
            if (slot[0] == '\0') break;
            if (!patterns.empty()) patterns += ';';
            patterns += FieldText(slot, sizeof slot);
            patterns += ".*";
        }
    }
    using namespace std::string_literals;
    // The s literals keep their embedded zeros, which separate description from pattern. With no
    // plug-ins, the first pattern is empty.
    return "All supported types\0"s + patterns + '\0' + "Tiv playlist files (*.tvl)\0*.tvl\0"s +
           "All files (*.*)\0*.*\0\0"s;
}

// The filter without swapped names is cached; the swapped one is built on each call.
void PluginHost::BuildFilter() {
    Filter = MakeFilter(false);
}

std::string PluginHost::FileFilter(bool swapFilenames) const {
    return swapFilenames ? MakeFilter(true) : Filter;
}

int PluginHost::FindPluginForFile(const std::string& path, const std::string& currentFile,
                                  bool swapFilenames) {
    std::string stem, extension;
    // A name without a dot matches no plug-in.
    if (!SplitFileName(path, stem, extension)) return -1;
    // An Amiga icon ("NAME.info") is never a tune, also where its stem names a type, as the icon
    // of a file or folder called after its format ("SNDH.info") does.
    if (SameText(extension, "info")) return -1;
    for (int i = 0; i < PluginCount; ++i) {
        for (const auto& slot : Infos[i].Extensions) {
            if (slot[0] == '\0') break;
            const std::string listed = FieldText(slot, sizeof slot);
            // With swapping, "mdat.song" is matched by a plug-in that lists "mdat".
            if (!SameText(extension, listed.c_str()) && !(swapFilenames && SameText(stem, listed.c_str())))
                continue;
            // The audio thread renders through CurrentPlugin: it changes only while nothing plays.
            const bool silent = LoadShared(Host.Playing) == 0 && LoadShared(State.OutputIdle) == 1;
            // Path and current file are compared without regard to letter case.
            if (silent && strcasecmp(path.c_str(), currentFile.c_str()) == 0)
                StoreShared(State.CurrentPlugin, i);
            return i;
        }
    }
    return -1;
}
