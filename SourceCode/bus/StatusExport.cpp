/*
 * Builds the player-info dictionary that other programs see for the playing track, and carries out
 * scripting commands by name. makePlayerInfo turns a play state and song record into a key-value
 * map. perform checks each command's arguments and returns a ScriptError numbered 4 on bad input.
 * Otherwise it calls the transport, the player or the convert and playActionShown callbacks.
 */
#include "StatusExport.h"

#include "StoredPlaylists.h"
#include "UserDefaults.h"

#include <algorithm>

namespace tarnolux {

PlayerInfo makePlayerInfo(int playing, const ModFileInfo* song) {
    // Any state other than 1 (0, 2 and so on) gives the stopped form, as does a null song.
    if (playing != 1 || song == nullptr) return {{"Player State", std::string("Stopped")}};
    // "Artist" is always empty here, and the track count is widened to int64_t to fit the variant.
    return {
        {"Player State", std::string("Playing")},
        {"Artist", std::string()},
        {"Album", song->Playlist},
        {"Filename", song->Filename},
        {"Name", song->Trackname},
        {"Tracker", song->ModType},
        {"Location", song->Fullpath},
        {"Track Count", int64_t(song->TrackCount)},
        {"Total Time", song->TotalTime},
    };
}

std::optional<ScriptError> TRNControlScriptCommand::perform(const std::string& name,
                                                            const ScriptArguments& arguments) {
    constexpr int scriptErrorNumber = 4;
    if (name == "play") {
        // A song that plays goes on; a paused one resumes.
        if (!player.isactivemodFile())
            transport.play();
        else if (player.ispausedmodFile())
            transport.pause();
    } else if (name == "stop") {
        transport.stop();
    } else if (name == "pause") {
        transport.pause();
    } else if (name == "next") {
        transport.next();
    } else if (name == "prev") {
        transport.prev();
    } else if (name == "switch") {
        if (!arguments.playlist || arguments.playlist->empty())
            return ScriptError{scriptErrorNumber, "Need a playlist name"};
        // Switching to a name that is no playlist would show an empty list under that name and
        // tell the script all went well.
        const std::string& wanted = *arguments.playlist;
        // Fixed playlists come first, then the stored ones; without defaults, only fixed names
        // pass.
        std::vector<std::string> known = FixedPlaylistNames;
        if (player.defaults) {
            const std::vector<std::string> stored = storedPlaylistNames(*player.defaults);
            known.insert(known.end(), stored.begin(), stored.end());
        }
        if (std::find(known.begin(), known.end(), wanted) == known.end())
            return ScriptError{scriptErrorNumber, "There is no playlist named \"" + wanted + "\""};
        player.switchToPlaylistWithName(wanted);
    } else if (name == "playmode") {
        if (!arguments.mode) return ScriptError{scriptErrorNumber, "Need a playmode index"};
        if (*arguments.mode < 1 || *arguments.mode > 4)
            return ScriptError{scriptErrorNumber, "playmode not supported"};
        // Script modes 1-4 become play actions 0-3; mode 3, for example, gives 2.
        transport.playaction = int(*arguments.mode - 1);
        transport.setPlayAction(transport.playaction);
        if (playActionShown) playActionShown();
    } else if (name == "convertAllTracks" || name == "convertCurrentTrack") {
        // With no convert callback, the command succeeds without doing anything.
        if (!convert) return std::nullopt;
        // A returned reason becomes the script's error message under the same number.
        if (auto refused = convert(name == "convertAllTracks"))
            return ScriptError{scriptErrorNumber, *refused};
    }
    // Unknown command names also end here, without an error.
    return std::nullopt;
}

} // namespace tarnolux
