#include "CrashingModules.h"
#include "PlayerSupport.h"
#include "Localizable.h"
#include "Transport.h"
#include "KVTFMX.h"
#include "TfmxFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <numeric>
#include <thread>

using namespace playersupport;
using tarnolux::modplayer;
using tarnolux::TrackRecord;
using tarnolux::Transport;
using testsupport::Bytes;
using testsupport::TempFolder;

namespace {

// "[<digits>.<two digits>%]", the processor-use field.
bool IsPercentInBrackets(const std::string& text) {
    const size_t dot = text.find('.');
    if (text.size() < 7 || text.front() != '[' || text.substr(text.size() - 2) != "%]" ||
        dot == std::string::npos || dot < 2 || dot + 5 != text.size())
        return false;
    const auto digits = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        return true;
    };
    return digits(1, dot) && digits(dot + 1, dot + 3);
}

// The playlist table and library of a test, with what the transport asked of the interface.
class Host : public tarnolux::TransportHost {
  public:
    std::vector<TrackRecord>& shownList() override { return search ? searchrecord : record; }
    std::vector<std::vector<TrackRecord>*> recordLists() override {
        return {&main_record, &record, &searchrecord};
    }
    std::string activePlaylist() const override { return "Main Library"; }
    std::optional<int> selectedRow() const override { return selected; }
    void selectRow(int row) override { selected = row; }
    void beep() override { ++beeps; }
    std::optional<DownloadProgress> downloadInProgress() const override { return download; }
    void loadlist() override { ++panels; }
    void playCounted(const TrackRecord& counted) override { plays.push_back(counted); }

    std::vector<TrackRecord> main_record, record, searchrecord;
    // The plays counted, as they went to the disk.
    std::vector<TrackRecord> plays;
    bool search = false;
    std::optional<int> selected;
    int beeps = 0, panels = 0;
    std::optional<DownloadProgress> download;
};

// Runs the player tick (faster than once a second) until done() holds; bounded (songs of a few
// seconds play through meanwhile, on a busy machine too).
void tickTransportUntil(Transport& transport, const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        transport.checkplayer();
    }
    ASSERT_TRUE(done());
}

int playCount(const TrackRecord& record) {
    return std::stoi(record.tbcol4);
}

// Each test runs twice: with the back ends in this process, and in a playback process of their
// own (the reader program's), which must not change what the transport sees.
class TransportTest : public ::testing::TestWithParam<bool> {
  protected:
    TransportTest() : player({tarnolux::MikModDriver::NoSound}), transport(player, host) {
        useDummySound();
        player.reader.program = GetParam() ? READER_PROGRAM : "";
        // These cases check what each answer says: a loaded machine's delays are waited for.
        player.playbackWait = std::chrono::seconds(5);
        player.initLibs();
        player.registerAvailableLibs(std::nullopt, 0);
    }

    // Puts modules into the library and the shown playlist.
    void addTracks(const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            host.main_record.push_back(recordFor(path));
            host.record.push_back(recordFor(path));
        }
    }
    std::string shortTrack(const std::string& name, int positions = 1, bool subSongs = false) {
        return folder.write(name, shortModule(positions, 16, subSongs));
    }

    // Runs the player tick (faster than once a second) until nothing plays any more and nothing
    // will start; bounded.
    void tickUntilStopped() {
        for (int i = 0; i < 200 && !(transport.stopplay && !player.isactivemodFile()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            transport.checkplayer();
        }
    }
    // Ticks until the row playing changes or the song has restarted `passes` times.
    void tickUntil(const std::function<bool()>& done) { tickTransportUntil(transport, done); }
    static int count(const TrackRecord& record) { return playCount(record); }

    TempFolder folder;
    Host host;
    modplayer player;
    Transport transport;
};

} // namespace

TEST_P(TransportTest, PlayOnceRunsThroughTheListAndCountsEveryTrackThatEnded) {
    addTracks({shortTrack("one.mod"), shortTrack("two.mod")});
    transport.setNothing();
    transport.play();
    // The song may be over already on a busy machine: what play: set up stays.
    EXPECT_FALSE(transport.stopplay);
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(transport.currentPlayingObj, "one.mod");
    EXPECT_EQ(player.modfileInfo.Playlist, "Main Library");

    tickUntilStopped();
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_TRUE(transport.stopplay);
    EXPECT_EQ(host.selected, 1) << "the last row played and nothing restarted";
    for (const auto* list : {&host.main_record, &host.record})
        for (const TrackRecord& record : *list) {
            EXPECT_EQ(count(record), 1) << record.tbcol1;
            EXPECT_TRUE(record.tbcol6.has_value());
        }
    EXPECT_TRUE(transport.currentPlayingObj.empty());
}

TEST_P(TransportTest, LoopOneReplaysTheRowAndCountsEachPass) {
    addTracks({shortTrack("one.mod"), shortTrack("two.mod")});
    transport.setLoopOne();
    transport.play();
    tickUntil([&] { return count(host.main_record[0]) >= 2; });
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(count(host.main_record[1]), 0);
    transport.stop();
    EXPECT_FALSE(player.isactivemodFile());
}

TEST_P(TransportTest, LoopAllWrapsFromTheLastRowGoesOnFromTheSongThatEndedAndRandomStaysInTheList) {
    addTracks({shortTrack("one.mod"), shortTrack("two.mod")});
    transport.setLoopAll();
    host.selected = 1;
    transport.play();
    tickUntil([&] { return count(host.main_record[1]) == 1 && host.selected == 0; });
    // No row selected while the first one plays: at its end the list goes on to the second, not
    // to the first again.
    host.selected.reset();
    tickUntil([&] { return host.selected.has_value(); });
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(transport.currentPlayingObj, "two.mod");
    EXPECT_EQ(count(host.main_record[0]), 1);

    transport.setRandom();
    for (int i = 0; i < 4; ++i) {
        transport.next();
        ASSERT_TRUE(host.selected && *host.selected >= 0 && *host.selected < 2);
        EXPECT_FALSE(transport.stopplay);
        EXPECT_EQ(transport.currentPlayingObj, host.record[size_t(*host.selected)].tbcol1);
    }
    transport.stop();
}

