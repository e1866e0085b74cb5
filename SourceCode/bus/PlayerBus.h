#pragma once

// The player on the session bus: MPRIS2 (org.mpris.MediaPlayer2 and its Player interface) for
// transport, status and track metadata, and org.tarnolux.Tarnolux for the commands MPRIS lacks
// (switching playlists, play modes, conversion) and the playing track's and playlist's names.
// Each export of the player's state becomes MPRIS property changes and a PlayerInfo signal.
// Main thread only.

#include "StatusExport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace tarnolux {

class PlayerBus : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* ServiceName = "org.mpris.MediaPlayer2.tarnolux";
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* ControlInterface = "org.tarnolux.Tarnolux";
    static constexpr const char* ScriptErrorName = "org.tarnolux.Tarnolux.ScriptError";

    PlayerBus(Transport& transport, modplayer& player, TRNControlScriptCommand& commands,
              QDBusConnection connection = QDBusConnection::sessionBus());
    ~PlayerBus() override;

    // Takes the service name and puts the object on the bus; false when either is refused (another
    // instance holds the name, or there is no session bus).
    bool registerOnBus();

    // A track started (1, with the song) or playback stopped (0).
    void exportstatus(int playing, const ModFileInfo* song);
    // The playing track's information grew (its length was found after its start): told again,
    // as the same track.
    void songChanged(const ModFileInfo& song);
    // Sends the changes of the Player interface's properties since the last call: a pause, a
    // play action changed in the window, the volume.
    void refresh();

    // Runs a scripting command from the bus; the call is answered with its error, if any.
    void runCommand(const std::string& name, const QDBusMessage& call, const ScriptArguments& arguments = {});

    // What the Player interface shows now.
    QString playbackStatus() const;
    QString loopStatus() const;
    bool shuffle() const;
    QVariantMap metadata() const;
    double volume() const;
    qlonglong position() const;
    void setLoopStatus(const QString& status);
    void setShuffle(bool on);
    void setVolume(double volume);
    QString trackName() const;
    QString playlistName() const;

    // OpenUri: a local file:// address is opened as the files the desktop opens are; any other
    // address, and a file that is not taken, is answered with an error.
    void openUri(const QString& uri, const QDBusMessage& call);
    // The schemes OpenUri takes: none until there is a way to open files.
    QStringList uriSchemes() const;
    // Opens a local file as the desktop's files are opened: empty when it was taken, else why not.
    std::function<std::string(const std::string& path)> openFile;

    // The window: brought to the front, or closed.
    std::function<void()> raise;
    std::function<void()> quit;
    // After a command from the bus changed the transport: the window shows it.
    std::function<void()> transportChanged;

  signals:
    void playerInfo(const QVariantMap& info);

  private:
    void sendChanges(const char* interface, const QVariantMap& changed);
    QVariantMap playerProperties() const;

    Transport& transport;
    modplayer& player;
    TRNControlScriptCommand& commands;
    QDBusConnection connection;
    PlayerInfo info;
    // Grows with every track started: the MPRIS track id.
    qlonglong trackNumber = 0;
    QVariantMap lastSent;
    bool registered = false;
};

} // namespace tarnolux
