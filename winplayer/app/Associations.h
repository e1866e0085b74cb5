// The file associations of the player on the desktop. Files of a tune format are known by a MIME
// type of our own (package tiv.xml under $XDG_DATA_HOME/mime/packages, with the format's globs and
// magic), opened through the desktop entry TIV_AudioFile (playlists: TIV_PlaylistFile) under
// $XDG_DATA_HOME/applications, and made ours by the defaults in $XDG_CONFIG_HOME/mimeapps.list.
// Start-up points entries that exist at the program as it runs now; only the setup dialog creates
// or removes them, and it removes nothing another program wrote.
#pragma once

#include <string>
#include <vector>

constexpr const char* AudioFileId = "TIV_AudioFile.desktop";
constexpr const char* PlaylistFileId = "TIV_PlaylistFile.desktop";
constexpr const char* PlaylistMimeType = "application/x-tiv-playlist";
constexpr const char* PlaylistExtension = "tvl";

// Where the associations live and which program they start.
struct AssociationPlaces {
    std::string Program;
    std::string DataHome;
    std::string ConfigHome;
};

// The Exec value that runs the program on the opened file, quoted as desktop entries require
// (only when the path holds a character the format reserves).
std::string DesktopExecValue(const std::string& program);

// Rewrites Exec and TryExec of the existing entries; entries that are missing or cannot be
// written are left alone. Our MIME package, when there is one, is brought to how this player
// writes it (the same types and extensions), and the database rebuilt when that changed it.
void RefreshAssociations(const std::string& program, const std::string& dataHome);
void RefreshPackage(const std::string& dataHome);

// $XDG_DATA_HOME, else ~/.local/share.
std::string DataHome();
// $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigHome();

// The MIME type under which the desktop knows files of a tune extension (lower case, no dot).
std::string TuneMimeType(const std::string& extension);

// Whether each extension is the player's now: its glob is in our package and the player's entry
// is the default of its type. Same order as the extensions.
std::vector<bool> DetectTuneAssociations(const AssociationPlaces& places,
                                         const std::vector<std::string>& extensions);
bool DetectPlaylistAssociation(const AssociationPlaces& places);

// One extension of the file-types list: associated when the list was read, and wanted now.
struct AssociationChoice {
    std::string Extension;
    bool Was = false;
    bool Now = false;
};

// Makes the desktop follow the choices: only choices whose state changed add or remove the
// player as their type's default; the package and the entries describe every wanted type. Runs
// update-mime-database and update-desktop-database when present. True when an association was
// added or removed.
bool ApplyAssociations(const AssociationPlaces& places, const std::vector<AssociationChoice>& tunes,
                       const AssociationChoice& playlist);
