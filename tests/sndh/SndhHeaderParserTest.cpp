/*
 * Tests the SNDH header parser against the shared tune files and against headers built byte by
 * byte. TuneBytes unpacks ICE-packed files first. Tune puts three branch words in front of header
 * bytes and pads the rest with code bytes. Header and Tag assemble the "SNDH" … "HDNS" frame from
 * NUL-ended tags. Parse hands a buffer and a path to SndhHeaderParser, which may rewrite the
 * buffer, so each check builds its own vector. The tests cover the accepted tag forms, blanking of
 * text tags, length cuts, names taken from the path, the search limits, and data that ends inside
 * a value.
 */
#include "plugins/sndh/SndhHeaderParser.h"

#include "plugins/sndh/IceDepack.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A tune's bytes as the plug-in holds them: unpacked when packed.
std::vector<uint8_t> TuneBytes(const std::string& relative) {
    std::vector<uint8_t> file = ReadFile(TestData(relative));
    // The first call has no output buffer. Its result is either IceNotPacked or the unpacked
    // length. The second call unpacks into a buffer of that length and must report the same length
    // again.
    const int32_t length = IceDepack(file.data(), file.size(), nullptr, 0, false);
    if (length == IceNotPacked) return file;
    // A negative length other than IceNotPacked becomes an empty buffer instead of a huge size_t.
    std::vector<uint8_t> tune(size_t(length < 0 ? 0 : length));
    EXPECT_EQ(IceDepack(file.data(), file.size(), tune.data(), tune.size(), true), length) << relative;
    return tune;
}

// The data is taken by non-const reference because the parser gets a writable pointer, and
// TextTagsAreReadThenBlanked checks that it clears bytes in place.
SndhHeader Parse(std::vector<uint8_t>& data, const std::string& path = "/music/Composer/tune.sndh") {
    return SndhHeaderParser(data.data(), data.size(), path);
}

// A tune made of the three branches, the given header bytes and some code after it.
std::vector<uint8_t> Tune(const std::string& header, size_t codeBytes = 600) {
    // Three bra.w words at offsets 0, 4 and 8, so the header passed in starts at offset 12.
    const uint8_t branches[12] = {0x60, 0x00, 0x00, 0x10, 0x60, 0x00, 0x00, 0x0C, 0x60, 0x00, 0x00, 0x08};
    // The filler gives the parser code bytes after the header. Tests that pass codeBytes 0 make
    // the data end exactly where the header does.
    std::vector<uint8_t> data(12 + header.size() + codeBytes, 0x4E);
    std::copy(std::begin(branches), std::end(branches), data.begin());
    std::copy(header.begin(), header.end(), data.begin() + 12);
    return data;
}

std::string Header(std::initializer_list<std::string> tags, bool complete = true) {
    std::string header = "SNDH";
    for (const std::string& tag : tags) header += tag;
    // Passing complete as false leaves out the end marker. The parser then searches by distance
    // alone and, as the tests show, ignores some tags such as the default subtune.
    if (complete) header += std::string("HDNS", 4);
    return header;
}

std::string Tag(const std::string& text) {
    // The NUL is appended as a one-character string because adding a "\0" literal would add
    // nothing: a char pointer stops at its first NUL.
    return text + std::string(1, '\0');
}

// Count, Default and Rate are the subtune count, default subtune and replay rate in Hz the parser
// must return for File.
struct TuneHeader {
    const char* File;
    const char* Title;
    const char* Composer;
    const char* Year;
    int32_t Count;
    int32_t Default;
    int32_t Rate;
    std::vector<uint16_t> Times; // subtunes 1 to Count; empty: all 0
};