TEST_P(TransportTest, StoppingOrSkippingDoesNotCountAPlay) {
    // Both songs last seconds, so neither ends by itself while the test looks, however busy the
    // machine is.
    addTracks({folder.write("long.mod", protrackerToneFixture()),
               folder.write("long2.mod", protrackerToneFixture())});
    transport.setLoopAll();
    transport.play();
    transport.checkplayer();
    transport.next();
    EXPECT_EQ(host.selected, 1);
    EXPECT_TRUE(player.isactivemodFile());
    transport.stop();
    EXPECT_TRUE(transport.stopplay);
    EXPECT_FALSE(player.isactivemodFile());
    for (int i = 0; i < 3; ++i) transport.checkplayer();
    EXPECT_FALSE(player.isactivemodFile()) << "a stopped player stays stopped";
    EXPECT_EQ(count(host.main_record[0]), 0);
    EXPECT_EQ(count(host.main_record[1]), 0);
}

// A song that ended by itself is played, also when a command comes after its end and before the
// tick saw it: a double-click on another row, Next, Previous and Next past the list's end count it
// once; the song that command starts and the user stops is not counted.
TEST_P(TransportTest, ASongThatEndedBeforeTheTickSawItIsCountedWhenACommandFollows) {
    addTracks({folder.write("long.mod", protrackerToneFixture()), shortTrack("short.mod"),
               folder.write("long2.mod", protrackerToneFixture())});
    const std::vector<std::pair<std::string, std::function<void()>>> commands = {
        {"double-click", [&] { host.selected = 2, transport.doubleclick(true); }},
        {"next", [&] { transport.next(); }},
        {"previous", [&] { transport.prev(); }},
        {"next past the end", [&] { host.selected = 2, transport.next(); }},
        // The program ends (a signal, Quit): no tick comes after it.
        {"quit", [&] { transport.quit(); }},
    };
    int played = 0;
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        transport.setNothing();
        host.selected = 1;
        transport.play();
        ASSERT_EQ(transport.currentPlayingObj, "short.mod");
        // Its end, which no tick sees.
        for (int i = 0; i < 600 && player.isactivemodFile(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_FALSE(player.isactivemodFile());
        command();
        EXPECT_EQ(count(host.main_record[1]), ++played);
        // As it goes to the disk.
        ASSERT_FALSE(host.plays.empty());
        EXPECT_EQ(host.plays.back().tbcol1, "short.mod");
        EXPECT_EQ(count(host.plays.back()), played);
        transport.stop();
        for (int i = 0; i < 3; ++i) transport.checkplayer();
        EXPECT_EQ(count(host.main_record[1]), played) << "counted once";
        EXPECT_EQ(count(host.main_record[0]), 0);
        EXPECT_EQ(count(host.main_record[2]), 0);
    }
}

TEST_P(TransportTest, PreviousAndNextAtTheEndsOfTheList) {
    addTracks({shortTrack("one.mod"), shortTrack("two.mod"), shortTrack("three.mod")});
    host.selected = 0;
    transport.setNothing();
    transport.prev();
    EXPECT_EQ(host.selected, 0);
    EXPECT_FALSE(player.isactivemodFile()) << "play once: nothing before the first row";

    transport.setLoopAll();
    transport.prev();
    EXPECT_EQ(host.selected, 2);
    EXPECT_EQ(transport.currentPlayingObj, "three.mod");
    transport.next();
    EXPECT_EQ(host.selected, 0);

    transport.setNothing();
    host.selected = 2;
    transport.next();
    EXPECT_TRUE(transport.stopplay) << "past the last row with play once";
    EXPECT_EQ(host.selected, 2);
    transport.stop();
}

TEST_P(TransportTest, NextWalksTheSubSongsBeforeTheNextRow) {
    addTracks({shortTrack("three.mod", 3, true), shortTrack("two.mod")});
    transport.setLoopAll();
    transport.play();
    ASSERT_EQ(player.modfileInfo.TotalSubSongs, 2);
    for (int expected : {1, 2}) {
        transport.next();
        EXPECT_EQ(player.modfileInfo.CurrentSubSong, expected);
        EXPECT_EQ(host.selected, 0);
    }
    transport.next();
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(transport.currentPlayingObj, "two.mod");
    transport.stop();
}

TEST_P(TransportTest, PlayTogglesPauseAndPatternStepsStayInTheSong) {
    addTracks({shortTrack("four.mod", 4)});
    transport.play();
    ASSERT_TRUE(player.isactivemodFile());
    transport.play();
    EXPECT_TRUE(player.ispausedmodFile());
    transport.checkplayer();
    EXPECT_EQ(transport.view.playButtonImage, "classicplay.png");
    transport.pause();
    EXPECT_FALSE(player.ispausedmodFile());

    // The song moves on by itself between the calls: compare against the step's own target.
    transport.pause();
    player.setSngPosition(1);
    transport.patternprev();
    EXPECT_EQ(player.getSngPosition(), 1);
    player.setSngPosition(4);
    transport.patternnext();
    EXPECT_EQ(player.getSngPosition(), 4);
    player.setSngPosition(2);
    transport.patternnext();
    EXPECT_EQ(player.getSngPosition(), 3);
    transport.patternprev();
    EXPECT_EQ(player.getSngPosition(), 2);
    transport.stop();
}

TEST_P(TransportTest, InitPlayerPlaysOnFromTheSamePositionWithoutCountingAPlay) {
    addTracks({folder.write("long.mod", shortModule(4, 64, false)), shortTrack("other.mod")});
    transport.initplayer();
    EXPECT_FALSE(player.isactivemodFile()) << "nothing played: nothing starts";

    transport.play();
    player.setSngPosition(3);
    host.selected = 1; // another row chosen meanwhile: the song that plays goes on
    transport.initplayer();
    ASSERT_TRUE(player.isactivemodFile());
    EXPECT_EQ(transport.currentPlayingObj, "long.mod");
    EXPECT_EQ(player.getSngPosition(), 3);
    EXPECT_EQ(transport.view.position, 3);
    EXPECT_FALSE(transport.stopplay);
    transport.checkplayer();
    EXPECT_EQ(count(host.main_record[0]), 0);
    // A paused song stays paused.
    transport.pause();
    const int paused = player.getSngPosition();
    transport.initplayer();
    EXPECT_TRUE(player.isactivemodFile());
    EXPECT_TRUE(player.ispausedmodFile());
    EXPECT_EQ(player.getSngPosition(), paused);
    transport.stop();
}

TEST_P(TransportTest, AFileThatCannotPlayBeepsAndShowsItsError) {
    TempFolder other;
    std::string shown;
    player.showError = [&](const std::string& text) { shown = text; };
    addTracks({folder.file("gone.mod"), other.write("noise.mod", std::vector<uint8_t>(600, 0x55))});
    transport.play();
    EXPECT_EQ(host.beeps, 1);
    EXPECT_NE(shown.find("gone.mod"), std::string::npos);
    EXPECT_EQ(transport.view.statusLine, tarnolux::versionStatusText());
    EXPECT_TRUE(transport.stopplay);

    host.selected = 1;
    transport.play();
    EXPECT_EQ(host.beeps, 2);
    // The last back end tried (TFMX) gives the error.
    EXPECT_NE(shown.find("noise.mod"), std::string::npos) << shown;
    EXPECT_FALSE(player.isactivemodFile());

    // An archive that unpacks to no module.
    addTracks({other.write("empty.zip", shortModule(1, 4, false))});
    host.selected = 2;
    transport.play();
    EXPECT_EQ(host.beeps, 3);
    EXPECT_NE(shown.find("empty.zip"), std::string::npos) << shown;
    EXPECT_FALSE(player.isactivemodFile());

    // A web record whose download fails: only the status line says so.
    TrackRecord web;
    web.tbcol1 = "a.mod";
    web.tbcol3 = "http://example.invalid/mods";
    host.record.push_back(web);
    host.selected = 3;
    shown.clear();
    transport.play();
    EXPECT_EQ(transport.view.statusLine, "Error by downloading http://example.invalid/mods/a.mod");
    EXPECT_EQ(host.beeps, 3);
    EXPECT_TRUE(shown.empty());

    host.record.clear();
    transport.play();
    EXPECT_EQ(host.panels, 1) << "an empty list opens the panel";
}

// A song counts as played when it was heard: one whose back end rendered nothing but silence until
// it ended is not counted, the status line says so, and the list goes on; looped, it is not played
// again and again. Decided by what each back end rendered: libxmp plays this XM's one note as
// silence and libopenmpt does not; the silent fixture is the sounding one without its note. The
// TFMX replay plays a song file cut short to its end without a sound.
TEST_P(TransportTest, ASongThatGaveNoSoundIsNotCountedAndTheListGoesOn) {
    const std::vector<std::string> modules = {testsupport::testdata("modules/xm/openmpt_NoteOffFade.xm"),
                                              folder.write("silent.mod", shortModule(1, 16, false, false)),
                                              shortTrack("sounding.mod")};
    const std::vector<std::string> tfmxSongs = {tfmxfixtures::cutSong(folder, "cut"),
                                                tfmxfixtures::shortSong(folder, "short")};
    player.checkautolib = false;
    const struct {
        const char* lib;
        const std::vector<std::string>& tracks;
        std::vector<int> counts; // after the list played through once
        int silent;              // the row of a song no back end gave sound for
        const char* told;
    } cases[] = {{"MilkyPlay", modules, {0, 0, 1}, 1, "\"short\""},
                 {"BASSMOD", modules, {1, 0, 2}, 1, "\"short\""},
                 {"TFMX", tfmxSongs, {0, 1}, 0, "\"mdat.cut\""}};
    // The counts of a list add up over the back ends that play it.
    const std::vector<std::string>* listed = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lib);
        if (listed != &c.tracks) {
            host.main_record.clear();
            host.record.clear();
            addTracks(c.tracks);
            listed = &c.tracks;
        }
        player.selectLibFromMenu(c.lib);
        transport.setNothing();
        host.selected = 0;
        transport.play();
        ASSERT_FALSE(transport.currentPlayingObj.empty()) << player.lastErrorString;
        bool told = false;
        for (int i = 0; i < 200 && !(transport.stopplay && !player.isactivemodFile()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const std::string playing = transport.currentPlayingObj;
            const bool wasPlaying = player.isactivemodFile();
            transport.checkplayer();
            told = told || transport.view.statusLine.find(std::string(c.told) + " gave no sound") !=
                               std::string::npos;
            // The word on the song before leaves once the next track's status is shown.
            if (wasPlaying && player.isactivemodFile() && transport.currentPlayingObj == playing) {
                EXPECT_EQ(transport.view.statusLine.find("gave no sound"), std::string::npos)
                    << transport.view.statusLine;
            }
        }
        EXPECT_TRUE(told) << transport.view.statusLine;
        EXPECT_EQ(host.selected, int(c.tracks.size()) - 1) << "the list went on";
        for (const auto* list : {&host.main_record, &host.record})
            for (size_t i = 0; i < list->size(); ++i) {
                EXPECT_EQ(count((*list)[i]), c.counts[i]) << (*list)[i].tbcol1;
                EXPECT_EQ((*list)[i].tbcol6.has_value(), c.counts[i] > 0) << (*list)[i].tbcol1;
            }

        transport.setLoopOne();
        host.selected = c.silent;
        transport.play();
        tickUntilStopped();
        EXPECT_TRUE(transport.stopplay);
        EXPECT_FALSE(player.isactivemodFile());
        EXPECT_EQ(count(host.main_record[size_t(c.silent)]), 0);
        // Its output let go: the dummy sound driver opens one device at a time.
        player.stopmodFile();
    }
}

