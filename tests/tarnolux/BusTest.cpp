// The player on a private session bus (the tests run under dbus-run-session): MPRIS2 commands and
// properties, the control interface's commands and errors, and the signals of each export.

#include "FileUrls.h"
#include "KVTFMX.h"
#include "PlayerBus.h"
#include "PlayerSupport.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace playersupport;
using tarnolux::PlayerBus;
using tarnolux::TrackRecord;

namespace {

// The MPRIS player interface, used for its commands, its Get and Set, and to pick its entries out
// of the recorded PropertiesChanged signals.
const QString Player = "org.mpris.MediaPlayer2.Player";
const QString Control = PlayerBus::ControlInterface;

// Stands in for the window: a single record list that is both the shown list and the only one in
// recordLists, a fixed playlist name the tests expect as album and PlaylistName, and the selected
// row, which Next and Previous change.
class Host : public tarnolux::TransportHost {
  public:
    std::vector<TrackRecord>& shownList() override { return record; }
    std::vector<std::vector<TrackRecord>*> recordLists() override { return {&record}; }
    std::string activePlaylist() const override { return "Chiptunes"; }
    std::optional<int> selectedRow() const override { return selected; }
    void selectRow(int row) override { selected = row; }
    // Status and song changes reach the bus only once the fixture has set bus; before that they
    // are dropped, and the status text is not used.
    void exportStatus(int playing, const std::string&, const tarnolux::ModFileInfo* song) override {
        if (bus) bus->exportstatus(playing, song);
    }
    void songChanged(const tarnolux::ModFileInfo& song) override {
        if (bus) bus->songChanged(song);
    }
    std::vector<TrackRecord> record;
    // Empty until a row is chosen; Play with no row chosen starts the first record.
    std::optional<int> selected;
    PlayerBus* bus = nullptr;
};

// Records the signals the player's object sends.
class Recorder : public QObject {
    Q_OBJECT
  public:
    // Every PropertiesChanged, in the order it arrived, as its interface and changed values; the
    // invalidated names are not kept.
    std::vector<std::pair<QString, QVariantMap>> changes;
    std::vector<QVariantMap> infos;
  public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        changes.emplace_back(interface, changed);
    }
    // Each PlayerInfo payload, the newest last.
    void playerInfo(const QVariantMap& info) { infos.push_back(info); }
};

class BusTest : public ::testing::Test {
  protected:
    // Members are built in their declared order, so host, player and transport exist before
    // commands and bus take references to them, and the client connection is named so it is a
    // second connection to the session bus.
    BusTest()
        : player({tarnolux::MikModDriver::NoSound}), transport(player, host), commands(transport, player),
          bus(transport, player, commands),
          client(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client")) {
        useDummySound();
        player.initLibs();
        player.registerAvailableLibs(std::nullopt, 0);
        // Set only now that bus is built, so the exports that Play causes reach it.
        host.bus = &bus;
        // fairli.mod becomes row 0 and Monday.mod row 1; the Next and Previous checks rely on that
        // order.
        for (const char* name : {"modules/mod/fairli.mod", "modules/mod/Monday.mod"})
            host.record.push_back(recordFor(testsupport::testdata(name)));
        EXPECT_TRUE(bus.registerOnBus());
        // The subscriptions are made on the client connection, so the recorder sees the signals as
        // another process would, and only while events are processed in call or settle.
        client.connect(PlayerBus::ServiceName, PlayerBus::ObjectPath, "org.freedesktop.DBus.Properties",
                       "PropertiesChanged", &recorder,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        client.connect(PlayerBus::ServiceName, PlayerBus::ObjectPath, Control, "PlayerInfo", &recorder,
                       SLOT(playerInfo(QVariantMap)));
    }
    // Playback stops while every member is still alive; dropping the named connection makes the
    // next test's connectToBus open a new one instead of reusing this one.
    ~BusTest() override {
        transport.stop();
        QDBusConnection::disconnectFromBus("client");
    }

    // A call from the other connection, answered while this thread's events run; bounded.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(PlayerBus::ServiceName, PlayerBus::ObjectPath, interface, method);
        message.setArguments(arguments);
        // The 5000 ms call timeout lies under the 6000 ms loop bound, so a call that gets no
        // answer still ends with an error reply before the loop gives up.
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        QElapsedTimer timer;
        timer.start();
        while (!pending.isFinished() && timer.elapsed() < 6000) QCoreApplication::processEvents();
        // Signals the command sent, such as PropertiesChanged and PlayerInfo, are taken in before
        // the caller checks them.
        settle();
        // On an error or a timeout this is an ErrorMessage, whose type and name the tests check.
        return pending.reply();
    }
    QVariant get(const QString& interface, const QString& name) {
        const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Get", {interface, name});
        // A failed Get gives an invalid QVariant, so toString gives "" and toBool false, and the
        // comparisons fail instead of reading arguments that are not there.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments()[0].value<QDBusVariant>().variant();
    }
    QDBusMessage set(const QString& interface, const QString& name, const QVariant& value) {
        // Set takes its value as a D-Bus variant, so the value is wrapped in a QDBusVariant.
        return call("org.freedesktop.DBus.Properties", "Set",
                    {interface, name, QVariant::fromValue(QDBusVariant(value))});
    }
    // Metadata arrives as a dictionary still marshalled in a QDBusArgument; qdbus_cast turns it
    // into a map.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(get(Player, "Metadata").value<QDBusArgument>()); }
    // Lets signals already sent arrive.
    static void settle() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 50) QCoreApplication::processEvents();
    }
    // The last value sent for a Player property, if any.
    QVariant lastChange(const QString& name) const {
        // Newest first, so the latest value of that name wins; other interfaces' changes are
        // passed over, and an invalid QVariant means none was sent.
        for (auto it = recorder.changes.rbegin(); it != recorder.changes.rend(); ++it)
            if (it->first == Player && it->second.contains(name)) return it->second.value(name);
        return {};
    }

    Host host;
    tarnolux::modplayer player;
    tarnolux::Transport transport;
    tarnolux::TRNControlScriptCommand commands;
    PlayerBus bus;
    // A connection of its own, so the calls and signals go through the session bus rather than
    // into the player's own connection.
    QDBusConnection client;
    Recorder recorder;
};

