/*
 * Checks the track converter: output file names and timidity's command line, conversion through a
 * shell stub standing in for timidity, and the internal conversion that renders modules and TFMX
 * songs to WAV. Each test builds TrackRecords and runs convertTracks, or a TrackConverter on its
 * own thread, then reads the ConversionReport's written, failed and skipped lists and the log
 * lines the run passes back. WAV lengths are judged from the size of the data chunk. The last
 * tests set TARNOLUX_READER_FAULTS and pass READER_PROGRAM, so that files marked READER-CRASH
 * crash the reader process doing the conversion.
 */
#include "KVMilkyPlay.h"
#include "KVTFMX.h"
#include "TestSupport.h"
#include "CrashingModules.h"
#include "TrackConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace tarnolux;
using testsupport::TempFolder;
using testsupport::testdata;
namespace fs = std::filesystem;

namespace {

// tbcol1 holds the file name, tbcol3 its folder and tbcol2 the track name; the converter rebuilds
// the input path from the first two, as "/music/song.mod" comes back in the timidity arguments
// below.
TrackRecord trackRecord(const std::string& path, const std::string& trackName = "") {
    TrackRecord record;
    record.tbcol1 = fs::path(path).filename().string();
    record.tbcol3 = fs::path(path).parent_path().string();
    record.tbcol2 = trackName;
    return record;
}

// The size of a WAV file's data chunk; 0 when there is none.
uint32_t wavDataBytes(const std::string& path) {
    // Walks the RIFF chunks after the 12-byte header: each has a 4-byte id and a 4-byte size, read
    // in host byte order, and a body padded to an even length. A 16-byte "fmt " chunk at 12 puts
    // the next one at 12 + 8 + 16 = 36.
    const std::vector<uint8_t> bytes = testsupport::readAll(path);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) return size;
        at += 8 + size + (size & 1);
    }
    return 0;
}

// The whole file as text; empty when it cannot be opened.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stop flag is never raised here, so every record is tried; log lines are appended only when a
// log is given.
ConversionReport convert(const std::vector<TrackRecord>& records, const ConvertSettings& settings,
                         std::string* log = nullptr) {
    std::atomic<bool> stop{false};
    return convertTracks(records, settings, stop, [&](const std::string& line) {
        if (log) *log += line;
    });
}

TEST(ConversionNamesTest, FileNamesAndTimidityArguments) {
    EXPECT_EQ(makeCleanFilename("a/b:c \"d\" ~*|\\  "), "a_b_c _d_ ____");
    ConvertSettings settings;
    settings.convertOutput = "/out";
    const TrackRecord song = trackRecord("/music/song.mod", "My/Song: \"One\"  ");
    // The internal path keeps the module's extension and adds ".wav"; the timidity path replaces
    // the extension.
    EXPECT_EQ(internalOutputPath(song, settings), "/out/song.mod.wav");
    EXPECT_EQ(timidityOutputPath(song, settings), "/out/song.wav");
    settings.convertUseTrackname = true;
    // With the track name, the cleaned name is used and its trailing spaces are gone.
    EXPECT_EQ(internalOutputPath(song, settings), "/out/My_Song_ _One_.wav");
    // The song number goes before ".wav" as two digits with a leading underscore.
    EXPECT_EQ(numberedOutputPath("/out/mdat.x.wav", 3), "/out/mdat.x_03.wav");

    settings.convertUseTrackname = false;
    settings.convertPath = "/bin/timidity";
    settings.timidityConfig = "/cfg";
    settings.volume = 80;
    settings.reverb = 20;
    // With the format flags at their defaults: -a for antialiasing, -s 44100, -OwS for a stereo
    // WAV, -A with the volume and -EFreverb=1,<reverb>.
    EXPECT_EQ(timidityArguments(song, settings),
              (std::vector<std::string>{"/bin/timidity", "-c", "/cfg", "-a", "-s", "44100", "-OwS", "-A",
                                        "80", "-EFreverb=1,20", "-o", "/out/song.wav", "/music/song.mod"}));
    // Clearing the four flags drops -a, lowers the rate to 22000 and asks for -OaM, a mono AIFF,
    // which also changes the output's extension.
    settings.convertFormat = settings.convertStereo = settings.convertAA = settings.convertFreq = false;
    EXPECT_EQ(timidityArguments(song, settings),
              (std::vector<std::string>{"/bin/timidity", "-c", "/cfg", "-s", "22000", "-OaM", "-A", "80",
                                        "-EFreverb=1,20", "-o", "/out/song.aiff", "/music/song.mod"}));
}

