/*
 * Keeps the last exported PlayerInfo in info and answers MPRIS reads from it together with the
 * live player and transport. Every change point (exportstatus, songChanged, runCommand and the
 * setters) ends in refresh. refresh compares playerProperties with lastSent and signals only the
 * keys that differ, so an unchanged state sends nothing. Bus commands go through the scripting
 * command object, and their errors are answered on the caller's message as a delayed reply. Until
 * registerOnBus succeeds, sendChanges drops every signal, but lastSent still advances.
 */
#include "PlayerBus.h"

#include "BusAdaptors.h"
#include "FileUrls.h"
#include "PathText.h"

#include <QDBusObjectPath>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tarnolux {

namespace {

const char* const PlayerInterface = "org.mpris.MediaPlayer2.Player";
const char* const PropertiesInterface = "org.freedesktop.DBus.Properties";

// Empty when the key is missing or holds a number.
QString text(const PlayerInfo& info, const std::string& key) {
    const auto found = info.find(key);
    if (found == info.end()) return {};
    if (const auto* value = std::get_if<std::string>(&found->second)) return QString::fromStdString(*value);
    return {};
}

// 0 when the key is missing or holds text.
qlonglong number(const PlayerInfo& info, const std::string& key) {
    const auto found = info.find(key);
    if (found == info.end()) return 0;
    if (const auto* value = std::get_if<int64_t>(&found->second)) return *value;
    return 0;
}

// String values become QString; every other value is read as int64, and std::get throws
// bad_variant_access if the variant held anything else.
QVariantMap toVariantMap(const PlayerInfo& info) {
    QVariantMap map;
    for (const auto& [key, value] : info) {
        if (const auto* s = std::get_if<std::string>(&value))
            map.insert(QString::fromStdString(key), QString::fromStdString(*s));
        else
            map.insert(QString::fromStdString(key), qlonglong(std::get<int64_t>(value)));
    }
    return map;
}

} // namespace

PlayerBus::PlayerBus(Transport& transport, modplayer& player, TRNControlScriptCommand& commands,
                     QDBusConnection connection)
    : transport(transport), player(player), commands(commands), connection(std::move(connection)),
      info(makePlayerInfo(0, nullptr)) {
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    new ControlAdaptor(this);
    // Seeding lastSent with the current properties makes the first refresh send only real changes
    // rather than every property.
    lastSent = playerProperties();
}

PlayerBus::~PlayerBus() {
    if (!registered) return;
    connection.unregisterObject(ObjectPath);
    connection.unregisterService(ServiceName);
}

