#pragma once

// What the player tells other programs about the playing track, and the scripting commands it
// takes. Both are free of widgets and of the bus: PlayerBus puts them on D-Bus.

#include "Transport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace tarnolux {

// The player-info dictionary: text or number values by key.
using PlayerInfoValue = std::variant<std::string, int64_t>;
using PlayerInfo = std::map<std::string, PlayerInfoValue>;

// playing 1: "Player State" "Playing" and the eight keys of the song; otherwise only
// "Player State" "Stopped". A playing state without a song is exported as stopped.
PlayerInfo makePlayerInfo(int playing, const ModFileInfo* song);

struct ScriptArguments {
    std::optional<std::string> playlist; // "Playlist"
    std::optional<int64_t> mode;         // "Mode", 1-4
};

struct ScriptError {
    int number = 0;
    std::string message;
    bool operator==(const ScriptError&) const = default;
};

// The scripting commands: "play", "stop", "pause", "next", "prev", "switch", "playmode",
// "convertAllTracks", "convertCurrentTrack". Holds no state of its own.
class TRNControlScriptCommand {
  public:
    TRNControlScriptCommand(Transport& transport, modplayer& player) : transport(transport), player(player) {}

    // Runs a command; the error the script sees, if any. Unknown names do nothing.
    std::optional<ScriptError> perform(const std::string& name, const ScriptArguments& arguments = {});

    // Starts converting the whole shown list (true) or the selection (false); why nothing was
    // started, if so.
    std::function<std::optional<std::string>(bool allTracks)> convert;
    // After the play action changed: the window shows it.
    std::function<void()> playActionShown;

  private:
    Transport& transport;
    modplayer& player;
};

} // namespace tarnolux