TEST_F(BusTest, TransportCommandsAndWhatTheyExport) {
    EXPECT_EQ(get(Player, "PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(get("org.mpris.MediaPlayer2", "Identity").toString(), "Tarnolux");

    // No row is selected, so the first record, fairli.mod, starts, as the url check below shows.
    call(Player, "Play");
    ASSERT_TRUE(player.isactivemodFile());
    EXPECT_EQ(get(Player, "PlaybackStatus").toString(), "Playing");
    EXPECT_EQ(lastChange("PlaybackStatus").toString(), "Playing");
    const QVariantMap first = metadata();
    EXPECT_EQ(first.value("xesam:title").toString(), QString::fromStdString(player.modfileInfo.Trackname));
    EXPECT_EQ(first.value("xesam:album").toString(), "Chiptunes");
    // The length goes out in microseconds: a TotalTime of 45 s is 45 000 000.
    EXPECT_EQ(first.value("mpris:length").toLongLong(), player.modfileInfo.TotalTime * 1000000);
    EXPECT_GT(player.modfileInfo.TotalTime, 30); // fairli.mod runs 45 s
    EXPECT_TRUE(first.value("xesam:url").toString().endsWith("/fairli.mod"));
    EXPECT_EQ(get(Control, "TrackName").toString(), QString::fromStdString(player.modfileInfo.Trackname));
    EXPECT_EQ(get(Control, "PlaylistName").toString(), "Chiptunes");
    ASSERT_FALSE(recorder.infos.empty());
    EXPECT_EQ(recorder.infos.back().value("Player State").toString(), "Playing");
    EXPECT_EQ(recorder.infos.back().value("Filename").toString(), "fairli");
    EXPECT_EQ(recorder.infos.back().value("Total Time").toLongLong(), player.modfileInfo.TotalTime);
    // While playing, PlayerInfo carries nine entries, of which three are checked by name.
    EXPECT_EQ(recorder.infos.back().size(), 9);

    // "play" while playing goes on; while paused it resumes.
    call(Player, "Play");
    EXPECT_FALSE(player.ispausedmodFile());
    call(Player, "Pause");
    EXPECT_TRUE(player.ispausedmodFile());
    EXPECT_EQ(lastChange("PlaybackStatus").toString(), "Paused");
    call(Player, "Play");
    EXPECT_FALSE(player.ispausedmodFile());
    EXPECT_EQ(get(Player, "PlaybackStatus").toString(), "Playing");
    call(Player, "PlayPause");
    EXPECT_TRUE(player.ispausedmodFile());
    call(Player, "PlayPause");
    EXPECT_FALSE(player.ispausedmodFile());

    // From no selection, Next selects row 1, Monday.mod, and the track id changes with the track.
    call(Player, "Next");
    EXPECT_EQ(host.selected, 1);
    const QVariantMap second = metadata();
    EXPECT_TRUE(second.value("xesam:url").toString().endsWith("/Monday.mod"));
    EXPECT_NE(second.value("mpris:trackid").value<QDBusObjectPath>().path(),
              first.value("mpris:trackid").value<QDBusObjectPath>().path());
    call(Player, "Previous");
    EXPECT_EQ(host.selected, 0);

    call(Player, "Stop");
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_EQ(lastChange("PlaybackStatus").toString(), "Stopped");
    ASSERT_FALSE(recorder.infos.empty());
    // Once stopped, PlayerInfo carries the state alone.
    EXPECT_EQ(recorder.infos.back(), (QVariantMap{{"Player State", "Stopped"}}));
    // NoTrack is MPRIS's track id for no current track.
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

// The track's address is a URI of the file's own bytes, also where they are no UTF-8.
TEST_F(BusTest, TheTrackAddressLeadsToTheFileWhateverItsName) {
    testsupport::TempFolder folder;
    const std::vector<uint8_t> module = testsupport::readAll(testsupport::testdata("modules/mod/fairli.mod"));
    // Each case pairs the bytes of a file name with the encoded end of its URI: the first holds
    // bytes that are no UTF-8, the second valid UTF-8 and a "#", which must be encoded so it does
    // not start a fragment; spaces become %20.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"zz_bad\xff\xfe bytes.mod", "zz_bad%FF%FE%20bytes.mod"},
        {"caf\xc3\xa9 #1.mod", "caf%C3%A9%20%231.mod"},
    };
    // The fixture's two records are replaced by the files written here.
    host.record.clear();
    for (const auto& [name, address] : cases) host.record.push_back(recordFor(folder.write(name, module)));
    for (size_t i = 0; i < cases.size(); ++i) {
        host.selected = int(i);
        call(Player, "Play");
        ASSERT_TRUE(player.isactivemodFile()) << cases[i].first;
        const QUrl url(metadata().value("xesam:url").toString());
        EXPECT_TRUE(url.toString(QUrl::FullyEncoded).endsWith(QString::fromStdString("/" + cases[i].second)))
            << url.toString(QUrl::FullyEncoded).toStdString();
        // Decoding the URI gives back the exact bytes of the file's path.
        EXPECT_EQ(tarnolux::localFilePath(url), folder.file(cases[i].first));
        // Play while playing goes on with the current song, so each case stops before the next row
        // is played.
        call(Player, "Stop");
    }
}

// A TFMX song is told as a module is: its position in microseconds, its length where it ends by
// itself (once it is found, as the same track), and a title that names it (a TFMX file holds no
// track name: its file name without the type word, however the pair is spelled).
TEST_F(BusTest, ATfmxSongIsToldInTheUnitsAndNamesOfTheOthers) {
    const std::string song = testsupport::testdata("tfmx/mdat.Turrican2_world_1");
    const std::string samples = testsupport::testdata("tfmx/smpl.Turrican2_world_1");
    // Its first song, rendered to its end on a replay of its own.
    int64_t frames = 0;
    {
        // A replay of its own measures the song apart from the player's.
        auto replay = mac::makeTfmxReplay();
        std::string error;
        ASSERT_TRUE(replay->load(song, error)) << error;
        replay->setOutput(true, true, false);
        replay->startSong(1);
        // One second of stereo sound: 44100 frames of two samples each.
        std::vector<int16_t> block(2 * 44100);
        // Renders a second at a time until a block comes back short, which ends the song, or 30
        // minutes are reached; the update adds what each call rendered, the last short block
        // included.
        for (size_t got = 44100; got == 44100 && frames < 30 * 60 * 44100; frames += int64_t(got))
            got = replay->render(block.data(), 44100);
    }
    // Rounds the frames up to whole seconds, then to microseconds: 44101 frames give (44101 +
    // 44099) / 44100 = 2 seconds, 2 000 000.
    const qlonglong length = (frames + 44099) / 44100 * 1000000;

    testsupport::TempFolder folder;
    // Writes the sample file and the song under the given names and returns the song's path for
    // its record.
    const auto pair = [&](const std::string& songName, const std::string& sampleName) {
        folder.write(sampleName, testsupport::readAll(samples));
        return folder.write(songName, testsupport::readAll(song));
    };
    // The test data's own pair, a pair named by extension, and a pair named by upper-case prefix;
    // title is the name each must be shown under.
    const struct {
        std::string path;
        QString title;
    } cases[] = {
        {song, "Turrican2_world_1"},
        {pair("world.tfx", "world.sam"), "world"},
        {pair("TFX.Level_one", "SMPL.Level_one"), "Level_one"},
    };
    host.record.clear();
    for (const auto& c : cases) host.record.push_back(recordFor(c.path));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        host.selected = int(i);
        call(Player, "Play");
        ASSERT_TRUE(player.isactivemodFile()) << player.lastErrorString;
        ASSERT_EQ(player.activeLIB, tarnolux::TFMXLib);
        // Kept to show that the length, once found, comes on the same track id.
        const QString track = metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
        QElapsedTimer found;
        found.start();
        // Calls transport.checkplayer between reads of the metadata until the length equals the
        // measured one, for up to 20 s.
        while (metadata().value("mpris:length").toLongLong() != length && found.elapsed() < 20000)
            transport.checkplayer();
        const QVariantMap shown = metadata();
        EXPECT_EQ(shown.value("xesam:title").toString(), cases[i].title);
        EXPECT_EQ(shown.value("mpris:length").toLongLong(), length);
        EXPECT_EQ(shown.value("mpris:trackid").value<QDBusObjectPath>().path(), track);
        EXPECT_EQ(recorder.infos.back().value("Filename").toString(), cases[i].title);
        EXPECT_EQ(recorder.infos.back().value("Total Time").toLongLong(), length / 1000000);
        // The last song is left playing for the position check below.
        if (i + 1 < std::size(cases)) call(Player, "Stop");
    }
    // Two seconds in, the position lies within the seconds the song says it is at.
    for (int i = 0; i < 400 && player.tfmx->getCurrentPositionInSong() < 2; ++i) settle();
    const qlonglong from = player.tfmx->getCurrentPositionInSong();
    ASSERT_GE(from, 2);
    const qlonglong position = get(Player, "Position").toLongLong();
    // from and to bracket the Get: with the song at 2 s on both sides, the position must lie from
    // 2 000 000 to under 3 000 000.
    const qlonglong to = player.tfmx->getCurrentPositionInSong() + 1;
    EXPECT_GE(position, from * 1000000);
    EXPECT_LT(position, to * 1000000);
    call(Player, "Stop");
}

TEST_F(BusTest, ControlCommandsAndTheirErrors) {
    struct Case {
        QString method;
        QVariantList arguments;
        QString error; // empty: no error
        int playaction;
    };
    // Indexes 1 to 4 are the shown range: 0, 5 and a missing index are refused, 4 gives playaction
    // 3 and 2 gives 1. Refused calls leave the playaction as it was.
    const std::vector<Case> cases = {
        {"Playmode", {}, "Need a playmode index", 0},
        {"Playmode", {0}, "playmode not supported", 0},
        {"Playmode", {5}, "playmode not supported", 0},
        {"Playmode", {4}, "", 3},
        {"Playmode", {2}, "", 1},
        {"Switch", {}, "Need a playlist name", 1},
        {"Switch", {QString()}, "Need a playlist name", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + std::to_string(c.arguments.size()));
        const QDBusMessage reply = call(Control, c.method, c.arguments);
        if (c.error.isEmpty()) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), PlayerBus::ScriptErrorName);
            EXPECT_EQ(reply.errorMessage(), c.error);
        }
        // Checked after every case, so a refused call is seen to leave the last accepted
        // playaction.
        EXPECT_EQ(transport.playaction, c.playaction);
    }
    // The window's checked action follows the last accepted Playmode.
    EXPECT_EQ(transport.view.checkedPlayAction, 1);

    // Only a playlist that exists can be switched to: one of the drawer's, or a fixed one.
    testsupport::TempFolder folder;
    // Defaults in a temporary plist holding one drawer playlist, "Mine", in tb2col1 of a
    // ModPlayerPlaylist row.
    mac::UserDefaults defaults(folder.file("tarnolux.plist"));
    mac::PropertyList row;
    row.setString("tb2col1", "Mine");
    std::vector<mac::PropertyList> rows;
    rows.push_back(std::move(row));
    defaults.setDictionaryArray("ModPlayerPlaylist", rows);
    // Cleared again below, as these defaults are destroyed at the end of the test while player
    // lives on.
    player.defaults = &defaults;
    call(Control, "Switch", {"Mine"});
    EXPECT_EQ(player.active_playlist, "Mine");
    const QDBusMessage unknown = call(Control, "Switch", {"Nowhere"});
    EXPECT_EQ(unknown.errorName(), PlayerBus::ScriptErrorName);
    EXPECT_EQ(unknown.errorMessage(), "There is no playlist named \"Nowhere\"");
    EXPECT_EQ(player.active_playlist, "Mine");
    // "Most Played" is accepted without being among the defaults' rows.
    call(Control, "Switch", {"Most Played"});
    EXPECT_EQ(player.active_playlist, "Most Played");
    player.defaults = nullptr;

    std::vector<bool> converted;
    // ConvertAllTracks passes true and ConvertCurrentTrack false; from the third call on the hook
    // returns a message, which comes back as the error of a ScriptErrorName reply.
    commands.convert = [&](bool all) -> std::optional<std::string> {
        converted.push_back(all);
        if (converted.size() > 2) return "A conversion is already running";
        return std::nullopt;
    };
    call(Control, "ConvertAllTracks");
    call(Control, "ConvertCurrentTrack");
    EXPECT_EQ(converted, (std::vector<bool>{true, false}));
    const QDBusMessage refused = call(Control, "ConvertAllTracks");
    EXPECT_EQ(refused.errorName(), PlayerBus::ScriptErrorName);
    EXPECT_EQ(refused.errorMessage(), "A conversion is already running");
}

