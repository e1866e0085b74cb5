// Files being added are read by a reader process: a decoding library that crashes or hangs on a
// damaged file costs that file, which is left out with its reason, and the add goes on.

#include "KVArchivHelper.h"
#include "ModuleReading.h"
#include "PlaylistStore.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

using namespace tarnolux;
using storesupport::Library;

namespace {

// The reader crashes on a file starting "READER-CRASH" and hangs on "READER-HANG" (see the
// reader's test marks); the variable reaches the reader through the environment.
struct ReaderLibrary : Library {
    ReaderLibrary() {
        ::setenv("TARNOLUX_READER_FAULTS", "1", 1);
        player.reader.program = READER_PROGRAM;
        player.reader.timeLimit = std::chrono::milliseconds(3000);
        player.reportLeftOut = [this](const auto& files) { reports.push_back(files); };
    }
    ~ReaderLibrary() { ::unsetenv("TARNOLUX_READER_FAULTS"); }
    std::string mark(const std::string& name, const std::string& text) const {
        return folder.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // In the last report.
    const modplayer::LeftOutFile* leftOut(const std::string& path) const {
        if (reports.empty()) return nullptr;
        const auto found = std::find_if(reports.back().begin(), reports.back().end(),
                                        [&](const auto& file) { return file.path == path; });
        return found == reports.back().end() ? nullptr : &*found;
    }
    std::vector<std::string> reported(size_t report) const {
        std::vector<std::string> names;
        if (report < reports.size())
            for (const auto& file : reports[report])
                names.push_back(std::filesystem::path(file.path).filename());
        return names;
    }
    // What each add reported, in order.
    std::vector<std::vector<modplayer::LeftOutFile>> reports;
};

} // namespace

TEST(ReaderProcess, ReadsAModuleAsThisProcessWould) {
    const std::string path = testsupport::testdata("modules/mod/ponylips.mod");
    ReaderProcess reader;
    reader.program = READER_PROGRAM;
    const ReaderProcess::Result result = reader.read(path, false);
    ASSERT_TRUE(result.reading) << result.failure;
    const ModuleReading here = readModuleFile(path, false);
    EXPECT_EQ(result.reading->trackName, here.trackName);
    EXPECT_EQ(result.reading->typeName, "Protracker");
    EXPECT_EQ(result.reading->length, here.length);
    EXPECT_GT(result.reading->length, 100 * 176400); // ponylips lasts about two minutes
}

TEST(ReaderProcess, AnswerKeepsEveryByteOfANameAndRefusesGarbage) {
    const ModuleReading reading{std::string("a\nb\x04\x1a\0c", 7), "Protracker", 12345};
    const auto back = decodeModuleReading(encodeModuleReading(reading));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->trackName, reading.trackName);
    EXPECT_EQ(back->length, 12345);
    for (const char* garbage :
         {"", "name zz\ntype \nlength 1\n", "name \ntype \nlength -4\n", "name \ntype \n"})
        EXPECT_FALSE(decodeModuleReading(garbage)) << garbage;
}

TEST(ReaderProcess, AFolderWithFilesThatCrashOrHangTheReaderIsAddedWithoutThem) {
    ReaderLibrary library;
    const std::string first = library.module("mod/ponylips.mod", "a-ponylips.mod");
    const std::string crash = library.mark("b-crash.med", "READER-CRASH");
    const std::string hang = library.mark("c-hang.lha", "READER-HANG");
    const std::string last = library.module("xm/stereo.xm", "d-stereo.xm");
    const auto started = std::chrono::steady_clock::now();
    library.player.loadlistFromFolder(library.folder.path().string());
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(20)); // the hang costs its time limit, not more

    EXPECT_EQ(library.names(library.player.main_record),
              (std::vector<std::string>{"a-ponylips.mod", "d-stereo.xm"}));
    EXPECT_GT(library.player.main_record.front().tbcol_length.value_or(0), 100 * 176400);
    ASSERT_EQ(library.reports.size(), 1u);
    ASSERT_EQ(library.reports[0].size(), 2u);
    ASSERT_TRUE(library.leftOut(crash));
    EXPECT_NE(library.leftOut(crash)->reason.find("crashed"), std::string::npos)
        << library.leftOut(crash)->reason;
    ASSERT_TRUE(library.leftOut(hang));
    EXPECT_NE(library.leftOut(hang)->reason.find("longer than"), std::string::npos)
        << library.leftOut(hang)->reason;
    // The two good files are stored.
    EXPECT_EQ(library.names(loadPlaylist(library.defaults, MainLibraryName)),
              (std::vector<std::string>{"a-ponylips.mod", "d-stereo.xm"}));

    // Reported when the add ended: nothing is left for a later one.
    EXPECT_TRUE(library.player.leftOut.empty());
    library.player.reportLeftOutFiles();
    EXPECT_EQ(library.reports.size(), 1u);
}