// The stand-in for timidity logs its arguments and writes the file after "-o"; "fail" in the
// input's name makes it fail, "slow" makes it sleep (as itself: ending it leaves nothing behind).
class StubConverterTest : public ::testing::Test {
  protected:
    StubConverterTest() {
        // The script appends each call's arguments to the "calls" file, takes the last argument
        // (the input) with the empty for-loop, and writes "sound" to the argument after "-o".
        program = folder.file("timidity");
        std::ofstream(program) << "#!/bin/sh\n"
                                  "echo \"$@\" >> '"
                               << folder.file("calls")
                               << "'\n"
                                  "for last; do :; done\n"
                                  "case \"$last\" in *slow*) exec sleep 20;; *fail*) exit 3;; esac\n"
                                  "while [ \"$1\" != -o ]; do shift; done\n"
                                  "echo sound > \"$2\"\n";
        // owner_all makes the script executable, as the converter runs it as a program.
        fs::permissions(program, fs::perms::owner_all);
        settings.method = ConvertWithTimidity;
        settings.convertPath = program;
        // The config's folder does not exist yet; the installation check below must leave a
        // regular file there.
        settings.timidityConfig = folder.file("cfg/timidity.cfg");
        settings.convertOutput = folder.file("out");
    }
    TempFolder folder;
    std::string program;
    ConvertSettings settings;
};

// Four records: one converted, one whose output exists already, one the stub fails on, and one
// whose input does not exist; the last two kinds make the two skipped.
TEST_F(StubConverterTest, WritesEachTrackSkipsExistingOutputsAndReportsFailures) {
    ASSERT_EQ(checkTimidityInstallation(settings), "");
    EXPECT_TRUE(fs::is_regular_file(settings.timidityConfig));
    const std::string song = folder.write("in/song.mod", {1, 2, 3});
    const std::string kept = folder.write("in/kept.mod", {1});
    const std::string bad = folder.write("in/fail.mod", {1});
    fs::create_directories(settings.convertOutput);
    std::ofstream(folder.file("out/kept.wav")) << "old";

    std::string log;
    const ConversionReport report = convert(
        {trackRecord(song), trackRecord(kept), trackRecord(bad), trackRecord(folder.file("in/gone.mod"))},
        settings, &log);
    EXPECT_EQ(report.written, std::vector<std::string>{folder.file("out/song.wav")});
    EXPECT_EQ(report.failed, std::vector<std::string>{bad});
    EXPECT_EQ(report.skipped.size(), 2u);
    EXPECT_EQ(readText(folder.file("out/kept.wav")), "old");
    EXPECT_FALSE(fs::exists(folder.file("out/fail.wav")));
    const std::string calls = readText(folder.file("calls"));
    EXPECT_NE(calls.find("-o " + folder.file("out/song.wav") + " " + song), std::string::npos);
    // The existing output is checked before the program starts, so "kept" never reaches the calls
    // file.
    EXPECT_EQ(calls.find("kept"), std::string::npos); // never started for an existing output
    EXPECT_NE(log.find("1 written, 1 failed, 2 skipped"), std::string::npos);

    // Without the program nothing is converted and every record is reported.
    settings.convertPath = folder.file("missing");
    EXPECT_NE(checkTimidityInstallation(settings).find("missing"), std::string::npos);
    log.clear();
    const ConversionReport none = convert({trackRecord(song)}, settings, &log);
    EXPECT_EQ(none.failed, std::vector<std::string>{song});
    EXPECT_NE(log.find("Could not find"), std::string::npos);
}