TEST_P(TransportTest, StatusLineWhilePlaying) {
    addTracks({folder.write("tone.mod", protrackerToneFixture())});
    transport.formatStatusText = "%S|%TC|%to|%pc/%PO|%l|%cpu|%x";
    transport.play();
    transport.checkplayer();
    // The tick shows the second under way: the first of the song.
    const std::string expected = "fixture|0:01|0:07|1/1|" + player.modfileInfo.PlayingMusicLib + "||%x";
    EXPECT_EQ(transport.view.statusLine, expected);
    EXPECT_EQ(transport.view.statusToolTip, expected);
    EXPECT_TRUE(transport.view.positionEnabled);
    EXPECT_EQ(transport.view.playButtonImage, "classicpause.png");

    // A download without a length shows what came so far.
    host.download = tarnolux::TransportHost::DownloadProgress{"http://host/a.mod", 2048, -1};
    transport.checkplayer();
    EXPECT_EQ(transport.view.statusLine, "Downloading file: 2 KB \"http://host/a.mod\"  ");
    host.download->expected = 8192;
    transport.checkplayer();
    EXPECT_EQ(transport.view.statusLine, "Downloading file: 25% \"http://host/a.mod\"  ");
    host.download.reset();
    transport.stop();

    // With BASSMOD the line shows the library's processor use.
    player.checkautolib = false;
    player.selectLibFromMenu("BASSMOD");
    transport.formatStatusText = "[%cpu]";
    transport.play();
    ASSERT_EQ(player.activeLIB, tarnolux::BASSMODLib);
    transport.checkplayer();
    EXPECT_TRUE(IsPercentInBrackets(transport.view.statusLine)) << transport.view.statusLine;
    transport.stop();
}

