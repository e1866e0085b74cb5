/*
 * Maps interface keys to English texts, fills a value into a "%@" holder, and gives the version
 * strings. localizedString looks a key up in one table built on the first call, and
 * localizedFormat fills its result.
 */
#include "Localizable.h"

#include <map>

namespace tarnolux {

// Keys are matched exactly, case included, so "Ok" and "ok" are separate entries that happen to
// share their text.
std::string localizedString(const std::string& key) {
    // The function-local static is built once, on the first call; C++ makes that first
    // construction thread-safe, and later calls only search it. localizedFormat fills only "%@",
    // so a text carrying "%s", such as "getitnow", reaches it unchanged and gets the value added
    // after a space.
    static const std::map<std::string, std::string> texts = {
        {"unsupportedURLHead", "Unsupported Address"},
        {"unsupportedURLText", "Only web addresses starting with http:// or https:// can be downloaded."},
        {"downloadFailedHead", "Download Failed"},
        {"downloadFailedText", "The file could not be downloaded."},
        {"downloadfile", "Downloading file"},
        {"openurl", "Open Address"},
        {"Ok", "OK"},
        {"copyImportFile", "Copying into the music folder:"},
        {"SelectMusicFolder", "Select the Music Folder"},
        {"movetrackstitle", "Move Your Music?"},
        {"movetrackstext", "Every file of your library and playlists will be moved into the new music "
                           "folder. A file of the same name already there is never replaced."},
        {"movetracksabort", "Don't Use a Music Folder"},
        {"movetracksok", "Move Files"},
        {"moveImportFile", "Moving into the music folder:"},
        {"moveImportFileFinished", "All files are in the music folder."},
        {"notfoundmusicfolderhead", "Music Folder Not Found"},
        {"notfoundmusicfoldertext", "The music folder %@ is missing. Choose where your music is now?"},
        {"notfoundmusicfolderbutton1", "Choose Folder..."},
        {"notfoundmusicfolderbutton2", "Keep"},
        {"convertOldPrefsText", "Updating the playlists of an older version..."},
        {"convertOldPrefsFailed", "The playlists of the older version were left as they are: their backup "
                                  "%@ could not be written."},
        {"AddFileToMainList", "Adding to the library:"},
        {"ReloadSongInformationsFrom", "Reading song information from"},
        {"notAvailable", "n/a"},
        {"infoLabelIns", "Instruments:"},
        {"infoLabelSmp", "Samples:"},
        {"RunningTime", "running time"},
        {"Minutes", "minutes"},
        {"Hours", "hours"},
        {"Days", "days"},
        {"tracks", "tracks"},
        {"PlaylistTooltip",
         "Double-click a track to play it; drop files, folders or addresses here to add them"},
        {"Today", "Today"},
        {"Tomorrow", "Tomorrow"},
        {"Yesterday", "Yesterday"},
        {"searchin", "Search in the playlist"},
        {"deletetracks", "Delete Tracks"},
        {"wanttodeletefrommusiclib", "Remove the selected tracks from the library? Their files in the music "
                                     "folder are moved to the Trash."},
        {"wanttodelete", "Remove the selected tracks from the library?"},
        {"keepTracks", "Keep Tracks"},
        {"removetracks", "Remove Tracks"},
        {"CheckNonModuleSong", "Checking %@"},
        {"removeNonModuleSong", "Removing %@: not a module"},
        {"saving", "Save Playlist"},
        {"cancel", "Cancel"},
        {"nothingtosave", "The playlist is empty: there is nothing to save."},
        {"error", "The file could not be opened or written."},
        {"selectfile", "Select files"},
        {"selectdir", "Select a folder"},
        {"selectdubdir", "Select a folder (with subfolders)"},
        {"loading", "Open Playlist"},
        {"Save", "Save"},
        {"SaveAsM3U", "Save the playlist as an M3U file"},
        {"Filename", "Filename"},
        {"Trackname", "Track Name"},
        {"Path", "Path"},
        {"Counter", "Play Count"},
        {"Added", "Added"},
        {"LastPlayed", "Last Played"},
        {"Kind", "Kind"},
        {"Size", "Size (KB)"},
        {"Time", "Time (s)"},
        {"SaveAsASCII", "Export the playlist as a text table"},
        {"SaveAsZIP", "Export the playlist's modules as a zip file"},
        {"SaveAsHTML", "Export the playlist as a web page"},
        {"exporting", "Exporting Playlist"},
        {"exportingaszip", "Exporting Playlist as Zip"},
        {"exportfileaszipok", "Zip file written:"},
        {"exportfileasziperror", "Zip file could not be written completely:"},
        {"errorHTMLexport1", "The template could not be read or the page could not be written."},
        {"errorHTMLexport2", "The page has been written."},
        {"errorHTMLexport3", "Copying %@"},
        {"errorHTMLexport4", "Zipping %@"},
        {"errorHTMLexport5", "The page has been written, but these module files could not be copied: %@"},
        {"SidebarTooltip", "Click a playlist to show it. Drop tracks or files on a playlist to add them, "
                           "folders between the names to make playlists of them; drag a name to move it."},
        {"addplaylist", "Add Playlist"},
        {"renameplaylist", "Rename Playlist"},
        {"entername", "Enter the name of the new playlist:"},
        {"newname", "New name:"},
        {"add", "Add"},
        {"rename", "Rename"},
        {"confplaylist", "Smart Playlist Settings"},
        {"deleteplaylist", "Delete Playlist"},
        {"ConvertTracks", "Convert Tracks"},
        {"convertInternal", "Internal (WAV)"},
        {"convertInternalText", "Writes 44100 Hz 16-bit stereo WAV files through the module players."},
        {"timidityProgram", "Program"},
        {"timidityOptions", "Options"},
        {"convertOutput", "Save to"},
        {"choose", "Choose..."},
        {"Start", "Start"},
        {"Stop", "Stop"},
        {"conversionRunning", "A conversion is already running"},
        {"nothingToConvert", "No tracks selected"},
        {"timidityMissing", "timidity is not available"},
        {"stoppingConversion", "Stopping after the current track ..."},
        {"finishedconverting", "Finished converting"},
        {"SelectSavePlace", "Select where to save the files"},
        {"convertFileToXM", "Writing %@ as XM"},
        {"replaceFileHead", "Replace File"},
        {"replaceFileText", "This file exists already. Replace it?"},
        {"keepFile", "Keep"},
        {"replaceFile", "Replace"},
        {"xmFailedHead", "Some files could not be written as XM"},
        // Tray menu, update check and links.
        {"nowplaying", "Now Playing:"},
        {"play", "Play"},
        {"pause", "Pause"},
        {"nexttrack", "Next Track"},
        {"prevtrack", "Previous Track"},
        {"dockplaylisttitle", "Playlists"},
        {"repeatnone", "Play Once"},
        {"repeatone", "Repeat Track"},
        {"repeatall", "Repeat Playlist"},
        {"shuffleplay", "Shuffle"},
        {"isnotuptodate", "A newer version of Tarnolux is available"},
        {"getitnow", "Tarnolux %s can be downloaded from the web site. Go there now?"},
        {"gotourl", "Go to Web Site"},
        {"isuptodate", "Tarnolux is up to date"},
        {"ok", "OK"},
        {"already", "You have the newest version."},
        {"updatecheckfailed", "Could not check for a newer version"},
        {"noupdateaddress", "No address is set for the version file, so the check cannot be made."},
        {"noupdatefile", "The version file could not be read: %@"},
        {"nolinkaddress", "No address is set for this link."},
        {"badlinkaddress",
         "This address cannot be opened: only well-formed http, https and mailto addresses are."},
        {"refreshmetadata", "Search Metadata"},
        {"noDesktopIndex", "The desktop search on this system cannot read module metadata; "
                           "the indexer tarnolux-mdimport prints it for any file instead."},
    };
    // std::map lookup by exact key.
    const auto found = texts.find(key);
    // An unknown key comes back as itself, so localizedString("missing") gives "missing" and a
    // missing text shows its key rather than nothing.
    return found != texts.end() ? found->second : key;
}

// localizedFormat("CheckNonModuleSong", "a.mod") gives "Checking a.mod";
// localizedFormat("AddFileToMainList", "a.mod") has no holder and gives "Adding to the library:
// a.mod".
std::string localizedFormat(const std::string& key, const std::string& value) {
    std::string text = localizedString(key);
    // Only the first "%@" is replaced; any later one stays in the text.
    const size_t holder = text.find("%@");
    // An unknown key also goes through the appending branch, so key "x" with "a.mod" gives "x
    // a.mod".
    return holder == std::string::npos ? text + " " + value : text.replace(holder, 2, value);
}

// Fixed version text, not read from any bundle.
std::string bundleVersion() {
    return "1.0";
}

// Gives "- Tarnolux 1.0 -" with the version above.
std::string versionStatusText() {
    return "- Tarnolux " + bundleVersion() + " -";
}

} // namespace tarnolux