// The stub sleeps 20 s on "slow" inputs, so stopping within 5 s shows the running process is ended
// rather than waited for; finished has run by the time stop returns.
TEST_F(StubConverterTest, StoppingEndsTheRunningProcessAndJoins) {
    TrackConverter converter;
    ConversionReport last;
    bool reported = false;
    converter.finished = [&](const ConversionReport& report) {
        last = report;
        reported = true;
    };
    const std::string slow = folder.write("in/slow.mod", {1});
    ASSERT_TRUE(converter.start({trackRecord(slow), trackRecord(slow)}, settings));
    EXPECT_FALSE(converter.start({trackRecord(slow)}, settings)); // one conversion at a time
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = std::chrono::steady_clock::now();
    converter.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(converter.running());
    ASSERT_TRUE(reported);
    EXPECT_EQ(last.failed.size(), 1u); // the second record was never started
    EXPECT_TRUE(last.written.empty());
}

TEST(InternalConversionTest, ModuleBecomesWavOfItsLength) {
    TempFolder folder;
    ConvertSettings settings;
    settings.convertOutput = folder.file("out");
    const std::string module = testdata("modules/mod/fairli.mod");
    TrackConverter converter;
    ASSERT_TRUE(converter.start({trackRecord(module)}, settings));
    converter.wait();
    const std::string wav = folder.file("out/fairli.mod.wav");
    ASSERT_TRUE(fs::is_regular_file(wav));
    mac::KVMilkyPlay milkyplay;
    const int seconds = milkyplay.getSongLengthFromFile(module, false, -1);
    ASSERT_GT(seconds, 40);
    // 176400 bytes per second is 44100 frames of two 16-bit channels; a 45 s module gives about 7
    // 938 000 data bytes, and the WAV must lie within one second of MilkyPlay's length.
    EXPECT_NEAR(wavDataBytes(wav) / 176400.0, seconds, 1.0);

    // A second run leaves the file alone; overwriting replaces it.
    std::ofstream(wav) << "mine";
    ConversionReport report = convert({trackRecord(module)}, settings);
    EXPECT_EQ(report.skipped, std::vector<std::string>{wav});
    EXPECT_EQ(readText(wav), "mine");
    settings.convertOverwriteFile = true;
    report = convert({trackRecord(module)}, settings);
    EXPECT_EQ(report.written, std::vector<std::string>{wav});
    EXPECT_NEAR(wavDataBytes(wav) / 176400.0, seconds, 1.0);

    // Not a module: failed, and no file is left.
    const std::string junk = folder.write("junk.mod", std::vector<uint8_t>(3000, 7));
    // 3000 bytes of 7 are no module: the record fails and no partial WAV is left in the output
    // folder.
    report = convert({trackRecord(junk)}, settings);
    EXPECT_EQ(report.failed, std::vector<std::string>{junk});
    EXPECT_FALSE(fs::exists(folder.file("out/junk.mod.wav")));
}

TEST(InternalConversionTest, SongsShorterThanASecondAreWrittenInFull) {
    TempFolder folder;
    ConvertSettings settings;
    settings.convertOutput = folder.file("out");
    // An XM goes through the MilkyPlay framework, an IT through the information reader's library.
    const struct {
        const char* module;
        uint32_t frames; // what the libraries render of it
    } cases[] = {{"xm/openmpt_NoteOffFade.xm", 21168}, {"it/openmpt_swing1.it", 42336}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        const std::string module = testdata(std::string("modules/") + c.module);
        std::string log;
        const ConversionReport report = convert({trackRecord(module)}, settings, &log);
        const std::string wav = folder.file("out/" + fs::path(module).filename().string() + ".wav");
        EXPECT_TRUE(report.failed.empty()) << log;
        ASSERT_EQ(report.written, std::vector<std::string>{wav}) << log;
        // Even a song this short is logged as about one second long.
        EXPECT_NE(log.find("Song Length : ~1 sec"), std::string::npos) << log;
        // Four bytes make one stereo 16-bit frame; a block of up to 1024 frames of difference is
        // allowed.
        EXPECT_NEAR(double(wavDataBytes(wav)) / 4, c.frames, 1024);
    }

    // A real failure says why.
    const std::string junk = folder.write("junk.it", std::vector<uint8_t>(3000, 7));
    std::string log;
    EXPECT_EQ(convert({trackRecord(junk)}, settings, &log).failed, std::vector<std::string>{junk});
    const std::string failure = "Error converting : junk.it\n";
    const size_t at = log.find(failure);
    ASSERT_NE(at, std::string::npos) << log;
    // The character right after the failure line must not be a bare newline: a reason follows on
    // the same line.
    EXPECT_NE(log.substr(at + failure.size(), 1), "\n") << "no reason given: " << log;
}