// What the headers of the shared tunes hold.
const TuneHeader SharedTunes[] = {
    {"plain/Damo__DMA_Deep_Blue.sndh", "deep blue", "Damo", "2011", 1, 1, 200, {}},
    {"plain/Dma-Sc__2nd_Reality_2013-End.sndh",
     "Second Reality 2013 end",
     "Skaven (ST adaption by Dma-Sc)",
     "2013",
     1,
     1,
     50,
     {}},
    {"plain/Dma-Sc__POOZ_Highscores.sndh", "POOZ - Highscores", "Dma-Sc", "2005", 1, 1, 50, {}},
    {"plain/Dr_Beat__Galtan_6_Elite_Intro3_digi.sndh",
     "Galtan 6 / Elite Intro 3 digi",
     "Dr Beat",
     "1991",
     1,
     1,
     50,
     {}},
    {"plain/Dunn__Operation_Thunderbolt.sndh",
     "Operation Thunderbolt",
     "Jonathan Dunn",
     "1990",
     2,
     1,
     50,
     {}},
    {"plain/EVE__Stack_Row.sndh", "Stack Row", "EVE", "1991", 1, 1, 50, {}},
    {"plain/EiA__DMA_Steps.sndh", "Steps", "Excellence in Art", "", 1, 1, 50, {}},
    {"plain/EiA__DMA_Talk_Talk_2_Main.sndh",
     "Talk Talk 2 - The Church of Excellence in Art main tune",
     "Excellence in Art",
     "2010",
     1,
     1,
     50,
     {}},
    {"plain/Flogel__Final_Legacy.sndh", "Final Legacy", "Janko Mrsic Flogel", "1988", 1, 1, 50, {}},
    {"plain/Griffon__DMA_STe_Folies.sndh", "STE Folies - O Demo", "Griffon", "1992", 1, 1, 50, {}},
    {"plain/Jess__The_Music_Bootsector_Remix.sndh",
     "The Music Bootsector (remix)",
     "Jess",
     "1992",
     1,
     1,
     50,
     {}},
    {"plain/Kelly_Dave__Little_Puff_in_Dragonland.sndh",
     "Little Puff in Dragonland",
     "Dave Kelly",
     "1989",
     2,
     1,
     100,
     {}},
    {"plain/Mad_Max__Jinks_Sid.sndh", "Jinks - Sid", "Mad Max", "2017", 2, 1, 50, {}},
    {"plain/Mad_Max__Loading.sndh", "Loading", "Mad Max", "1997", 1, 1, 50, {}},
    {"plain/Marcer__Simply_Larry.sndh", "SIMPLY LARRY", "Marcer", "2006", 1, 1, 200, {}},
    {"plain/Tao__Steps_Flow.sndh", "Flow (Steps)", "Tao", "1996", 1, 1, 50, {}},
    {"plain/Tao__TSD_The_Entrance.sndh", "The Entrance (MS3.0)", "Tao", "2000", 1, 1, 50, {}},
    {"plain/VonDemus__DMA_Long_Time_No_STe.sndh", "Long Time No STe", "VonDemus", "2023", 1, 1, 50, {}},
    {"plain/Whittaker__Battleships.sndh", "Battleships", "David Whittaker", "1987", 2, 1, 50, {}},
    {"plain/gwEm__128_Byte_Choonage.sndh", "128", "gwEm", "2005", 1, 1, 50, {}},
    {"plain/gwEm__4gEtful.sndh", "4gEtful", "gwEm", "2006", 1, 1, 60, {}},
    {"plain/gwEm__Real_Friends.sndh", "Real Friends", "gwEm", "2009", 1, 1, 56, {}},
    {"ice/Gunstick__CPU_Eater.ice.sndh", "CPU Eater", "505", "2005", 1, 1, 200, {226}},
    // No "HDNS" and no rate tag: year, default subtune and times are not read; 50 Hz.
    {"ice/Gunstick__Lap_27.ice.sndh", "Tune 27", "LAP", "", 1, 1, 50, {}},
    {"ice/Mad_Max__Bomber_STe.ice.sndh", "Bomber (STe)", "Mad Max", "", 1, 1, 50, {}},
    {"ice/Mad_Max__Buzzer.ice.sndh", "Buzzer", "Jochen Hippel aka Mad Max", "", 1, 1, 50, {}},
    {"ice/Mad_Max__Hexer.ice.sndh", "Hexer", "Mad Max", "", 1, 1, 50, {}},
    {"ice/Mad_Max__Jinks_Sid.ice.sndh", "Jinks - Sid", "Mad Max", "2017", 2, 1, 50, {47, 4}}, // !V50
    {"ice/Mad_Max__LAB_Loader_Sid.ice.sndh", "Life's a Bitch loader - Sid", "Mad Max", "2017", 1, 1, 50, {0}},
    {"ice/Scavenger__Meltdis.ice.sndh", "Meltdis", "Scavenger", "", 1, 1, 50, {}},
    {"ice/Tao__Magnetic_UCM12.ice.sndh", "Magnetic (UCM 12)", "Tao / Cream", "1998", 1, 1, 100, {291}},
    {"ice/Tao__Sillyride.ice.sndh",
     "Sillyride (SillyVenture 2k12)",
     "Tao / Cream (2012)",
     "2012",
     1,
     1,
     200,
     {185}},
    {"ice/Tao__TSD_The_Entrance.ice.sndh", "The Entrance (MS3.0)", "Tao", "", 1, 1, 50, {0}},
};

} // namespace

