#include "winplayer/playlist/AddCheck.h"

#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/playlist/PlaylistEntries.h"
#include "winplayer/playlist/PlaylistFile.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"

#include <filesystem>

std::string WhyNotAdded(PlayerEngine& engine, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const std::string cannot = " cannot be added to the playlist: ";
    if (status.type() == fs::file_type::not_found)
        return "The file \"" + path + "\"" + cannot + "it does not exist.";
    if (fs::is_directory(status)) {
        const std::string folder = "The folder \"" + path + "\"" + cannot;
        bool holdsTune = false;
        const bool read = ForEachFolderFile(path, [&](const std::string& file) {
            holdsTune = TuneRefusal(engine, file).empty();
            return !holdsTune;
        });
        if (!read) return folder + "it cannot be read.";
        return holdsTune ? "" : folder + "it holds no tune that a plug-in takes.";
    }
    if (IsPlaylistFile(path)) {
        PlaylistFileContents contents;
        std::string unreadable;
        if (!ReadPlaylistFile(path, false, contents, unreadable)) return unreadable;
        return contents.Entries.empty() ? "The playlist \"" + path + "\"" + cannot + "it holds no entries."
                                        : "";
    }
    const std::string why = TuneRefusal(engine, path);
    return why.empty() ? "" : "The file \"" + path + "\"" + cannot + why + ".";
}

std::vector<std::string> AddablePaths(PlayerEngine& engine, const std::vector<std::string>& paths,
                                      std::vector<std::string>& notAdded) {
    std::vector<std::string> addable;
    for (const std::string& path : paths) {
        std::string why = WhyNotAdded(engine, path);
        if (why.empty())
            addable.push_back(path);
        else
            notAdded.push_back(std::move(why));
    }
    return addable;
}

std::string NotAddedText(const std::vector<std::string>& sentences) {
    std::string text;
    for (size_t i = 0; i < sentences.size() && i < MaxNamed; ++i) {
        if (i > 0) text += '\n';
        text += sentences[i];
    }
    if (sentences.size() > MaxNamed) {
        const size_t more = sentences.size() - MaxNamed;
        text += "\n" + std::to_string(more) +
                (more == 1 ? " more file or folder cannot" : " more files or folders cannot") +
                " be added either.";
    }
    return text;
}

void ShowNotAdded(HWND owner, const std::string& text) {
    MessageBox(owner, Utf8ToAnsi(text), std::string(PlayerTitle) + " - Load error",
               MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}