bool PlayerBus::registerOnBus() {
    if (registered) return true;
    if (!connection.isConnected()) return false;
    // If the service name is refused, the object is unregistered again, so a failed attempt leaves
    // nothing on the bus and the call can be retried.
    if (!connection.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (!connection.registerService(ServiceName)) {
        connection.unregisterObject(ObjectPath);
        return false;
    }
    registered = true;
    return true;
}

void PlayerBus::exportstatus(int playing, const ModFileInfo* song) {
    info = makePlayerInfo(playing, song);
    // Every export in the Playing state advances the counter, so each started track gets a new
    // trackid (the second start gives .../track/2). songChanged does not advance it, which keeps
    // the same id for the same track.
    if (text(info, "Player State") == QLatin1String("Playing")) ++trackNumber;
    emit playerInfo(toVariantMap(info));
    refresh();
}

void PlayerBus::songChanged(const ModFileInfo& song) {
    // Late information for a track that is no longer playing is dropped, so it cannot bring back a
    // stopped state.
    if (text(info, "Player State") != QLatin1String("Playing")) return;
    info = makePlayerInfo(1, &song);
    emit playerInfo(toVariantMap(info));
    refresh();
}

QVariantMap PlayerBus::playerProperties() const {
    return {{"PlaybackStatus", playbackStatus()},
            {"LoopStatus", loopStatus()},
            {"Shuffle", shuffle()},
            {"Metadata", metadata()},
            {"Volume", volume()}};
}

void PlayerBus::refresh() {
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    // Values are compared as QVariants, so the whole Metadata map counts as one change whenever
    // any of its entries differs.
    for (auto it = now.begin(); it != now.end(); ++it)
        if (lastSent.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    lastSent = now;
    if (!changed.isEmpty()) sendChanges(PlayerInterface, changed);
    // The control interface's names follow the track that started.
    if (changed.contains("Metadata"))
        sendChanges(ControlInterface, {{"TrackName", trackName()}, {"PlaylistName", playlistName()}});
}

void PlayerBus::sendChanges(const char* interface, const QVariantMap& changed) {
    if (!registered) return;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, PropertiesInterface, "PropertiesChanged");
    // The third argument is the empty list of invalidated properties; every changed value is sent
    // in full.
    signal << QString::fromLatin1(interface) << changed << QStringList();
    connection.send(signal);
}

void PlayerBus::runCommand(const std::string& name, const QDBusMessage& call,
                           const ScriptArguments& arguments) {
    const auto error = commands.perform(name, arguments);
    if (error) {
        // Marking the reply as delayed keeps Qt from sending its own empty reply alongside the
        // error. The transport callback and refresh still run after a failure.
        call.setDelayedReply(true);
        connection.send(call.createErrorReply(ScriptErrorName, QString::fromStdString(error->message)));
    }
    if (transportChanged) transportChanged();
    refresh();
}

QStringList PlayerBus::uriSchemes() const {
    return openFile ? QStringList{QStringLiteral("file")} : QStringList{};
}

void PlayerBus::openUri(const QString& uri, const QDBusMessage& call) {
    const auto answer = [&](const char* error, const QString& text) {
        call.setDelayedReply(true);
        connection.send(call.createErrorReply(QString::fromLatin1(error), text));
    };
    // The path's own bytes: a name that is no UTF-8 comes percent-encoded.
    const std::string address = uri.toStdString();
    const std::string path = localPathFromArgument(address);
    // Refuses an address that localPathFromArgument returned unchanged, an empty or relative path,
    // and a path with an embedded NUL. It also refuses everything while openFile is unset.
    if (!openFile || path == address || path.empty() || path.front() != '/' ||
        path.find('\0') != std::string::npos)
        return answer(
            "org.freedesktop.DBus.Error.NotSupported",
            QStringLiteral("Tarnolux opens only file:// addresses of this computer, not \"%1\"").arg(uri));
    // Opened as the desktop opens files, a missing one would become a record that cannot play.
    std::error_code error;
    // The error_code overload does not throw; a path whose status cannot be read counts as
    // missing.
    if (!std::filesystem::exists(path, error))
        return answer("org.freedesktop.DBus.Error.FileNotFound",
                      QString::fromStdString(fileNameOf(path)) + ": no such file");
    // An empty answer means the file was taken, and the call then gets the default empty reply.
    const std::string why = openFile(path);
    if (!why.empty())
        answer("org.freedesktop.DBus.Error.Failed",
               QString::fromStdString(fileNameOf(path)) + ": " + QString::fromStdString(why));
}

QString PlayerBus::playbackStatus() const {
    // Also reports Stopped when info still says Playing but the player has no active file.
    if (text(info, "Player State") != QLatin1String("Playing") || !player.isactivemodFile())
        return QStringLiteral("Stopped");
    return player.ispausedmodFile() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QString PlayerBus::loopStatus() const {
    switch (transport.playaction) {
    // RandomTrack reports as a Playlist loop, with Shuffle true beside it.
    case LoopTrack:
        return QStringLiteral("Track");
    case LoopList:
    case RandomTrack:
        return QStringLiteral("Playlist");
    default:
        return QStringLiteral("None");
    }
}

bool PlayerBus::shuffle() const {
    return transport.playaction == RandomTrack;
}

void PlayerBus::setLoopStatus(const QString& status) {
    // The playmode command takes a play action plus one, so "Track" sends LoopTrack + 1. An
    // unknown status leaves mode at 0 and changes nothing.
    int mode = 0;
    if (status == QLatin1String("None")) mode = PlayListOnce + 1;
    if (status == QLatin1String("Track")) mode = LoopTrack + 1;
    if (status == QLatin1String("Playlist")) mode = LoopList + 1;
    if (mode == 0) return;
    commands.perform("playmode", {std::nullopt, mode});
    refresh();
}

void PlayerBus::setShuffle(bool on) {
    if (on == shuffle()) return;
    // Turning shuffle off always selects PlayListOnce, so LoopStatus then reads None whatever loop
    // mode was in use before.
    commands.perform("playmode", {std::nullopt, on ? RandomTrack + 1 : PlayListOnce + 1});
    refresh();
}

QVariantMap PlayerBus::metadata() const {
    if (text(info, "Player State") != QLatin1String("Playing"))
        return {{"mpris:trackid",
                 QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    QString title = text(info, "Name");
    // A blank or whitespace-only module name falls back to the file name.
    if (title.trimmed().isEmpty()) title = text(info, "Filename");
    QVariantMap map{
        {"mpris:trackid", QVariant::fromValue(QDBusObjectPath(
                              QStringLiteral("/org/tarnolux/Tarnolux/track/%1").arg(trackNumber)))},
        {"xesam:title", title},
        {"xesam:album", text(info, "Album")},
        {"xesam:useCount", int(number(info, "Track Count"))},
        {"tarnolux:tracker", text(info, "Tracker")},
        {"tarnolux:filename", text(info, "Filename")},
    };
    // A length not known is left out, as the media controls take it; 0 would be a song that is over.
    if (const qlonglong seconds = number(info, "Total Time"); seconds > 0)
        map.insert("mpris:length", seconds * 1000000);
    // A URI of the path's own bytes, which need not be UTF-8 (text() would turn such bytes into
    // U+FFFD).
    if (const auto found = info.find("Location"); found != info.end())
        if (const auto* location = std::get_if<std::string>(&found->second); location && !location->empty())
            map.insert("xesam:url", fileUrl(*location).toString(QUrl::FullyEncoded));
    return map;
}

double PlayerBus::volume() const {
    // Divided by 100, so a volumecontrol of 75 reads as 0.75.
    return player.volumecontrol / 100.0;
}

void PlayerBus::setVolume(double value) {
    if (!std::isfinite(value)) return;
    // NaN and infinities are ignored; other values are clamped to 0..1 and rounded, so 0.333
    // becomes 33 and 1.7 becomes 100. The value goes to transport.view.volume, and setvolume
    // applies it.
    transport.view.volume = int(std::lround(std::clamp(value, 0.0, 1.0) * 100));
    transport.setvolume();
    if (transportChanged) transportChanged();
    refresh();
}

qlonglong PlayerBus::position() const {
    if (!player.isactivemodFile()) return 0;
    // Scaled by 1000000/1024, so an elapsed count of 2048 gives 2000000 µs.
    return qlonglong(player.elapsedSngTime() * 1000000 / 1024);
}

QString PlayerBus::trackName() const {
    return QString::fromStdString(player.modfileInfo.Trackname);
}

QString PlayerBus::playlistName() const {
    return QString::fromStdString(transport.currentPlayingPlaylist);
}

} // namespace tarnolux