// The table and the two folders must list the same files before each row's header is compared.
TEST(SndhHeaderParser, SharedTunesGiveTheirHeaderTags) {
    size_t listed = 0;
    for (const char* folder : {"sndh/plain", "sndh/ice"}) {
        for (const std::string& file : TestFilesIn(folder, ".sndh")) {
            ++listed;
            EXPECT_TRUE(
                std::any_of(std::begin(SharedTunes), std::end(SharedTunes),
                            [&](const TuneHeader& t) { return "sndh/" + std::string(t.File) == file; }))
                << file << " is missing from the table";
        }
    }
    // Each folder file was found in the table above, so an equal count means no table row names a
    // file that is gone.
    EXPECT_EQ(listed, std::size(SharedTunes));
    for (const TuneHeader& expected : SharedTunes) {
        SCOPED_TRACE(expected.File);
        std::vector<uint8_t> tune = TuneBytes(std::string("sndh/") + expected.File);
        // The bytes are parsed after unpacking, which is how the plug-in holds them.
        const SndhHeader header = Parse(tune);
        EXPECT_EQ(header.Title, expected.Title);
        EXPECT_EQ(header.Composer, expected.Composer);
        EXPECT_EQ(header.Year, expected.Year);
        EXPECT_EQ(header.SubtuneCount, expected.Count);
        EXPECT_EQ(header.DefaultSubtune, expected.Default);
        EXPECT_EQ(header.ReplayRate, expected.Rate);
        // The loop runs up to and including MaxSubtunes, and slot 0 is expected to stay 0. Slot i
        // holds Times[i-1]. For the packed Jinks Sid, {47, 4} means slot 1 is 47, slot 2 is 4, and
        // slot 3 onward is 0.
        for (int32_t i = 0; i <= SndhHeader::MaxSubtunes; ++i) {
            const uint16_t time =
                i >= 1 && size_t(i) <= expected.Times.size() ? expected.Times[size_t(i - 1)] : 0;
            EXPECT_EQ(header.SubtuneTimes[i], time) << "subtune " << i;
        }
    }
}

