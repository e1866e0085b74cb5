// The test host plays the scripted plug-in into WAV files; the files are checked byte for byte.
#include "PluginTestSupport.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// The host's exit code and everything it wrote to stdout and stderr. Status stays -1 when the host
// could not be started or did not exit normally.
struct HostRun {
    int Status = -1;
    std::string Output;
};

// Runs the test host through the shell with each argument in single quotes and stderr joined to
// stdout. It reads the output in 4096-byte chunks until end of file, then waits for the host to
// exit.
HostRun RunHost(const std::vector<std::string>& args) {
    std::string command = PLUGIN_HOST;
    for (const auto& arg : args) command += " '" + arg + "'";
    command += " 2>&1";
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.Output.append(chunk.data(), got);
    const int status = pclose(pipe);
    // A host killed by a signal gives no exit code, so it is reported as -1, which no case here
    // expects.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Little-endian, as WAV fields are: 0x1234 is written as 0x34 then 0x12.
void Put16(std::string& out, uint16_t value) {
    out += char(value & 0xFF);
    out += char(value >> 8);
}
void Put32(std::string& out, uint32_t value) {
    Put16(out, uint16_t(value));
    Put16(out, uint16_t(value >> 16));
}

// A canonical 44100 Hz 16-bit stereo WAV file of the frames.
std::string WavOf(const std::vector<std::pair<int16_t, int16_t>>& frames) {
    // Four bytes per frame, for two 16-bit samples: two seconds, or 88200 frames, hold 352800
    // bytes.
    const uint32_t data = uint32_t(frames.size() * 4);
    std::string out = "RIFF";
    // The RIFF size counts everything after its own field: the 36 header bytes that follow plus
    // the samples.
    Put32(out, 36 + data);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, 44100);
    // Byte rate 44100 × 4 and block align 4, from two channels of two bytes each.
    Put32(out, 176400);
    Put16(out, 4);
    Put16(out, 16);
    out += "data";
    Put32(out, data);
    // Samples interleave left then right, each written as its two's-complement bit pattern.
    for (auto [left, right] : frames) {
        Put16(out, uint16_t(left));
        Put16(out, uint16_t(right));
    }
    return out;
}

// The frames the scripted plug-in renders at full volume: left is RampSample(n, step) and right is
// its negation wrapped to 16 bits, or 0 where the right channel is muted.
std::vector<std::pair<int16_t, int16_t>> Ramp(uint32_t frames, uint32_t step, bool muteRight = false) {
    std::vector<std::pair<int16_t, int16_t>> out;
    for (uint32_t n = 0; n < frames; ++n) {
        const int16_t sample = RampSample(n, step);
        out.emplace_back(sample, muteRight ? int16_t(0) : int16_t(-sample));
    }
    return out;
}

// Reads the whole file as bytes. A missing file reads as empty, which never equals an expected
// WAV, since those are at least 44 bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Subtune 1 gets one second of playtime and the default step 1, subtune 2 gets step 3, and subtune
// 3 gets step 5 and its own end after 30 ticks.
constexpr const char* Script = "TIVSCRIPT\n"
                               "title Ramp \xE4\n"
                               "composer Tester\n"
                               "subtunes 3\n"
                               "default 2\n"
                               "rate 50\n"
                               "time 1 1\n"
                               "step 2 3\n"
                               "step 3 5\n"
                               "end 3 30\n";