TEST_P(TransportTest, ElapsedTimeStopsAtTheSongsLength) {
    addTracks({shortTrack("short.mod", 5)}); // 1.6 s: the length shows 0:01
    transport.formatStatusText = "%tc/%to";
    transport.play();
    ASSERT_TRUE(player.isactivemodFile());
    // Its second second too, to its end.
    bool inItsSecondSecond = false;
    for (int tick = 0; tick < 200 && player.isactivemodFile(); ++tick) {
        inItsSecondSecond = inItsSecondSecond || player.elapsedSngTime() >= 1024;
        transport.checkplayer();
        const std::string& shown = transport.view.statusLine;
        if (shown.ends_with("/0:01")) {
            EXPECT_EQ(shown, "0:01/0:01") << "tick " << tick;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(inItsSecondSecond);
    transport.stop();
    // A looping song counts on.
    player.settings.milkyplayCheckLooping = true;
    player.setMilkyplayPlayOptions(false);
    transport.play();
    for (int i = 0; i < 200 && player.elapsedSngTime() < 2048; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    transport.checkplayer();
    EXPECT_EQ(transport.view.statusLine, "0:03/0:01");
    transport.stop();
}

// A TFMX song's length found just before the next song loads is not given to that one: the
// window, answering while the next song is vetted, takes the lengths found since (their note was
// still on its way to it), and the next song keeps its own length until that is found.
TEST(TfmxLengthTest, ALengthFoundForOneSongIsNeverGivenToTheNext) {
    useDummySound();
    modplayer player({tarnolux::MikModDriver::NoSound});
    player.reader.program = READER_PROGRAM;
    player.initLibs();
    player.registerAvailableLibs(std::nullopt, 0);
    player.checkautolib = false;
    player.selectLibFromMenu("TFMX");
    ASSERT_TRUE(player.tfmx);
    const std::string first = testsupport::testdata("tfmx/mdat.QuikSilva_ingame"),
                      next = testsupport::testdata("tfmx/mdat.GemX_ingame");
    const auto ownLength = [](const std::string& song) {
        const std::unique_ptr<mac::TfmxReplay> measurer = mac::makeTfmxReplay();
        std::string error;
        EXPECT_TRUE(measurer->load(song, error)) << error;
        const std::optional<mac::TfmxReplay::Length> length = measurer->measure(1, {});
        return length && length->ends ? length->positions : 0;
    };
    const int firstSeconds = ownLength(first), nextSeconds = ownLength(next);
    ASSERT_GT(firstSeconds, 0);
    ASSERT_GT(nextSeconds, 0);
    ASSERT_NE(firstSeconds, nextSeconds);

    ASSERT_TRUE(player.loadmodFile(first, recordFor(first))) << player.lastErrorString;
    for (int i = 0; i < 6000 && player.tfmx->getSongSeconds() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(player.tfmx->getSongSeconds(), firstSeconds);

    int answered = 0;
    player.reader.whileWaiting = [&] {
        ++answered;
        player.takeFoundLength();
        return true;
    };
    ASSERT_TRUE(player.loadmodFile(next, recordFor(next))) << player.lastErrorString;
    EXPECT_GT(answered, 0) << "the window answered while the song loaded";
    EXPECT_NE(player.modfileInfo.TotalTime, firstSeconds) << "the song before's length";
    for (int i = 0; i < 6000 && player.modfileInfo.TotalTime != nextSeconds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player.takeFoundLength();
    }
    EXPECT_EQ(player.modfileInfo.TotalTime, nextSeconds);
    EXPECT_EQ(player.positionMax, nextSeconds);
}

TEST(StatusLineTest, PlaceholdersAreFilledOnce) {
    tarnolux::StatusValues values;
    values.trackName = "%l %tc";
    values.elapsed = "1:05";
    values.total = "3:00";
    values.position = "4";
    values.positionCount = "12";
    values.library = "MikMod (3.3.11)";
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"\"%s\" %tc/%to (%pc/%po)", "\"%l %tc\" 1:05/3:00 (4/12)"},
        {"%S %L", "%l %tc MikMod (3.3.11)"},
        {"%cpu[%s]", "[%l %tc]"},
        {"100%", "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(tarnolux::fillStatusLine(c.format, values), c.expected) << c.format;
    values.cpu = "1.25%";
    values.positionCount.reset();
    values.trackName.reset();
    EXPECT_EQ(tarnolux::fillStatusLine("%s %po %cpu", values), "%s %po 1.25%");
}

TEST_P(TransportTest, VolumeSteps) {
    struct Case {
        int from, tag, to;
    };
    for (const Case& c :
         {Case{95, 1, 100}, Case{50, 1, 60}, Case{5, 2, 0}, Case{50, 2, 40}, Case{70, 3, 0}}) {
        transport.view.volume = c.from;
        transport.setMenuVolume(c.tag);
        EXPECT_EQ(transport.view.volume, c.to);
        EXPECT_EQ(player.volumecontrol, c.to);
    }
}

TEST_P(TransportTest, PlayActionsCheckTheirMenuItem) {
    transport.setRandom();
    EXPECT_EQ(transport.playaction, 3);
    EXPECT_EQ(transport.view.checkedPlayAction, 3);
    transport.setPlayAction(7);
    EXPECT_EQ(transport.view.playMenuIndex, 7);
    EXPECT_FALSE(transport.view.checkedPlayAction.has_value());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, TransportTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "InAPlaybackProcess" : "InThisProcess");
});

namespace {

// A back end whose library crashes or hangs while a song plays, in its playback process: the
// player goes on. The failures are made by signals to that process here; a real module that
// crashes libxmp follows below.
class BackEndFailureTest : public ::testing::Test {
  protected:
    BackEndFailureTest() : player({tarnolux::MikModDriver::NoSound}), transport(player, host) {
        useDummySound();
        // SIGUSR1 hangs a playback process as a library caught in an endless wait would.
        ::setenv("TARNOLUX_READER_FAULTS", "1", 1);
        player.reader.program = READER_PROGRAM;
        // Shorter than a user's for the tests' sake, still more than a loaded machine's delays.
        player.playbackHangLimit = kHangLimit;
        player.initLibs();
        // The user's order: MilkyPlay, BASSMOD, Mikmod, TFMX.
        player.registerAvailableLibs(std::vector<std::string>{"MilkyPlay", "BASSMOD", "Mikmod", "TFMX"}, 0);
        player.showError = [this](const std::string& text) { errors.push_back(text); };
        for (const char* name : {"first.mod", "second.mod"}) {
            const std::string path = folder.write(name, protrackerToneFixture());
            host.main_record.push_back(recordFor(path));
            host.record.push_back(recordFor(path));
        }
    }
    ~BackEndFailureTest() override {
        transport.stop();
        ::unsetenv("TARNOLUX_READER_FAULTS");
    }
    static constexpr std::chrono::milliseconds kHangLimit{3000};

    void tickUntil(const std::function<bool()>& done) { tickTransportUntil(transport, done); }
    static int count(const TrackRecord& record) { return playCount(record); }
    bool plays(const std::string& name, int lib) {
        return player.isactivemodFile() && transport.currentPlayingObj == name && player.activeLIB == lib;
    }

    TempFolder folder;
    Host host;
    modplayer player;
    Transport transport;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(BackEndFailureTest, ASongWhoseLibraryCrashesPlaysOnTheNextBackEndInTheUsersOrder) {
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
    const pid_t first = player.playbackProcessId();
    ASSERT_GT(first, 0);
    EXPECT_NE(first, ::getpid());

    ::kill(first, SIGSEGV);
    tickUntil([&] { return plays("first.mod", tarnolux::BASSMODLib); });
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(count(host.main_record[0]), 0) << "it did not play through";
    const pid_t second = player.playbackProcessId();
    EXPECT_NE(second, first);

    // BASSMOD hangs on it too: Mikmod plays it.
    ::kill(second, SIGUSR1);
    tickUntil([&] { return plays("first.mod", tarnolux::MikModLib); });

    // The failed back ends are passed over for this file from now on, not for others.
    transport.stop();
    transport.play();
    EXPECT_TRUE(plays("first.mod", tarnolux::MikModLib));
    transport.stop();
    host.selected = 1;
    transport.play();
    EXPECT_TRUE(plays("second.mod", tarnolux::MilkyPlayLib));
}

TEST_F(BackEndFailureTest, WithoutAutomaticChoiceTheSongIsRefusedWithTheReasonAndTheListGoesOn) {
    player.checkautolib = false;
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
    ::kill(player.playbackProcessId(), SIGFPE);
    tickUntil([&] { return plays("second.mod", tarnolux::MilkyPlayLib); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("first.mod"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("MilkyPlay library crashed"), std::string::npos) << errors[0];
    EXPECT_EQ(count(host.main_record[0]), 0);

    // Asked again, it is refused at once with the same reason instead of crashing again.
    transport.stop();
    host.selected = 0;
    transport.play();
    EXPECT_FALSE(player.isactivemodFile());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("crashed"), std::string::npos) << errors[1];
}

// A file its library crashed on is refused to it for the run as at the failure: with the alert,
// saying so, never counted, and a playing list goes on past it. Also when it is opened again before
// the tick took the crash (the stop that opening makes finds it).
TEST_F(BackEndFailureTest, AFileRefusedForTheRunIsRefusedAsAtItsFailureAndNeverCounted) {
    const std::string path = folder.write("short.mod", shortModule(1, 16, false)); // 0.32 s
    host.record.push_back(recordFor(path));
    host.main_record.push_back(recordFor(path));
    player.checkautolib = false;
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
    ::kill(player.playbackProcessId(), SIGFPE);
    // Opened again at once, as a second start, OpenUri or a double click do it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    transport.stop();
    transport.play(host.record[0]);
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_TRUE(transport.currentPlayingObj.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(
        errors[0].find("first.mod\": the MilkyPlay library crashed (Floating point exception) while playing "
                       "it earlier in this run; the file is not given to that library again until Tarnolux "
                       "restarts"),
        std::string::npos)
        << errors[0];
    for (int i = 0; i < 10; ++i) transport.checkplayer();
    EXPECT_FALSE(player.isactivemodFile()) << "nothing else starts instead";
    EXPECT_EQ(count(host.main_record[0]), 0);
    EXPECT_FALSE(host.main_record[0].tbcol6.has_value());

    // Reached by a list that plays round: passed over as a file that does not load, not counted.
    transport.setLoopAll();
    host.selected = 2;
    transport.play();
    tickUntil([&] { return plays("second.mod", tarnolux::MilkyPlayLib); });
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(count(host.main_record[0]), 0);
    EXPECT_EQ(count(host.main_record[2]), 1);
}

// A song whose playback process dies by a fault signal in its first frames, before the first
// tick: however it went (the process killed at once, dead before it answered the play command, or
// its channel closed well before it died), the song is not counted, the crash is shown, and the
// file is refused at its next open, also when that comes before any tick.
TEST_F(BackEndFailureTest, ASongWhoseProcessCrashesInItsFirstFramesIsNeverCountedAndIsRefusedNextTime) {
    const std::string faultFile = folder.file("fault");
    ::setenv("TARNOLUX_PROXY_READER", READER_PROGRAM, 1);
    ::setenv("TARNOLUX_PROXY_FAULT", faultFile.c_str(), 1);
    player.reader.program = PROXY_PROGRAM;
    const struct {
        const char* how;
        const char* proxyFault; // nothing: the process is sent SIGFPE at once
        bool openedBeforeATick;
    } cases[] = {
        {"killed at once", nullptr, false},
        {"killed at once, opened again at once", nullptr, true},
        {"dead before the play command's answer", "crash at play 0", false},
        {"channel closed 400 ms before its end", "crash at play 400", false},
        {"channel closed 400 ms before its end, opened again at once", "crash at play 400", true},
    };
    int files = 0;
    for (const auto& [how, proxyFault, openedBeforeATick] : cases) {
        SCOPED_TRACE(how);
        // A file of its own each time: a crash refuses a file for the rest of the run.
        const std::string name = "crash" + std::to_string(++files) + ".mod";
        const std::string path = folder.write(name, protrackerToneFixture());
        host.record.insert(host.record.begin(), recordFor(path));
        host.main_record.insert(host.main_record.begin(), recordFor(path));
        std::ofstream(faultFile) << (proxyFault ? proxyFault : "") << "\n";
        player.checkautolib = false;
        player.selectLibFromMenu("MilkyPlay");
        errors.clear();
        host.plays.clear();
        host.selected = 0;
        transport.play();
        if (!proxyFault) {
            ASSERT_TRUE(plays(name, tarnolux::MilkyPlayLib));
            const pid_t pid = player.playbackProcessId();
            ::kill(pid, SIGFPE);
            // Dead (as a crash is before the next open comes), not only signalled.
            ASSERT_TRUE(testsupport::eventually([&] { return ::kill(pid, 0) != 0; }));
        }
        std::ofstream(faultFile) << "\n";
        if (!openedBeforeATick) {
            tickUntil([&] { return !errors.empty(); });
            // The list goes on past it (to files refused before, in later cases).
            EXPECT_NE(errors[0].find(name +
                                     "\": the MilkyPlay library crashed (Floating point exception) while "
                                     "playing it"),
                      std::string::npos)
                << errors[0];
        }
        // Opened again (a second start, a hand-over, a double-click, OpenUri): refused.
        const size_t before = errors.size();
        transport.stop();
        transport.play(host.record[0]);
        EXPECT_NE(transport.currentPlayingObj, name);
        ASSERT_EQ(errors.size(), before + 1);
        EXPECT_NE(errors.back().find(name +
                                     "\": the MilkyPlay library crashed (Floating point exception) while "
                                     "playing it earlier in this run"),
                  std::string::npos)
            << errors.back();
        for (int i = 0; i < 5; ++i) transport.checkplayer();
        EXPECT_EQ(count(host.main_record[0]), 0);
        EXPECT_FALSE(host.main_record[0].tbcol6.has_value());
        EXPECT_TRUE(std::none_of(host.plays.begin(), host.plays.end(),
                                 [&](const TrackRecord& r) { return r.tbcol1 == name; }));
        transport.stop();
    }
    player.reader.program = READER_PROGRAM;
    ::unsetenv("TARNOLUX_PROXY_READER");
    ::unsetenv("TARNOLUX_PROXY_FAULT");
}

// A stop given after a song ended by itself while its playback process is late waits, as the
// song's end does, for the process to say whether the song gave sound: a silent song is not
// counted, a sounding one once, and nothing else starts.
TEST_F(BackEndFailureTest, AStopAfterTheSongsEndWaitsForTheLateAnswerOnItsSound) {
    const std::string faultFile = folder.file("fault");
    ::setenv("TARNOLUX_PROXY_READER", READER_PROGRAM, 1);
    ::setenv("TARNOLUX_PROXY_FAULT", faultFile.c_str(), 1);
    player.reader.program = PROXY_PROGRAM;
    player.checkautolib = false;
    const struct {
        const char* name;
        bool sounds;
    } cases[] = {{"silent.mod", false}, {"sounding.mod", true}};
    for (const auto& [name, sounds] : cases) {
        SCOPED_TRACE(name);
        const std::string path = folder.write(name, shortModule(1, 16, false, sounds)); // 0.32 s
        host.record.insert(host.record.begin(), recordFor(path));
        host.main_record.insert(host.main_record.begin(), recordFor(path));
        std::ofstream(faultFile) << "\n";
        host.selected = 0;
        transport.play();
        ASSERT_TRUE(plays(name, tarnolux::MilkyPlayLib)) << player.lastErrorString;
        std::this_thread::sleep_for(std::chrono::milliseconds(800)); // it ended meanwhile
        // The process falls behind: one tick's questions are answered, each 400 ms late, and say
        // that the song ended; then the stop comes, before any other tick.
        std::ofstream(faultFile) << "delay 400\n";
        transport.checkplayer();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        transport.stop();
        EXPECT_EQ(count(host.main_record[0]), 0) << "not before the answer";
        tickUntil([&] { return transport.currentPlayingObj.empty(); });
        EXPECT_EQ(count(host.main_record[0]), sounds ? 1 : 0);
        if (!sounds) {
            EXPECT_NE(transport.view.statusLine.find("gave no sound"), std::string::npos)
                << transport.view.statusLine;
        }
        EXPECT_FALSE(player.isactivemodFile());
        EXPECT_TRUE(transport.stopplay);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    std::ofstream(faultFile) << "\n";
    ::unsetenv("TARNOLUX_PROXY_READER");
    ::unsetenv("TARNOLUX_PROXY_FAULT");
}

TEST_F(BackEndFailureTest, ALibraryThatHangsCostsItsSongAndThePlayerAnswersAgain) {
    player.checkautolib = false;
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
    const pid_t hung = player.playbackProcessId();
    // Stopped first, for longer than the limit: that does not count. Then it runs and hangs.
    ::kill(hung, SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - stopped < kHangLimit + std::chrono::seconds(1)) {
        transport.checkplayer();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(player.playbackProcessId(), hung);
    EXPECT_TRUE(errors.empty());
    ::kill(hung, SIGUSR1);
    ::kill(hung, SIGCONT);
    // Meanwhile the player answers at once, from what the process said last.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(player.isactivemodFile());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    tickUntil([&] { return plays("second.mod", tarnolux::MilkyPlayLib); });
    // The hung process is ended, not left behind.
    EXPECT_NE(::kill(hung, 0), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("first.mod\": the MilkyPlay library stopped answering while playing it"),
              std::string::npos)
        << errors[0];
    // Its library is to blame: the file is refused to it for the run.
    transport.stop();
    host.selected = 0;
    transport.play();
    EXPECT_FALSE(player.isactivemodFile());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("stopped answering"), std::string::npos) << errors[1];
}

// A stopped process (a loaded or swapping machine, a slow sound server) is late, not hung: the
// song goes on in the same process, the player answers meanwhile from the last state the process
// reported, and commands given meanwhile act in their order once it runs.
TEST_F(BackEndFailureTest, AStalledProcessIsWaitedForAndTheSongPlaysOn) {
    player.checkautolib = false;
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
    const pid_t playing = player.playbackProcessId();
    tickUntil([&] { return player.getSngPosition() >= 1; });
    player.spectrumVisible = true;
    ASSERT_NE(player.getFreqArray(), nullptr);
    ::kill(playing, SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    bool paused = false;
    while (std::chrono::steady_clock::now() - stopped < std::chrono::milliseconds(2500)) {
        const auto asked = std::chrono::steady_clock::now();
        transport.checkplayer();
        EXPECT_GE(player.getSngPosition(), 1);
        EXPECT_TRUE(player.isactivemodFile());
        // The spectrum stays as it last was rather than going blank.
        if (!paused) {
            EXPECT_NE(player.getFreqArray(), nullptr);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
        if (!paused && std::chrono::steady_clock::now() - stopped > std::chrono::seconds(1)) {
            transport.pause();
            paused = true;
            EXPECT_TRUE(player.ispausedmodFile());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(playing, SIGCONT);
    // The pause reached the process: it stays paused once it answers again.
    for (int i = 0; i < 20; ++i) {
        transport.checkplayer();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(player.ispausedmodFile());
    EXPECT_EQ(transport.view.playButtonImage, "classicplay.png");
    transport.pause();
    const int64_t before = player.elapsedSngTime();
    tickUntil([&] { return player.elapsedSngTime() > before + 1024; });
    EXPECT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
    EXPECT_EQ(player.playbackProcessId(), playing);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A process ended from outside (the out-of-memory killer, a user's kill) costs its song, with the
// reason, whether the back end was chosen by hand or not (the next one would only play the song
// again from its start); the library is not to blame, so the file plays when it is opened again.
TEST_F(BackEndFailureTest, AProcessEndedFromOutsideCostsOnlyItsSong) {
    const struct {
        int signal;
        const char* reason;
        bool automatic;
    } cases[] = {{SIGKILL, "was ended from outside (Killed)", false},
                 {SIGTERM, "was ended from outside (Terminated)", false},
                 {SIGKILL, "was ended from outside (Killed)", true}};
    for (const auto& [signal, reason, automatic] : cases) {
        SCOPED_TRACE(automatic ? "automatic choice" : "chosen by hand");
        player.checkautolib = automatic;
        errors.clear();
        transport.stop();
        host.selected = 0;
        transport.play();
        ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
        ::kill(player.playbackProcessId(), signal);
        tickUntil([&] { return plays("second.mod", tarnolux::MilkyPlayLib); });
        EXPECT_EQ(count(host.main_record[0]), 0);
        ASSERT_EQ(errors.size(), 1u) << reason;
        EXPECT_NE(errors[0].find("first.mod\": the MilkyPlay library's playback process " +
                                 std::string(reason) + " while playing it"),
                  std::string::npos)
            << errors[0];
        transport.stop();
        host.selected = 0;
        transport.play();
        EXPECT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib)) << reason;
        EXPECT_EQ(errors.size(), 1u) << reason;
    }
}

// Answers that are not the answer to their request end that process with the reason, and are
// never taken as values; one that only comes late and in pieces is taken.
TEST_F(BackEndFailureTest, AnAnswerThatIsNotOneEndsItsProcessWithTheReason) {
    const std::string faultFile = folder.file("fault");
    ::setenv("TARNOLUX_PROXY_READER", READER_PROGRAM, 1);
    ::setenv("TARNOLUX_PROXY_FAULT", faultFile.c_str(), 1);
    player.reader.program = PROXY_PROGRAM;
    const struct {
        const char* fault;
        const char* reason;
        bool automatic = false; // it costs the song with either choice of back end
    } cases[] = {
        {"twice", "sent an answer that belongs to no request"},
        {"short", "sent a short answer"},
        {"subsong", "sent values out of range"},
        {"short", "sent a short answer", true},
        {"split", nullptr},
    };
    for (const auto& [fault, reason, automatic] : cases) {
        player.checkautolib = automatic;
        player.selectLibFromMenu("MilkyPlay"); // automatic choice leaves the last one tried selected
        errors.clear();
        transport.stop();
        host.selected = 0;
        transport.play();
        ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib)) << fault << ": " << player.lastErrorString;
        const pid_t playing = player.playbackProcessId();
        std::ofstream(faultFile) << fault << "\n";
        if (!reason) {
            for (int i = 0; i < 10; ++i) {
                transport.checkplayer();
                EXPECT_GE(player.getSngPosition(), 1);
            }
            EXPECT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib)) << fault;
            EXPECT_EQ(player.playbackProcessId(), playing);
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        tickUntil([&] { return !errors.empty(); });
        std::ofstream(faultFile) << "\n";
        EXPECT_NE(transport.currentPlayingObj, "first.mod") << fault << ": not started again";
        // The list went on to the next track, which the fault may cost too.
        const std::string told = std::accumulate(errors.begin(), errors.end(), std::string());
        EXPECT_NE(told.find("first.mod\": the MilkyPlay library's playback process " + std::string(reason) +
                            " while playing it"),
                  std::string::npos)
            << told;
        EXPECT_NE(player.playbackProcessId(), playing) << fault;
        EXPECT_EQ(player.modfileInfo.CurrentSubSong, 0) << fault;
    }
    // The real processes behind the proxies that were ended went with them: what is left of them
    // runs under a proxy that still runs under this program.
    const auto orphans = [marker = "TARNOLUX_PROXY_FAULT=" + faultFile] {
        const std::vector<int> ours = testsupport::processesWithEnvironment(marker);
        return std::count_if(ours.begin(), ours.end(), [&](int pid) {
            const int parent = testsupport::parentOf(pid);
            return parent != ::getpid() && std::find(ours.begin(), ours.end(), parent) == ours.end();
        });
    };
    EXPECT_TRUE(testsupport::eventually([&] { return orphans() == 0; })) << orphans() << " left";
    ::unsetenv("TARNOLUX_PROXY_READER");
    ::unsetenv("TARNOLUX_PROXY_FAULT");
}

// A process that answers late for a while (a loaded machine: here its answers are held back) plays
// on meanwhile: once it answers again, the time shown is the song's, as far as it was played.
TEST_F(BackEndFailureTest, AfterALatePeriodTheTimeShownIsTheSongs) {
    const std::string faultFile = folder.file("fault");
    ::setenv("TARNOLUX_PROXY_READER", READER_PROGRAM, 1);
    ::setenv("TARNOLUX_PROXY_FAULT", faultFile.c_str(), 1);
    player.reader.program = PROXY_PROGRAM;
    player.checkautolib = false;
    const std::string song = testsupport::testdata("modules/mod/ponylips.mod"); // minutes long
    host.record.insert(host.record.begin(), recordFor(song));
    host.main_record.insert(host.main_record.begin(), recordFor(song));
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("ponylips.mod", tarnolux::MilkyPlayLib)) << player.lastErrorString;
    const auto began = std::chrono::steady_clock::now();
    const auto tick = [&] {
        transport.checkplayer();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    for (int i = 0; i < 10; ++i) tick();
    std::ofstream(faultFile) << "delay 400\n";
    for (int i = 0; i < 40; ++i) tick();
    std::ofstream(faultFile) << "\n";
    const auto played = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    const auto shown = [&] { return double(player.elapsedSngTime()) / 1024; };
    for (int i = 0; i < 40 && shown() < played() - 1; ++i) tick();
    EXPECT_NEAR(shown(), played(), 1) << "the time shown is not the song's";
    EXPECT_TRUE(plays("ponylips.mod", tarnolux::MilkyPlayLib));
    EXPECT_TRUE(errors.empty()) << errors.front();
    ::unsetenv("TARNOLUX_PROXY_READER");
    ::unsetenv("TARNOLUX_PROXY_FAULT");
}

// A song its first library crashed on, which the next back end then plays through within the
// second (a short one), is handed over as any: the status line says it plays and why on that back
// end, no alert shows, it is counted once, and the list goes on.
TEST_F(BackEndFailureTest, AShortSongPlayedThroughAfterACrashIsSaidOnTheStatusLineAndCounted) {
    const std::string path = folder.write("short.mod", shortModule(1, 16, false)); // 0.32 s
    host.record.insert(host.record.begin(), recordFor(path));
    host.main_record.insert(host.main_record.begin(), recordFor(path));
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("short.mod", tarnolux::MilkyPlayLib));
    ::kill(player.playbackProcessId(), SIGSEGV);
    tickUntil([&] {
        return transport.currentPlayingObj != "short.mod" || player.activeLIB != tarnolux::MilkyPlayLib;
    });
    // The tick that handed it over shows it playing on the next back end.
    EXPECT_EQ(player.activeLIB, tarnolux::BASSMODLib);
    const std::string& status = transport.view.statusLine;
    EXPECT_EQ(status.rfind("\"short\" 0:01/", 0), 0u) << status;
    const std::string why =
        " (1/1) - after the MilkyPlay library crashed (Segmentation fault) while playing it";
    EXPECT_TRUE(status.size() > why.size() &&
                status.compare(status.size() - why.size(), why.size(), why) == 0)
        << status;
    tickUntil([&] { return plays("first.mod", tarnolux::MilkyPlayLib); });
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(count(host.main_record[0]), 1);
    // The next track's status says nothing of it.
    transport.checkplayer();
    EXPECT_EQ(transport.view.statusLine.find(" - after "), std::string::npos) << transport.view.statusLine;
}

// A file every library hangs on while loading it: the play command gives up within 10 s in all,
// and its one box names each back end and why.
TEST_F(BackEndFailureTest, OnePlayCommandWaitsAtMostTenSecondsHoweverManyBackEndsHang) {
    const std::string path = folder.write("hang.mod", Bytes(1084).put(0, "READER-HANG"));
    host.record.insert(host.record.begin(), recordFor(path));
    host.main_record.insert(host.main_record.begin(), recordFor(path));
    host.selected = 0;
    const auto asked = std::chrono::steady_clock::now();
    transport.play();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_FALSE(player.isactivemodFile());
    ASSERT_EQ(errors.size(), 1u);
    for (const char* name : {"MilkyPlay", "BASSMOD", "Mikmod"})
        EXPECT_NE(errors[0].find("the " + std::string(name) + " library did not load it within"),
                  std::string::npos)
            << errors[0];
}

// A real module that libxmp 4.5 loads and then crashes on about a second into the song (see
// CrashingModules.h); libopenmpt plays it through, 3.8 s.
TEST_F(BackEndFailureTest, AModuleThatCrashesLibxmpWhilePlayingIsPlayedThroughByBassmodAndTheListGoesOn) {
    const std::string bytes = crashingmodules::moduleThatCrashesLibxmpWhilePlaying();
    const std::string crash = folder.write("crash.mod", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    host.record.insert(host.record.begin(), recordFor(crash));
    host.main_record.insert(host.main_record.begin(), recordFor(crash));
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("crash.mod", tarnolux::MilkyPlayLib)) << player.lastErrorString;
    // Within a few seconds libxmp is gone and libopenmpt plays the song; the status line says why.
    tickUntil([&] { return plays("crash.mod", tarnolux::BASSMODLib); });
    EXPECT_TRUE(errors.empty());
    transport.checkplayer();
    EXPECT_NE(transport.view.statusLine.find(
                  " - after the MilkyPlay library crashed (Segmentation fault) while playing it"),
              std::string::npos)
        << transport.view.statusLine;
    // It plays to its end, is counted, and the list goes on with the next track (libxmp again).
    tickUntil([&] { return plays("first.mod", tarnolux::MilkyPlayLib); });
    EXPECT_EQ(count(host.main_record[0]), 1);
}

TEST_F(BackEndFailureTest, AModuleThatCrashesLibxmpIsRefusedWhenOnlyLibxmpMayPlayIt) {
    const std::string bytes = crashingmodules::moduleThatCrashesLibxmpWhilePlaying();
    const std::string crash = folder.write("crash.mod", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    host.record.insert(host.record.begin(), recordFor(crash));
    host.main_record.insert(host.main_record.begin(), recordFor(crash));
    player.checkautolib = false;
    host.selected = 0;
    transport.play();
    ASSERT_TRUE(plays("crash.mod", tarnolux::MilkyPlayLib)) << player.lastErrorString;
    tickUntil([&] { return plays("first.mod", tarnolux::MilkyPlayLib); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the MilkyPlay library crashed (Segmentation fault) while playing it"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(count(host.main_record[0]), 0);
}

// A file refused for the run, double-clicked: its refusal is said once, and nothing else starts. A
// list started by a double-click on the track before it passes over it with one refusal and goes
// on to the track after it.
TEST_F(BackEndFailureTest, ADoubleClickedRefusedFileIsRefusedOnceAndAListPassesOverItOnce) {
    const std::string path = folder.write("short.mod", shortModule(1, 16, false)); // 0.32 s
    host.record.insert(host.record.begin(), recordFor(path));
    host.main_record.insert(host.main_record.begin(), recordFor(path));
    player.checkautolib = false;
    host.selected = 1;
    transport.play();
    ASSERT_TRUE(plays("first.mod", tarnolux::MilkyPlayLib));
    ::kill(player.playbackProcessId(), SIGFPE);
    tickUntil([&] { return plays("second.mod", tarnolux::MilkyPlayLib); });
    const auto refusals = [&] {
        return std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
            return e.find("first.mod\": the MilkyPlay library crashed (Floating point exception) while "
                          "playing it "
                          "earlier in this run") != std::string::npos;
        });
    };
    ASSERT_EQ(refusals(), 0);

    host.selected = 1;
    transport.doubleclick(true);
    for (int i = 0; i < 20; ++i) {
        transport.checkplayer();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(refusals(), 1);
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_TRUE(transport.currentPlayingObj.empty());

    errors.clear();
    host.selected = 0;
    transport.doubleclick(true);
    ASSERT_TRUE(plays("short.mod", tarnolux::MilkyPlayLib));
    tickUntil([&] { return plays("second.mod", tarnolux::MilkyPlayLib); });
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(count(host.main_record[0]), 1);
    EXPECT_EQ(count(host.main_record[1]), 0);
}