TEST(SndhHeaderParser, TagsCountOnlyInTheirForm) {
    struct Case {
        const char* What;
        std::string Header;
        int32_t Count, Default, Rate;
    };
    // Only exact forms count. A timer tag needs one to three digits and a non-zero value, and
    // timer C wins, then D, A, B. So TB80 with TD150 gives 150. The count needs two digits and not
    // 00. A default beyond the count falls back to 1. "!#SN" subtune-name offsets are not read as
    // a default, and without HDNS the default is ignored.
    const Case cases[] = {
        {"nothing", Header({}), 1, 1, 50},
        {"!V60 is 60 Hz", Header({Tag("!V60"), Tag("##03")}), 3, 1, 60},
        {"!V50 before a timer", Header({Tag("TC200"), Tag("!V50")}), 1, 1, 50},
        {"timer C first", Header({Tag("TA100"), Tag("TC200")}), 1, 1, 200},
        {"timer D, A, B in turn", Header({Tag("TB80"), Tag("TD150")}), 1, 1, 150},
        {"four digits", Header({Tag("TC1234")}), 1, 1, 50},
        {"digit and letter", Header({Tag("TC5x")}), 1, 1, 50},
        {"zero", Header({Tag("TC0")}), 1, 1, 50},
        {"letters after TC are no timer tag", Header({Tag("FLAG~TCab"), Tag("TB75")}), 1, 1, 75},
        {"count 12", Header({Tag("##12")}), 12, 1, 50},
        {"count 00", Header({Tag("##00")}), 1, 1, 50},
        {"count of letters, then a real one", Header({Tag("x##ab"), Tag("##04")}), 4, 1, 50},
        {"count of one digit", Header({Tag("##4")}), 1, 1, 50},
        {"default subtune", Header({Tag("##05"), Tag("!#03")}), 5, 3, 50},
        {"default past the count", Header({Tag("##05"), Tag("!#07")}), 5, 1, 50},
        {"subtune names before the default",
         Header({Tag("##03"), std::string("!#SN\0\x08\0\x0A", 8), Tag("!#02")}), 3, 2, 50},
        {"no HDNS: default ignored", Header({Tag("##05"), Tag("!#03")}, false), 5, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh buffer per case, since parsing may blank bytes in it.
        std::vector<uint8_t> tune = Tune(c.Header);
        const SndhHeader header = Parse(tune);
        EXPECT_EQ(header.SubtuneCount, c.Count);
        EXPECT_EQ(header.DefaultSubtune, c.Default);
        EXPECT_EQ(header.ReplayRate, c.Rate);
    }
}

TEST(SndhHeaderParser, TextTagsAreReadThenBlanked) {
    // CONV has an empty text followed directly by YEAR. The title contains "TC99" to show that a
    // text tag's contents are never taken as tags.
    const std::string header = Header({Tag("TITLDisco TC99 "), Tag("COMM  J\x94rg \x9E"), Tag("RIPPme"),
                                       Tag("CONV") + Tag("YEAR1990"), Tag("TB80")});
    std::vector<uint8_t> tune = Tune(header);
    const SndhHeader parsed = Parse(tune);
    EXPECT_EQ(parsed.Title, "Disco TC99");      // trimmed
    EXPECT_EQ(parsed.Composer, "J\xF6rg \xDF"); // Atari ST letters in ANSI
    EXPECT_EQ(parsed.Ripper, "me");
    EXPECT_EQ(parsed.Converter, "");
    EXPECT_EQ(parsed.Year, "1990");
    EXPECT_EQ(parsed.ReplayRate, 80); // "TC99" inside the title is not the rate
    // The four text tags and their texts are zero now; their NULs and the year stay.
    const std::string text(tune.begin() + 16, tune.begin() + 16 + ptrdiff_t(header.size()) - 4);
    EXPECT_EQ(text.find("TITL"), std::string::npos);
    EXPECT_EQ(text.find("Disco"), std::string::npos);
    EXPECT_EQ(text.find("COMM"), std::string::npos);
    EXPECT_EQ(text.find("RIPP"), std::string::npos);
    EXPECT_EQ(text.find("CONV"), std::string::npos);
    // The year is read but kept. Only title, composer, ripper and converter are cleared.
    EXPECT_NE(text.find("YEAR1990"), std::string::npos);
    EXPECT_NE(text.find("TB80"), std::string::npos);
}

TEST(SndhHeaderParser, LongTextsAreCutAt127Characters) {
    // The title text is 300 characters long, well past the limit.
    std::vector<uint8_t> tune = Tune(Header({Tag("TITL" + std::string(300, 'x'))}));
    EXPECT_EQ(Parse(tune).Title, std::string(127, 'x'));
}

TEST(SndhHeaderParser, MissingTitleAndComposerComeFromThePath) {
    struct Case {
        const char* Path;
        const char* Title;
        const char* Composer;
    };
    // The header has no title or composer tags, so both come from the path. The title is the file
    // name up to its first dot, in upper case, and is empty when there is no dot. The composer is
    // the parent folder with its outer underscores dropped and inner ones turned to spaces, and is
    // empty for a file at the root.
    const Case cases[] = {
        {"/music/Mad_Max/jinks.sid.sndh", "JINKS", "MAD MAX"},
        {"/music/_Rob_Hubbard_/Monty.snd", "MONTY", "ROB HUBBARD"},
        {"/music/Tao/NoDot", "", "TAO"},
        {"/root.sndh", "ROOT", ""},
        {"/music/J\xC3\xB6rg/l\xC3\xA4uft.sndh", "L\xC4UFT", "J\xD6RG"}, // UTF-8 names in ANSI
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        std::vector<uint8_t> tune = Tune(Header({Tag("##02")}));
        const SndhHeader header = Parse(tune, c.Path);
        EXPECT_EQ(header.Title, c.Title);
        EXPECT_EQ(header.Composer, c.Composer);
    }
}

TEST(SndhHeaderParser, SearchStopsAtHdnsOrAfter512Bytes) {
    // Without "HDNS" a tag may start at any of the positions 0 to 512.
    const auto at = [](size_t position, const std::string& tag) {
        // This data has no branches and no "SNDH", so the position is a raw offset. Six hundred
        // bytes leave room for the five tag bytes at 512.
        std::vector<uint8_t> data(600, 0x4E);
        std::copy(tag.begin(), tag.end(), data.begin() + ptrdiff_t(position));
        return data;
    };
    std::vector<uint8_t> last = at(512, Tag("##07"));
    EXPECT_EQ(Parse(last).SubtuneCount, 7);
    std::vector<uint8_t> beyond = at(513, Tag("##07"));
    EXPECT_EQ(Parse(beyond).SubtuneCount, 1);
    // With it, the header ends there (a tag may still start right behind it).
    std::vector<uint8_t> after = Tune(Header({Tag("##02")}) + std::string(2, '\0') + Tag("TC200"));
    EXPECT_EQ(Parse(after).ReplayRate, 50);
}

TEST(SndhHeaderParser, ValuesAreReadOnlyUpToTheEndOfTheData) {
    // The data ends inside the times and inside the title: what is missing counts as absent.
    std::vector<uint8_t> tune = Tune(std::string("SNDH##04\0HDNSTIME\x01\x02\x03\x04\x05", 22), 0);
    const SndhHeader times = Parse(tune);
    EXPECT_EQ(times.SubtuneCount, 4);
    EXPECT_EQ(times.SubtuneTimes[1], 0x0102);
    EXPECT_EQ(times.SubtuneTimes[2], 0x0304);
    EXPECT_EQ(times.SubtuneTimes[3], 0);
    EXPECT_EQ(times.SubtuneTimes[4], 0);

    // The title text has no closing NUL, so the end of the data ends it.
    std::vector<uint8_t> cut = Tune("SNDHTITLno end", 0);
    EXPECT_EQ(Parse(cut).Title, "no end");
    // Only one digit remains before the end, which is no valid count, so the default of 1 holds.
    std::vector<uint8_t> countCut = Tune("SNDH##1", 0);
    EXPECT_EQ(Parse(countCut).SubtuneCount, 1);
    // With a null pointer and a size of 0 there are no tags to read. Every value comes from the
    // path or the defaults, so b.sndh gives the title "B".
    const SndhHeader nothing = SndhHeaderParser(nullptr, 0, "/music/A/b.sndh");
    EXPECT_EQ(nothing.Title, "B");
    EXPECT_EQ(nothing.SubtuneCount, 1);
}