TEST(PluginHost, RendersTheScriptedTuneIntoAWavFile) {
    TempFolder folder;
    const std::string tune = folder.Write("ramp.tvs", Script);
    const struct {
        std::vector<std::string> Args;
        std::vector<std::pair<int16_t, int16_t>> Frames;
    } cases[] = {
        // The player's default subtune (2), two seconds in blocks that do not divide them.
        {{"-t", "2", "-b", "7000"}, Ramp(88200, 3)},
        {{"-s", "1", "-t", "0.5", "--mute", "1"}, Ramp(22050, 1, true)},
        {{"-s", "2", "-t", "1", "-b", "4"}, Ramp(44100, 3)},
    };
    // Every case writes to the same out.wav, so the exact comparison below holds only if the host
    // replaces the file each run.
    for (const auto& c : cases) {
        const std::string wav = folder.File("out.wav");
        std::vector<std::string> args = c.Args;
        // Every call here passes the plug-in and then the tune as the last two arguments, after
        // all options.
        args.insert(args.end(), {"-o", wav, SCRIPTED_PLUGIN, tune});
        const HostRun run = RunHost(args);
        ASSERT_EQ(run.Status, 0) << run.Output;
        EXPECT_NE(run.Output.find("plugin: Scripted Replay"), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("title: Ramp ä"), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("subtunes: 3, default 2, replay rate 50"), std::string::npos) << run.Output;
        // No case reaches the end of its subtune, so no finish is reported: subtune 2 has neither
        // a playtime nor its own end, and only half of subtune 1's 50 ticks are played.
        EXPECT_EQ(run.Output.find("WM_TUNE_FINISHED"), std::string::npos) << run.Output;
        // The comparison is byte for byte, so the header must carry the exact frame count and
        // every sample must match the ramp.
        EXPECT_TRUE(ReadFile(wav) == WavOf(c.Frames)) << run.Output;
    }
}

// Subtune 1 plays one second (its playtime) at 50 Hz: TuneLength 50 ends it in tick 52, which
// starts at frame 51 x 882 = 44982 and lies in the 52nd block of 882 frames. Subtune 3 ends by
// itself after 30 ticks (frame 26460, in the 13th block of 2205 frames). With --until-end the
// host fades out (no fade time: in one frame) and stops after the next block.
TEST(PluginHost, ReportsTheEndOfTheTuneAndStopsAfterTheFade) {
    TempFolder folder;
    const std::string tune = folder.Write("ramp.tvs", Script);
    const struct {
        std::vector<std::string> Args;
        const char* Report;
        uint32_t PlayedFrames;
        uint32_t SilentFrames;
        uint32_t Step;
    } cases[] = {
        {{"-s", "1", "-b", "3528"}, "length 50 ticks", 52 * 882, 882, 1},
        {{"-s", "3"}, "length 0 ticks", 13 * 2205, 2205, 5},
    };
    for (const auto& c : cases) {
        const std::string wav = folder.File("end.wav");
        std::vector<std::string> args = c.Args;
        // With -t 5 the render would run far past both ends, so the length of the file shows where
        // --until-end stopped the host.
        args.insert(args.end(), {"-t", "5", "--until-end", "--fade", "0", "-o", wav, SCRIPTED_PLUGIN, tune});
        const HostRun run = RunHost(args);
        ASSERT_EQ(run.Status, 0) << run.Output;
        EXPECT_NE(run.Output.find(c.Report), std::string::npos) << run.Output;
        // The host counts played frames up to the end of the block in which the finish was posted:
        // for subtune 1 that is 52 × 882 = 45864.
        const std::string report = "WM_TUNE_FINISHED after " + std::to_string(c.PlayedFrames) + " frames";
        EXPECT_NE(run.Output.find(report), std::string::npos) << run.Output;
        auto frames = Ramp(c.PlayedFrames, c.Step);
        // The block after the one holding the finish is all silence; the ramp is not heard again.
        frames.resize(c.PlayedFrames + c.SilentFrames, {0, 0});
        EXPECT_TRUE(ReadFile(wav) == WavOf(frames)) << run.Output;
    }
}