TEST(InternalConversionTest, TfmxPairGivesOneNumberedFilePerSong) {
    TempFolder folder;
    ConvertSettings settings;
    settings.convertOutput = folder.file("out");
    const std::string song = testdata("tfmx/mdat.Turrican2_world_1");
    auto tfmx = mac::KVTFMX::init();
    ASSERT_TRUE(tfmx);
    const mac::KVTFMX::TrackInformation info = tfmx->readInformationAtPath(song);
    ASSERT_GE(info.SongsCount, 3);
    fs::create_directories(settings.convertOutput);
    // The second song's output exists beforehand, so it is skipped and kept, leaving SongsCount -
    // 1 songs to write or fail.
    std::ofstream(folder.file("out/mdat.Turrican2_world_1_02.wav")) << "mine";
    const ConversionReport report = convert({trackRecord(song)}, settings);
    EXPECT_EQ(report.skipped, std::vector<std::string>{folder.file("out/mdat.Turrican2_world_1_02.wav")});
    EXPECT_EQ(readText(folder.file("out/mdat.Turrican2_world_1_02.wav")), "mine");
    // A song that ends before it sounds gives no file and is reported; every other song has one.
    EXPECT_LE(report.failed.size(), 1u);
    ASSERT_EQ(report.written.size() + report.failed.size(), size_t(info.SongsCount - 1));
    for (int i = 1; i <= info.SongsCount; ++i) {
        if (i == 2) continue;
        char name[64];
        std::snprintf(name, sizeof name, "out/mdat.Turrican2_world_1_%02d.wav", i);
        const bool written = std::find(report.written.begin(), report.written.end(), folder.file(name)) !=
                             report.written.end();
        if (written) {
            // Each written song holds at least one second of sound, 176400 data bytes.
            EXPECT_GE(wavDataBytes(folder.file(name)), 176400u) << name;
        } else {
            EXPECT_FALSE(fs::exists(folder.file(name))) << name;
        }
    }
    // Songs are numbered from 1, and the first written is song 1's file.
    EXPECT_EQ(report.written.front(), folder.file("out/mdat.Turrican2_world_1_01.wav"));
}

} // namespace

// Real modules that libxmp 4.5 crashes on, or plays without end, while writing: libopenmpt writes
// them, the songs' 3.8 s.
TEST(InternalConversionTest, AModuleThatLibxmpCrashesOnOrNeverEndsIsWrittenByTheOtherLibrary) {
    TempFolder folder;
    ConvertSettings settings;
    settings.convertOutput = folder.file("out");
    std::vector<TrackRecord> records;
    for (const auto& [name, bytes] :
         {std::pair{"crash.mod", crashingmodules::moduleThatCrashesLibxmpWhilePlaying()},
          std::pair{"endless.mod", crashingmodules::moduleThatLibxmpPlaysWithoutEnd()}})
        records.push_back(trackRecord(folder.write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()))));
    std::atomic<bool> stop{false};
    std::string log;
    // The last argument names the reader program, which the conversion may run the other library
    // in when libxmp crashes or never ends.
    const ConversionReport report = convertTracks(
        records, settings, stop, [&](const std::string& line) { log += line; }, READER_PROGRAM);
    EXPECT_TRUE(report.failed.empty()) << log;
    ASSERT_EQ(report.written.size(), 2u) << log;
    for (const std::string& written : report.written) {
        // The 44 bytes taken off are the WAV header; 3.9 s of stereo 16-bit sound is about 688 000
        // bytes, within 0.3 s either way.
        const auto seconds = double(fs::file_size(written) - 44) / 176400;
        EXPECT_NEAR(seconds, 3.9, 0.3) << written;
    }
}