// Each add reports what it left out when it ends, whatever the source, and only its own files;
// a file the reader crashes on is never carried over into the next add's report.
TEST(ReaderProcess, EveryAddEndsWithItsOwnReport) {
    ReaderLibrary library;
    modplayer& player = library.player;
    const std::string good = library.module("mod/ponylips.mod", "good.mod");
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> sources = {
        {"chosen files", [&](const std::string& path) { player.loadfiles({path}); }},
        {"chosen folder",
         [&](const std::string& path) {
             player.loadlistFromFolder(std::filesystem::path(path).parent_path().string());
         }},
        {"drop", [&](const std::string& path) { player.addDragDroptorecord({path}, -1); }},
        {"opened by the system", [&](const std::string& path) { player.openFiles({path}); }},
    };
    int file = 0;
    for (const auto& [source, add] : sources) {
        SCOPED_TRACE(source);
        // Twice in a row: the second add must not be the one that reports the first's file.
        for (int round = 0; round < 2; ++round) {
            const std::string name = "crash" + std::to_string(++file) + ".med";
            const std::string crash =
                library.folder.write("adds/" + std::to_string(file) + "/" + name,
                                     {'R', 'E', 'A', 'D', 'E', 'R', '-', 'C', 'R', 'A', 'S', 'H'});
            const size_t before = library.reports.size();
            add(crash);
            ASSERT_EQ(library.reports.size(), before + 1);
            EXPECT_EQ(library.reported(before), std::vector<std::string>{name});
            EXPECT_TRUE(player.leftOut.empty());
        }
    }
    // An add that leaves nothing out says nothing.
    const size_t before = library.reports.size();
    player.loadfiles({good});
    EXPECT_EQ(library.reports.size(), before);
    EXPECT_EQ(library.names(player.main_record), std::vector<std::string>{"good.mod"});
}

// An add that starts while a running one lets other events run (a hand-over served then) reports
// its own files when it ends; the running add keeps its own for its end.
TEST(ReaderProcess, AnAddStartedDuringAnotherReportsOnItsOwn) {
    ReaderLibrary library;
    modplayer& player = library.player;
    library.mark("outer/a-crash.med", "READER-CRASH");
    // The reader hangs on the second file until its time limit, so the outer add surely waits
    // there (a crash can end before the first wait).
    library.mark("outer/b-hang.med", "READER-HANG");
    player.reader.timeLimit = std::chrono::seconds(2);
    const std::string inner = library.mark("inner/handed-over.med", "READER-CRASH");
    bool handedOver = false;
    std::vector<size_t> reportsSeenInside;
    player.reader.whileWaiting = [&] {
        // While the outer add waits for the reader on its second file: the event loop serves a
        // hand-over.
        if (!handedOver && player.leftOut.size() == 1) {
            handedOver = true;
            const bool others = std::exchange(player.otherEventsRun, true);
            player.openFiles({inner});
            player.otherEventsRun = others;
            reportsSeenInside.push_back(library.reports.size());
        }
        return true;
    };
    player.loadlistFromFolder(library.folder.file("outer"));
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(reportsSeenInside, std::vector<size_t>{1}); // the hand-over's, before the outer add ended
    ASSERT_EQ(library.reports.size(), 2u);
    EXPECT_EQ(library.reported(0), std::vector<std::string>{"handed-over.med"});
    EXPECT_EQ(library.reported(1), (std::vector<std::string>{"a-crash.med", "b-hang.med"}));
}