TEST(PluginHost, ReportsWhatItCannotPlay) {
    TempFolder folder;
    const std::string tune = folder.Write("ramp.tvs", Script);
    const std::string untagged = folder.Write("untagged.tvs", "title no tag\n");
    const std::string wav = folder.File("x.wav");
    const struct {
        std::vector<std::string> Args;
        int Status;
        const char* Output;
    } cases[] = {
        {{"-o", wav, SCRIPTED_PLUGIN, folder.File("missing.tvs")}, 3, "PluginGetTuneInfo: -1"},
        {{"-o", wav, tune, tune}, 2, "cannot load"},
        {{"-o", wav, "-t", "0.1", SCRIPTED_PLUGIN, untagged}, 0, "PluginInitTune -3"},
        {{"-o", wav, "--info", SCRIPTED_PLUGIN, tune}, 0, "composer: Tester"},
        {{"-b", "x", SCRIPTED_PLUGIN, tune}, 1, "usage:"},
    };
    for (const auto& c : cases) {
        // The cases, in order: a missing tune (-1, status 3); a tune given as the plug-in (the
        // library does not load, status 2); a script without its tag (reported by InitTune, yet
        // played, status 0); --info printing the tags; and a block size that is not a number
        // (usage, status 1).
        const HostRun run = RunHost(c.Args);
        EXPECT_EQ(run.Status, c.Status) << run.Output;
        EXPECT_NE(run.Output.find(c.Output), std::string::npos) << run.Output;
    }
}

// The format plug-in library of that file name, as built.
std::string FormatPlugin(const std::string& name) {
    // FORMAT_PLUGINS is a comma-separated list of paths. Matching on "/" plus the name keeps
    // nistra.tiv from matching a path that ends in xnistra.tiv. An empty result means the name is
    // not in the list.
    std::istringstream list(FORMAT_PLUGINS);
    for (std::string path; std::getline(list, path, ',');)
        if (path.ends_with("/" + name)) return path;
    return {};
}