namespace {

// Conversions in reader processes that crash on a file starting with "READER-CRASH".
struct CrashingReaders {
    // The variable lets the reader program crash on marked files; the destructor removes it so
    // later tests run without it.
    CrashingReaders() {
        ::setenv("TARNOLUX_READER_FAULTS", "1", 1);
        settings.convertOutput = folder.file("out");
    }
    ~CrashingReaders() { ::unsetenv("TARNOLUX_READER_FAULTS"); }
    // A file holding only the mark, which the reader crashes on when faults are on.
    std::string crashingFile(const std::string& name) const {
        const std::string mark = "READER-CRASH";
        return folder.write(name, std::vector<uint8_t>(mark.begin(), mark.end()));
    }
    ConversionReport convert(const std::vector<TrackRecord>& records, std::string& log) const {
        std::atomic<bool> stop{false};
        return convertTracks(
            records, settings, stop, [&](const std::string& line) { log += line; }, READER_PROGRAM);
    }
    TempFolder folder;
    ConvertSettings settings;
};

} // namespace

TEST(InternalConversionTest, AFileThatCrashesTheReaderIsNotWrittenAndTheRunGoesOn) {
    CrashingReaders run;
    TempFolder& folder = run.folder;
    const std::string crash = run.crashingFile("crash.mod");
    const std::string module = testdata("modules/mod/fairli.mod");
    std::string log;
    // The crashing file comes first, so fairli.mod being written shows the run goes on after the
    // crash.
    const ConversionReport report = run.convert({trackRecord(crash), trackRecord(module)}, log);
    EXPECT_EQ(report.failed, std::vector<std::string>{crash});
    EXPECT_NE(log.find("crashed"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(folder.file("out/crash.mod.wav")));
    EXPECT_EQ(report.written, std::vector<std::string>{folder.file("out/fairli.mod.wav")});
}

// A file that neither library writes is told with each library's name and its own reason: one
// that crashes both, and files neither takes for a module.
TEST(InternalConversionTest, WhatNeitherLibraryWritesIsToldWithEachLibrarysReason) {
    CrashingReaders run;
    const struct {
        std::string file;
        // Null for the junk files: any non-empty reason passes.
        const char* eachSays; // in both libraries' reasons; nothing: any reason
    } cases[] = {{run.crashingFile("crash.mod"), "crashed on it"},
                 {run.folder.write("junk.mod", std::vector<uint8_t>(3000, 7)), nullptr},
                 {run.folder.write("junk.it", std::vector<uint8_t>(3000, 7)), nullptr}};
    for (const auto& c : cases) {
        const std::string name = fs::path(c.file).filename().string();
        SCOPED_TRACE(name);
        std::string log;
        const ConversionReport report = run.convert({trackRecord(c.file)}, log);
        EXPECT_EQ(report.failed, std::vector<std::string>{c.file});
        const std::string failure = "Error converting : " + name + "\n";
        const size_t at = log.find(failure);
        ASSERT_NE(at, std::string::npos) << log;
        // The two lines after it, in either order.
        std::vector<std::string> lines;
        size_t from = at + failure.size();
        for (int i = 0; i < 2; ++i) {
            const size_t end = log.find('\n', from);
            ASSERT_NE(end, std::string::npos) << log;
            lines.push_back(log.substr(from, end - from));
            from = end + 1;
        }
        // Sorting puts "libopenmpt: " before "libxmp: ", whichever order the libraries were tried
        // in.
        std::sort(lines.begin(), lines.end());
        EXPECT_TRUE(lines[0].starts_with("libopenmpt: ")) << log;
        EXPECT_TRUE(lines[1].starts_with("libxmp: ")) << log;
        for (const std::string& line : lines) {
            // Something must follow the library name and ": ".
            EXPECT_GT(line.size(), line.find(": ") + 2) << "no reason: " << line;
            if (c.eachSays) {
                EXPECT_NE(line.find(c.eachSays), std::string::npos) << line;
            }
        }
    }
}
