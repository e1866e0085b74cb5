#include "winplayer/playlist/AddCheck.h"

#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/playlist/PlaylistFile.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"

#include <filesystem>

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

void NotAddedList::AddFolderFile(const std::string& path) {
    if (Named.size() < MaxNamed) {
        const std::string why = TuneRefusal(Engine, path);
        Named.push_back("The file \"" + path + "\"" + Cannot + (why.empty() ? "it holds no tune" : why) +
                        ".");
    } else {
        ++Unnamed;
    }
}

std::string NotAddedList::Text() const {
    std::string text;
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
        if (fs::is_directory(path, error))
            ForEachFolderFile(path, [&](const std::string& file) {
                notAdded.AddFolderFile(file);
                return true;
            });
    }
    return addable;
}

int AddNamedPaths(PlaylistEntries& list, const std::vector<std::string>& paths, int index,
                  const EntryOptions& options, NotAddedList& notAdded) {
    PlaylistEntries::Adding operation(list);
    std::vector<std::string> leftOut;
    for (const std::string& path : paths) {
        std::error_code error;
        // Once the list is full (-1), the further paths are only counted for the user.
        if (fs::is_directory(path, error)) {
            index = list.AddFolder(path, index, options, &leftOut);
            for (const std::string& file : leftOut) notAdded.AddFolderFile(file);
            leftOut.clear();
        } else {
            index = list.AddFile(path, index, options);
        }
    }
    return index;
}

void ShowNotAdded(HWND owner, const std::string& text) {
    MessageBox(owner, Utf8ToAnsi(text), std::string(PlayerTitle) + " - Load error",
               MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}
