#include "winplayer/playlist/AddCheck.h"

#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/playlist/PlaylistFile.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"
#include "plugins/tfmx/TfmxNames.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

const std::string Cannot = " cannot be added to the playlist: ";

// Whether the folder holds folders of its own.
bool HoldsFolders(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (it->is_directory(kindError)) return true;
    }
    return false;
}

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The row of the plug-in that takes the file by its type (and can read tunes), or -1.
int TakingPlugin(PlayerEngine& engine, const std::string& path) {
    PluginHost& host = engine.Plugins();
    const int row = host.FindPluginForFile(path, engine.CurrentFile, engine.Settings.SupportSwapFilenames);
    return row >= 0 && host.Entries(row).GetTuneInfo ? row : -1;
}

std::string FileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The names of the sample files of the songs that give entries, with the row of their plug-in,
// for the plug-in that plays songs with a sample file beside them (the one that takes the "mdat"
// type): the sample file is found as that plug-in finds it.
std::set<std::pair<int, std::string>> SamplesOfAddedSongs(PlayerEngine& engine,
                                                          const std::vector<std::string>& added) {
    std::set<std::pair<int, std::string>> samples;
    for (const std::string& song : added) {
        const int row = TakingPlugin(engine, song);
        if (row < 0 || !PlaysSongsWithSampleFiles(engine.Plugins().Info(row))) continue;
        if (const auto sample = tfmx::FindSampleFile(song)) samples.emplace(row, FileName(*sample));
    }
    return samples;
}

// For a TFMX sample file ("smpl." + a name) whose song file ("mdat." + the same name) is not
// among the names beside it, while a plug-in takes such song files: why it gives no entry.
// Empty for every other file.
std::string MissingSongOfSample(PlayerEngine& engine, const std::string& file,
                                const std::vector<std::string>& names) {
    const std::string name = FileName(file);
    if (name.size() <= 5 || strncasecmp(name.c_str(), "smpl.", 5) != 0) return "";
    const std::string song = "mdat." + name.substr(5);
    if (std::any_of(names.begin(), names.end(),
                    [&](const std::string& other) { return SameText(other, song); }))
        return "";
    const int row = TakingPlugin(engine, file.substr(0, file.size() - name.size()) + song);
    if (row < 0 || !PlaysSongsWithSampleFiles(engine.Plugins().Info(row))) return "";
    return "it is the sample file of a TFMX song, and its song file \"" + song + "\" is not beside it";
}

} // namespace

std::string WhyNotAdded(PlayerEngine& engine, const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return "The file \"" + path + "\"" + Cannot + "it does not exist.";
    if (fs::is_directory(status)) {
        const std::string folder = "The folder \"" + path + "\"" + Cannot;
        bool holdsTune = false;
        const bool read = ForEachFolderFile(path, [&](const std::string& file) {
            holdsTune = TuneRefusal(engine, file).empty();
            return !holdsTune;
        });
        if (!read) return folder + "it cannot be read.";
        if (holdsTune) return "";
        // Tunes sorted into folders of their own are the rule in a collection.
        return folder + "it holds no tune that a plug-in takes" +
               (HoldsFolders(path)
                    ? "; tunes in its sub-folders are not added (a folder is read one level deep)."
                    : ".");
    }
    if (IsPlaylistFile(path)) {
        PlaylistFileContents contents;
        std::string unreadable;
        if (!ReadPlaylistFile(path, false, contents, unreadable)) return unreadable;
        return contents.Entries.empty() ? "The playlist \"" + path + "\"" + Cannot + "it holds no entries."
                                        : "";
    }
    const std::string why = TuneRefusal(engine, path);
    return why.empty() ? "" : "The file \"" + path + "\"" + Cannot + why + ".";
}

void NotAddedList::Add(std::string sentence) {
    if (Named.size() < MaxNamed)
        Named.push_back(std::move(sentence));
    else
        ++Unnamed;
}

void NotAddedList::AddFolderFiles(const std::vector<std::string>& leftOut,
                                  const std::vector<std::string>& added) {
    std::vector<std::string> names; // of the folder's files
    for (const std::string& file : leftOut) names.push_back(FileName(file));
    for (const std::string& file : added) names.push_back(FileName(file));
    std::optional<std::set<std::pair<int, std::string>>> samples; // worked out once needed
    for (const std::string& file : leftOut) {
        const int row = TakingPlugin(Engine, file);
        std::string why;
        if (row < 0) {
            why = MissingSongOfSample(Engine, file, names);
            if (why.empty()) continue;
        } else {
            if (!samples) samples = SamplesOfAddedSongs(Engine, added);
            if (samples->contains({row, FileName(file)})) continue;
        }
        if (Named.size() >= MaxNamed) {
            ++Unnamed;
            continue;
        }
        if (why.empty()) why = TuneRefusal(Engine, file);
        Named.push_back("The file \"" + file + "\"" + Cannot + (why.empty() ? "it holds no tune" : why) +
                        ".");
    }
}

std::string NotAddedList::Text() const {
    std::string text;
    for (const std::string& line : Notices) text += (text.empty() ? "" : "\n") + line;
    for (const std::string& sentence : Named) text += (text.empty() ? "" : "\n") + sentence;
    if (Unnamed > 0)
        text += "\n" + std::to_string(Unnamed) +
                (Unnamed == 1 ? " more file or folder cannot" : " more files or folders cannot") +
                " be added either.";
    return text;
}

std::vector<std::string> AddablePaths(PlayerEngine& engine, const std::vector<std::string>& paths,
                                      NotAddedList& notAdded) {
    std::vector<std::string> addable;
    for (const std::string& path : paths) {
        std::string why = WhyNotAdded(engine, path);
        if (why.empty()) {
            addable.push_back(path);
            continue;
        }
        notAdded.Add(std::move(why));
        std::error_code error;
        if (!fs::is_directory(path, error)) continue;
        // None of its files gives an entry.
        std::vector<std::string> files;
        ForEachFolderFile(path, [&](const std::string& file) {
            files.push_back(file);
            return true;
        });
        notAdded.AddFolderFiles(files, {});
    }
    return addable;
}

int AddNamedPaths(PlaylistEntries& list, const std::vector<std::string>& paths, int index,
                  const EntryOptions& options, NotAddedList& notAdded) {
    // What the list tells of the operation (once, as it ends) goes into the add's one box.
    std::function<void(const std::string&)> told = [&](const std::string& notice) { notAdded.Tell(notice); };
    std::swap(list.ReportLeftOut, told);
    {
        PlaylistEntries::Adding operation(list);
        for (const std::string& path : paths) {
            std::error_code error;
            // Once the list is full (-1), the further paths are only counted for the user.
            if (!fs::is_directory(path, error)) {
                index = list.AddFile(path, index, options);
                continue;
            }
            std::vector<std::string> leftOut;
            index = list.AddFolder(path, index, options, &leftOut);
            if (leftOut.empty()) continue;
            const std::set<std::string> left(leftOut.begin(), leftOut.end());
            std::vector<std::string> added;
            ForEachFolderFile(path, [&](const std::string& file) {
                if (!left.contains(file)) added.push_back(file);
                return true;
            });
            notAdded.AddFolderFiles(leftOut, added);
        }
    }
    std::swap(list.ReportLeftOut, told);
    return index;
}

void ShowNotAdded(HWND owner, const std::string& text) {
    MessageBox(owner, Utf8ToAnsi(text), std::string(PlayerTitle) + " - Load error",
               MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}