// -2 from PluginGetTuneInfo is told as what it means for the plug-in that gave it; a file at the
// plug-in's limit is told as too large, and one byte less is taken (where the rest of it is a
// tune of the format). An SNDH file is told the one reason that applies to it.
TEST(PluginHost, SaysWhatARefusedFileIsToEachFormatPlugin) {
    TempFolder folder;
    const std::string dw = ReadFile(std::string(TIV_TESTDATA) + "/whittaker/beast1.title.dw");
    ASSERT_FALSE(dw.empty());
    // Returns the head followed by zero bytes up to the given size; a head longer than the size is
    // cut.
    auto padded = [](std::string head, size_t size) {
        head.resize(size, '\0');
        return head;
    };
    const std::string damagedIce = std::string("ICE!\0\0\0\x20\0\0\x10\0", 12) + std::string(20, 'x');
    const std::string largeIce = std::string("ICE!\0\0\0\x20\0\x09\0\0", 12) + std::string(20, 'x');
    // BRA.S 126 bytes on, at offset 0 and 8.
    const std::string farEntries = padded(std::string("\x60\x7E\0\0\0\0\0\0\x60\x7E", 10), 100);
    const struct {
        const char* Plugin;
        const char* File;
        std::string Content;
        const char* Text; // null: taken
    } cases[] = {
        {"quorel.tiv", "mdat.short", "TFMX", "not a TFMX song file: no tag, damaged or too short"},
        {"quorel.tiv", "mdat.other", padded("TFMZ", 0x200),
         "not a TFMX song file: no tag, damaged or too short"},
        {"nistra.tiv", "one.tsd", "x", "not a TSD tune file: too short for its header"},
        {"nistra.tiv", "two.tsd", "xy", "not a TSD tune file: too short for its header"},
        {"nistra.tiv", "large.tsd", padded("", 0xC0000),
         "too large for a TSD tune file: 786432 bytes, at most 786431"},
        {"nistra.tiv", "largest.tsd", padded("", 0xBFFFF), nullptr},
        {"ostrel.tiv", "empty.sndh", "", "not an SNDH tune file: it is empty"},
        {"ostrel.tiv", "damaged.sndh", damagedIce, "not an SNDH tune file: its ICE! packed data is damaged"},
        {"ostrel.tiv", "unpacks-large.sndh", largeIce,
         "too large for an SNDH tune file: it unpacks to 589824 bytes, at most 524287"},
        {"ostrel.tiv", "short.sndh", std::string("\x60\x06\0\0\0\0\0\0", 8),
         "not an SNDH tune file: its 8 bytes are too few to hold its init and play entries"},
        {"ostrel.tiv", "entries.sndh", std::string("\x60\0\0\x1E\x60\0\0\x20\x60\0\0\x30SNDH", 16),
         "not an SNDH tune file: its init or play entry lies outside its 16 bytes"},
        {"ostrel.tiv", "far.sndh", farEntries,
         "not an SNDH tune file: its init or play entry lies outside its 100 bytes"},
        {"ostrel.tiv", "large.sndh", padded("", 0x80000),
         "too large for an SNDH tune file: 524288 bytes, at most 524287"},
        {"ostrel.tiv", "largest.sndh", padded("", 0x7FFFF), nullptr},
        {"zatho.tiv", "short.fc14", "FC1", "not a Future Composer tune file: no tag or too short"},
        {"zatho.tiv", "large.fc14", padded("SMOD", 0xEC000),
         "too large for a Future Composer tune file: 966656 bytes, at most 966655"},
        {"zatho.tiv", "largest.fc14", padded("SMOD", 0xEBFFF), nullptr},
        {"belcor.tiv", "other.dw", padded("no code", 64),
         "not a David Whittaker tune file: its code is not recognised"},
        {"belcor.tiv", "large.dw", padded(dw, 0xEE000),
         "too large for a David Whittaker tune file: 974848 bytes, at most 974847"},
        {"belcor.tiv", "largest.dw", padded(dw, 0xEDFFF), nullptr},
        {"morvik.tiv", "other.hip", "no tag here",
         "not a Hippel TFMX/COSO tune file: no tag, or no '.' in its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string plugin = FormatPlugin(c.Plugin);
        ASSERT_FALSE(plugin.empty()) << c.Plugin;
        // Each content is written under its case's file name, since the Hippel case also depends
        // on the name.
        const HostRun run = RunHost({"--info", plugin, folder.Write(c.File, c.Content)});
        // A file one byte under the limit is taken: only status 0 is checked, whatever the host
        // prints.
        if (c.Text == nullptr) {
            EXPECT_EQ(run.Status, 0) << run.Output;
            continue;
        }
        EXPECT_EQ(run.Status, 3);
        // The host prints the -2 code with the plug-in's own reason in parentheses, and exits with
        // 3 as it does for the missing file above.
        const std::string line = std::string("PluginGetTuneInfo: -2 (") + c.Text + ")\n";
        EXPECT_NE(run.Output.find(line), std::string::npos) << run.Output;
    }
}

} // namespace

TEST(PluginHost, SaysWhyAFileIsNoTune) {
    const SpecialFiles files(".tvs");
    // There is one reason for each entry of files.All, in the same order, and each names the file
    // through %s, which snprintf fills in below.
    const char* const reasons[] = {
        "PluginGetTuneInfo: -1 (the file could not be opened)\n%s is not a regular file",
        "PluginGetTuneInfo: -1 (the file could not be opened)\n%s is a folder",
        "PluginGetTuneInfo: -1 (the file could not be opened)\n%s is not a regular file",
        "PluginGetTuneInfo: -2 (not a Scripted tune file: no tag, damaged, too short or too large)\n%s is "
        "empty"};
    for (size_t i = 0; i < files.All.size(); ++i) {
        SCOPED_TRACE(files.All[i].Kind);
        const HostRun run = RunHost({"--info", SCRIPTED_PLUGIN, files.All[i].Path});
        // Status 3 applies to all four kinds, whether opening failed (-1) or the empty file was
        // refused (-2).
        EXPECT_EQ(run.Status, 3);
        char expected[512];
        std::snprintf(expected, sizeof expected, reasons[i], files.All[i].Path.c_str());
        EXPECT_NE(run.Output.find(expected), std::string::npos) << run.Output;
    }
    // A plug-in path that is a pipe does not keep the host waiting either.
    EXPECT_EQ(RunHost({"--info", files.All[0].Path, files.All[0].Path}).Status, 2);
}