TEST_F(BusTest, LoopShuffleAndVolumeFollowThePlayAction) {
    struct Case {
        QString property;
        QVariant value;
        int playaction;
        QString loop;
        bool shuffle;
    };
    // Playaction 1 shows as loop Track, 2 as Playlist, 3 as Playlist with shuffle, and 0 as None.
    // "Bogus" changes nothing, and turning shuffle off from 3 goes to 0, not back to 2.
    const std::vector<Case> cases = {
        {"LoopStatus", "Track", 1, "Track", false}, {"LoopStatus", "Playlist", 2, "Playlist", false},
        {"Shuffle", true, 3, "Playlist", true},     {"LoopStatus", "Bogus", 3, "Playlist", true},
        {"Shuffle", false, 0, "None", false},       {"LoopStatus", "Track", 1, "Track", false},
        {"LoopStatus", "None", 0, "None", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property.toStdString() + "=" + c.value.toString().toStdString());
        set(Player, c.property, c.value);
        EXPECT_EQ(transport.playaction, c.playaction);
        EXPECT_EQ(get(Player, "LoopStatus").toString(), c.loop);
        EXPECT_EQ(get(Player, "Shuffle").toBool(), c.shuffle);
    }
    // The window's own changes reach the bus at the next refresh.
    transport.setRandom();
    // setRandom does not go through the bus; refresh sends what changed since the last export.
    bus.refresh();
    settle();
    EXPECT_EQ(lastChange("Shuffle").toBool(), true);

    set(Player, "Volume", 0.5);
    EXPECT_EQ(player.volumecontrol, 50);
    EXPECT_EQ(transport.view.volume, 50);
    set(Player, "Volume", 7.0);
    EXPECT_EQ(player.volumecontrol, 100);
}

TEST_F(BusTest, ASecondPlayerCannotTakeTheName) {
    tarnolux::TRNControlScriptCommand otherCommands(transport, player);
    // A second bus on its own connection asks for the service name the fixture's bus already
    // holds, and registering fails.
    PlayerBus other(transport, player, otherCommands,
                    QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other"));
    EXPECT_FALSE(other.registerOnBus());
    QDBusConnection::disconnectFromBus("other");
}

} // namespace

int main(int argc, char** argv) {
    // The application object exists before any test, for the D-Bus connections and the event
    // processing the fixture relies on.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "BusTest.moc"
