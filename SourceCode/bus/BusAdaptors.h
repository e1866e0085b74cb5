/*
 * Property reads and method calls arriving on the bus land in these adaptors. They answer from
 * PlayerBus's getters or pass a command name, plus the incoming message, to runCommand, so a
 * failing command is answered as an error on that same call. Fixed capabilities (rate 1.0, no
 * seeking, no track list, no MIME types) are answered here without touching the player. Each
 * adaptor takes the PlayerBus as its QObject parent, which owns it, and registerObject with
 * ExportAdaptors puts all three on the one object path.
 */
#pragma once

// The three interfaces PlayerBus puts on its object; each forwards to the bus object.

#include "PlayerBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>

namespace tarnolux {

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
  public:
    explicit MprisRootAdaptor(PlayerBus* bus) : QDBusAbstractAdaptor(bus), bus(bus) {}
    // CanQuit and CanRaise follow whether the window's callback is set, so a client is only
    // offered what Raise and Quit would actually do.
    bool canQuit() const { return bool(bus->quit); }
    bool canRaise() const { return bool(bus->raise); }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tarnolux"); }
    QString desktopEntry() const { return QStringLiteral("tarnolux"); }
    // Empty until PlayerBus::openFile is set, matching when OpenUri can succeed.
    QStringList supportedUriSchemes() const { return bus->uriSchemes(); }
    QStringList supportedMimeTypes() const { return {}; }
  public slots:
    void Raise() {
        if (bus->raise) bus->raise();
    }
    void Quit() {
        if (bus->quit) bus->quit();
    }

  private:
    PlayerBus* bus;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
  public:
    explicit MprisPlayerAdaptor(PlayerBus* bus) : QDBusAbstractAdaptor(bus), bus(bus) {}
    QString playbackStatus() const { return bus->playbackStatus(); }
    QString loopStatus() const { return bus->loopStatus(); }
    void setLoopStatus(const QString& status) { bus->setLoopStatus(status); }
    bool shuffle() const { return bus->shuffle(); }
    void setShuffle(bool on) { bus->setShuffle(on); }
    QVariantMap metadata() const { return bus->metadata(); }
    double volume() const { return bus->volume(); }
    void setVolume(double volume) { bus->setVolume(volume); }
    qlonglong position() const { return bus->position(); }
    // The rate is fixed at 1.0; MinimumRate and MaximumRate read this same getter, so clients see
    // no range to change, and setRate ignores its value.
    double rate() const { return 1.0; }
    void setRate(double) {}
    bool yes() const { return true; }
    bool no() const { return false; }
  public slots:
    void Play(const QDBusMessage& call) { bus->runCommand("play", call); }
    // The pause command runs only while the status is Playing; when Paused or Stopped the call
    // does nothing and gets the default empty reply.
    void Pause(const QDBusMessage& call) {
        if (bus->playbackStatus() == QLatin1String("Playing")) bus->runCommand("pause", call);
    }
    void PlayPause(const QDBusMessage& call) {
        // Stopped maps to play; both Playing and Paused map to the pause command.
        bus->runCommand(bus->playbackStatus() == QLatin1String("Stopped") ? "play" : "pause", call);
    }
    void Stop(const QDBusMessage& call) { bus->runCommand("stop", call); }
    void Next(const QDBusMessage& call) { bus->runCommand("next", call); }
    // The MPRIS name Previous maps to the scripting command named prev.
    void Previous(const QDBusMessage& call) { bus->runCommand("prev", call); }
    // The back ends cannot seek by time: CanSeek is false and these do nothing.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    // The message is passed on so that a refused address or a file that cannot open is answered as
    // an error on this call.
    void OpenUri(const QString& uri, const QDBusMessage& call) { bus->openUri(uri, call); }

  signals:
    void Seeked(qlonglong position);

  private:
    PlayerBus* bus;
};

class ControlAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tarnolux.Tarnolux")
    Q_PROPERTY(QString TrackName READ trackName)
    Q_PROPERTY(QString PlaylistName READ playlistName)
  public:
    explicit ControlAdaptor(PlayerBus* bus) : QDBusAbstractAdaptor(bus), bus(bus) {
        // Relays each PlayerBus::playerInfo emission as this interface's PlayerInfo signal,
        // carrying the same map.
        connect(bus, &PlayerBus::playerInfo, this, &ControlAdaptor::PlayerInfo);
    }
    QString trackName() const { return bus->trackName(); }
    QString playlistName() const { return bus->playlistName(); }
  public slots:
    // With a name, the playlist goes in the first slot of the script arguments; the overload
    // without one passes empty arguments and leaves the choice to the command.
    void Switch(const QString& playlist, const QDBusMessage& call) {
        bus->runCommand("switch", call, {playlist.toStdString(), std::nullopt});
    }
    void Switch(const QDBusMessage& call) { bus->runCommand("switch", call); }
    // The mode goes in the second argument slot, which is the same slot PlayerBus::setLoopStatus
    // fills with a play action plus one.
    void Playmode(int mode, const QDBusMessage& call) {
        bus->runCommand("playmode", call, {std::nullopt, mode});
    }
    void Playmode(const QDBusMessage& call) { bus->runCommand("playmode", call); }
    void ConvertAllTracks(const QDBusMessage& call) { bus->runCommand("convertAllTracks", call); }
    void ConvertCurrentTrack(const QDBusMessage& call) { bus->runCommand("convertCurrentTrack", call); }

  signals:
    // The player-info dictionary of each export.
    void PlayerInfo(const QVariantMap& info);

  private:
    PlayerBus* bus;
};

} // namespace tarnolux