TEST(ReaderProcess, RecordsAreSavedWhileTheAddGoesOn) {
    ReaderLibrary library;
    library.player.saveWhileAdding = std::chrono::milliseconds(0);
    library.module("mod/ponylips.mod", "a-ponylips.mod");
    library.mark("b-hang.mod", "READER-HANG");
    // While the reader hangs on the second file, the first one is already on disk.
    std::vector<std::string> storedMeanwhile;
    library.player.reader.whileWaiting = [&] {
        mac::UserDefaults stored(library.defaults.path());
        storedMeanwhile = library.names(loadPlaylist(stored, MainLibraryName));
        return true;
    };
    library.player.loadlistFromFolder(library.folder.path().string());
    EXPECT_EQ(storedMeanwhile, std::vector<std::string>{"a-ponylips.mod"});
}

TEST(ReaderProcess, AnAddThatIsToldToStopEndsAtOnceAndKeepsWhatItHas) {
    ReaderLibrary library;
    library.player.reader.timeLimit = std::chrono::seconds(60);
    library.module("mod/ponylips.mod", "a-ponylips.mod");
    library.mark("b-hang.mod", "READER-HANG");
    library.module("xm/stereo.xm", "c-stereo.xm");
    int waits = 0;
    // Told to stop while it waits for the reader on the second file.
    library.player.reader.whileWaiting = [&] { return library.player.main_record.empty() || ++waits < 10; };
    const auto started = std::chrono::steady_clock::now();
    library.player.loadlistFromFolder(library.folder.path().string());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)); // not the 60 s limit
    EXPECT_EQ(library.names(loadPlaylist(library.defaults, MainLibraryName)),
              std::vector<std::string>{"a-ponylips.mod"});
}

TEST(ReaderProcess, DamagedArchivesAreLeftOutWithTheirReason) {
    ReaderLibrary library;
    library.player.unpackArchive = [](const std::string& path) {
        return KVArchivHelper::entpacke(path).value_or(std::vector<std::string>{});
    };
    // A zip cut short, and the malformed package of the shared test data.
    std::vector<uint8_t> zip = testsupport::readAll(testsupport::testdata("archives/ponylips.64.zip"));
    zip.resize(100);
    const std::string cut = library.folder.write("cut.zip", zip);
    const std::string umx = library.folder.write(
        "invalid_objname.umx", testsupport::readAll(testsupport::testdata("archives/invalid_objname.umx")));
    const std::string good = library.folder.write(
        "ponylips.64.zip", testsupport::readAll(testsupport::testdata("archives/ponylips.64.zip")));
    library.player.addDragDroptorecord({cut, umx, good}, -1);
    EXPECT_EQ(library.names(library.player.main_record), std::vector<std::string>{"ponylips.64.zip"});
    ASSERT_EQ(library.reports.size(), 1u);
    ASSERT_EQ(library.reports[0].size(), 2u);
    for (const auto& file : library.reports[0]) EXPECT_EQ(file.reason, "Found no module in the archive");
}

TEST(ReaderProcess, AFileThatCrashesTheReaderIsNotPlayed) {
    ReaderLibrary library;
    library.player.initLibs();
    const std::string crash = library.mark("crash.mod", "READER-CRASH");
    TrackRecord object;
    object.tbcol1 = "crash.mod";
    object.tbcol3 = library.folder.path().string();
    for (int lib : {MilkyPlayLib, BASSMODLib, MikModLib}) {
        library.player.activeLIB = lib;
        EXPECT_FALSE(library.player.loadmodFile(crash, object));
        EXPECT_NE(library.player.lastErrorString.find("crashed"), std::string::npos)
            << library.player.lastErrorString;
    }
    // A sound file passes and plays.
    const std::string good = library.module("mod/ponylips.mod", "ponylips.mod");
    library.player.activeLIB = MilkyPlayLib;
    EXPECT_TRUE(library.player.loadmodFile(good, object)) << library.player.lastErrorString;
}
