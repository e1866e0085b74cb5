// The text table, zip and HTML exports of a playlist, checked against expected files.

#include "ExportModes.h"
#include "PlaylistExport.h"
#include "TestSupport.h"
#include "ZipEntries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

using tarnolux::TrackRecord;
using testsupport::readText;
using testsupport::TempFolder;
using testsupport::zipEntries;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first; binary mode keeps the text byte for byte.
void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// timegm reads the fields as UTC, whatever the local zone; tm_year counts from 1900 and tm_mon
// from 0, so utc(2024, 1, 2, ...) is the second of January 2024.
TrackRecord::Date utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return std::chrono::system_clock::from_time_t(timegm(&t));
}

// Two real modules under hostile names, in a folder with blanks, markup and non-ASCII letters.
struct Fixture {
    // With TZ set to UTC, dates shown in local time keep the hours given to utc(): 03:04:05 stays
    // 03:04:05.
    Fixture() {
        ::setenv("TZ", "UTC", 1);
        tzset();
        fs::create_directories(modules);
        // Record a's file carries markup, quotes, an ampersand and an accented letter in its name.
        fs::copy_file(testsupport::testdata("modules/mod/ponylips.mod"), modules + "/" + hostile);
        fs::copy_file(testsupport::testdata("modules/mod/TDZ3.MOD"), modules + "/song.mod");
        TrackRecord a, b;
        a.tbcol1 = hostile;
        // Markup, quotes and trailing blanks in the track name: the text table keeps the blanks,
        // the HTML page drops them.
        a.tbcol2 = "Pony \"<Lips>\" & Co   ";
        a.tbcol3 = modules;
        a.tbcol4 = "7";
        a.tbcol5 = utc(2024, 1, 2, 3, 4, 5);
        a.tbcol6 = utc(2024, 2, 3, 4, 5, 6);
        a.tbcol_size = 3000;
        // 3599 times 176400, which the exports show as 3599 seconds, or 59:59.
        a.tbcol_length = int64_t(176400) * 3599;
        // The tab inside a field turns into a blank in the text table so that the columns stay
        // intact.
        a.tbcol_tracker = "Protracker\tM.K.";
        b.tbcol1 = "song.mod";
        b.tbcol3 = modules;
        // Record b has no track name, no last played date and no length, so those fields come out
        // empty or as fallbacks.
        b.tbcol4 = "0";
        b.tbcol5 = utc(2024, 1, 2, 3, 4, 5);
        b.tbcol_size = 1024;
        b.tbcol_tracker = "Protracker";
        records = {a, b};
    }
    TempFolder folder;
    const std::string modules = folder.file("my <mods> & 'more' é");
    const std::string hostile = "<img src=x onerror=alert(1)> & \"q\" é.mod";
    std::vector<TrackRecord> records;
};

} // namespace

TEST(Export, TextTableHasOneLinePerRecordWithTabsKeptOutOfFields) {
    Fixture f;
    const std::string path = f.folder.file("list.txt");
    ASSERT_TRUE(tarnolux::writePlaylistText(path, f.records));
    // Dates come out as month/day/year and time; the sizes 3000 and 1024 show as 3 and 1 KB; b's
    // empty name and last played date give empty columns.
    const std::string expected =
        "Filename\tTrack Name\tPath\tPlay Count\tAdded\tLast Played\tKind\tSize (KB)\tTime (s)\n" +
        f.hostile + "\tPony \"<Lips>\" & Co   \t" + f.modules +
        "\t7\t01/02/24 03:04:05\t02/03/24 04:05:06\tProtracker M.K.\t3\t3599\n"
        "song.mod\t\t" +
        f.modules + "\t0\t01/02/24 03:04:05\t\tProtracker\t1\t0\n";
    EXPECT_EQ(readText(path), expected);
    // A file that cannot be created is reported.
    EXPECT_FALSE(tarnolux::writePlaylistText(f.folder.file("missing/list.txt"), f.records));
}

TEST(Export, ZipHoldsEachModuleFileAndReportsMissingOnes) {
    Fixture f;
    const std::string zip = f.folder.file("list.zip");
    const auto result = tarnolux::exportPlaylistZip(zip, f.records);
    EXPECT_TRUE(result.ok());
    const auto entries = zipEntries(zip);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(f.hostile), readText(testsupport::testdata("modules/mod/ponylips.mod")));
    EXPECT_EQ(entries.at("song.mod"), readText(testsupport::testdata("modules/mod/TDZ3.MOD")));

    // A moved file and a web record cannot go into the zip: that is no success.
    f.records[1].tbcol1 = "gone.mod";
    TrackRecord web;
    web.tbcol1 = "net.mod";
    web.tbcol3 = "http://example.org/mods";
    f.records.push_back(web);
    const auto partial = tarnolux::exportPlaylistZip(zip, f.records);
    // written tells that the zip file was made; ok() also needs every record to be in it.
    EXPECT_TRUE(partial.written);
    EXPECT_FALSE(partial.ok());
    EXPECT_EQ(partial.missing.size(), 2u);
    EXPECT_EQ(zipEntries(zip).size(), 1u);
    // An unwritable zip path fails.
    EXPECT_FALSE(tarnolux::exportPlaylistZip(f.folder.file("no/such/folder/x.zip"), f.records).written);
}

TEST(Export, EscapingOfNamesAndLinks) {
    // Single quotes become &#39; and quotes &quot;, as in the expected text.
    EXPECT_EQ(tarnolux::htmlEscaped("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    // Blanks, &, / and % are encoded, _-.~ stay, and é is encoded as its two UTF-8 bytes %C3%A9.
    EXPECT_EQ(tarnolux::percentEncoded("a b&c/é%_-.~"), "a%20b%26c%2F%C3%A9%25_-.~");
    // Blanks and slashes both become underscores.
    EXPECT_EQ(tarnolux::exportFolderName("My List/2 x"), "My_List_2_x");
    // Under an hour the time is minutes:seconds; from 3600 on hours are added; 0 gives the
    // fallback text.
    EXPECT_EQ(tarnolux::totalTimeText(3599, "n/a"), "59:59");
    EXPECT_EQ(tarnolux::totalTimeText(3600, "n/a"), "1:00:00");
    EXPECT_EQ(tarnolux::totalTimeText(0, "n/a"), "n/a");
}

namespace {

// A header line, a row line marked in upper case and a last line with no newline, using every
// placeholder.
const char* const AllPlaceholders = "<h1>%P (%c, %MB MB, %totalTime, v%v)</h1>\n"
                                    "<p>%fc|%tf|%td|%tkb|%trackTime|%tn|%tc</p>#TRNrow\n"
                                    "<end>";

// Writes the template, makes the page folder with a blank in its name, and sets a playlist name
// that contains markup and a literal %c.
tarnolux::HtmlExportOptions options(const Fixture& f, const std::string& templateText) {
    tarnolux::HtmlExportOptions o;
    o.templatePath = f.folder.file("templates/t.html");
    writeText(o.templatePath, templateText);
    o.pagePath = f.folder.file("web page/index.html");
    fs::create_directories(f.folder.file("web page"));
    o.playlist = "Rock & <Roll> %c";
    o.version = "1.0";
    o.webHost = "h";
    return o;
}

} // namespace

TEST(Export, HtmlPageEscapesNamesAndEncodesLinks) {
    Fixture f;
    auto o = options(f, AllPlaceholders);
    const auto result = tarnolux::exportPlaylistHtml(o, f.records);
    ASSERT_TRUE(result.written);
    EXPECT_TRUE(result.failed.empty());
    const std::string escapedName = "&lt;img src=x onerror=alert(1)&gt; &amp; &quot;q&quot; é.mod";
    const std::string encodedName =
        "%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E%20%26%20%22q%22%20%C3%A9.mod";
    // The %c inside the playlist name stays literal, so replaced text is not scanned again; the
    // two sizes add up to 0.0 MB and the times to 3599 + 0 = 59:59; b has no name, so %tn gives
    // "song", and no length, so %trackTime gives n/a.
    EXPECT_EQ(readText(o.pagePath), "<h1>Rock &amp; &lt;Roll&gt; %c (2, 0.0 MB, 59:59, v1.0)</h1>\n"
                                    "<p>1|" +
                                        escapedName + "|trn://h/" + encodedName +
                                        "|3|59:59|Pony &quot;&lt;Lips&gt;&quot; &amp; Co|7</p>\n"
                                        "<p>2|song.mod|trn://h/song.mod|2|n/a|song|0</p>\n"
                                        "<end>");
    // copyFiles is off, so no module lands beside the page.
    EXPECT_FALSE(fs::exists(f.folder.file("web page/" + f.hostile))); // nothing copied
}

TEST(Export, HtmlPageWithModulesCopiedOrZippedBesideIt) {
    Fixture f;
    auto o = options(f, "%tf %td %tn#trnrow\n");
    o.copyFiles = true;
    o.folder = "Ambient";
    // Song name choice 2: the file name without its extension.
    o.songnameTag = 2;
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, {f.records[1]}).written);
    // With copying on, both the file entry and the link get the folder prefix.
    EXPECT_EQ(readText(o.pagePath), "Ambient/song.mod trn://h/Ambient/song.mod song\n");
    EXPECT_EQ(readText(f.folder.file("web page/Ambient/song.mod")),
              readText(testsupport::testdata("modules/mod/TDZ3.MOD")));

    // Each module is zipped on its own and the page names the .zip instead of the module.
    o.zipEachFile = true;
    // With choice 3 record b's empty track name leaves a trailing blank after the link in its row.
    o.songnameTag = 3; // the track name, empty here
    std::vector<std::string> progress;
    o.progress = [&](const std::string& text) { progress.push_back(text); };
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, f.records).written);
    const std::string hostileZip = "<img src=x onerror=alert(1)> & \"q\" é.zip";
    EXPECT_EQ(readText(o.pagePath),
              "Ambient/&lt;img src=x onerror=alert(1)&gt; &amp; &quot;q&quot; é.zip "
              "trn://h/Ambient/%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E%20%26%20%22q%22%20%C3%A9.zip "
              "Pony &quot;&lt;Lips&gt;&quot; &amp; Co\n"
              "Ambient/song.zip trn://h/Ambient/song.zip \n");
    const auto entries = zipEntries(f.folder.file("web page/Ambient/song.zip"));
    ASSERT_EQ(entries.size(), 1u);
    // Each zip holds the module under its original file name.
    EXPECT_EQ(entries.at("song.mod"), readText(testsupport::testdata("modules/mod/TDZ3.MOD")));
    EXPECT_EQ(zipEntries(f.folder.file("web page/Ambient/" + hostileZip)).size(), 1u);
    // One progress text per record, in record order.
    EXPECT_EQ(progress, (std::vector<std::string>{"Zipping " + f.hostile, "Zipping song.mod"}));
}

TEST(Export, HtmlPageIsUtf8WhateverTheFileNamesAndLinksCopiesWithoutAHost) {
    Fixture f;
    // A file name with two bytes that are not valid UTF-8.
    const std::string bad = "zz_bad" + std::string("\xFF\xFE") + "bytes.mod";
    fs::copy_file(testsupport::testdata("modules/mod/ponylips.mod"), f.modules + "/" + bad);
    TrackRecord r = f.records[1];
    r.tbcol1 = bad;
    auto o = options(f, "%tf %td %tn#trnrow\n");
    o.songnameTag = 2;
    const std::string shown = "zz_bad\uFFFD\uFFFDbytes"; // as the page shows it
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, {r}).written);
    // The page text shows each of those bytes as U+FFFD, while the link percent-encodes them as
    // %FF%FE.
    EXPECT_EQ(readText(o.pagePath), shown + ".mod trn://h/zz_bad%FF%FEbytes.mod " + shown + "\n");

    // Copied beside the page with no web host to serve them, the files are linked where they lie.
    o.copyFiles = true;
    o.folder = "Ambient";
    o.webHost.clear();
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, {r, f.records[1]}).written);
    EXPECT_EQ(readText(o.pagePath), "Ambient/" + shown + ".mod Ambient/zz_bad%FF%FEbytes.mod " + shown +
                                        "\nAmbient/song.mod Ambient/song.mod song\n");
    // The copy keeps the raw file name on disk.
    EXPECT_EQ(readText(f.folder.file("web page/Ambient/" + bad)),
              readText(testsupport::testdata("modules/mod/ponylips.mod")));
    o.zipEachFile = true;
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, {f.records[1]}).written);
    EXPECT_EQ(readText(o.pagePath), "Ambient/song.zip Ambient/song.zip song\n");
}

TEST(Export, HtmlTemplateRowLinesAndZipNamesWithoutCopying) {
    Fixture f;
    // Two row lines: each is written once per record, in turn; no row line: page lines only.
    auto o = options(f, "head %c\nA%fc#trnrow\nB%fc #TrnRow\ntail\n");
    o.zipEachFile = true; // without copying, only the names change
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, f.records).written);
    // Each row line is written once for every record before the next line; the marker's case does
    // not matter, and text before it, even a blank, is kept.
    EXPECT_EQ(readText(o.pagePath), "head 2\nA1\nA2\nB1 \nB2 \ntail\n");
    o = options(f, "%p %tf\n");
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, f.records).written);
    // %p gives the playlist like %P, while %tf outside a row line is left as it stands.
    EXPECT_EQ(readText(o.pagePath), "Rock &amp; &lt;Roll&gt; %c %tf\n");
    o = options(f, "%tf#trnrow");
    o.zipEachFile = true;
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, {f.records[1]}).written);
    // Without a newline after the marker, the row gets none either.
    EXPECT_EQ(readText(o.pagePath), "song.zip");
    // zipEachFile alone changes the names but writes no zip.
    EXPECT_FALSE(fs::exists(f.folder.file("web page/song.zip")));
}

TEST(Export, HtmlReportsWhatCouldNotBeWrittenOrCopied) {
    Fixture f;
    auto o = options(f, AllPlaceholders);
    o.templatePath = f.folder.file("no template.html");
    // A missing template means no page, and no empty page is left behind.
    EXPECT_FALSE(tarnolux::exportPlaylistHtml(o, f.records).written);
    EXPECT_FALSE(fs::exists(o.pagePath));
    o = options(f, AllPlaceholders);
    o.pagePath = f.folder.file("no folder/index.html");
    // The page folder is not created, so the page fails.
    EXPECT_FALSE(tarnolux::exportPlaylistHtml(o, f.records).written);

    // A moved module and a stored name that climbs out of the folder fail; the others are copied.
    o = options(f, "%tf#trnrow\n");
    o.copyFiles = true;
    o.folder = "files";
    // Records are now a, a renamed copy whose file is missing, and one whose stored name starts
    // with "..".
    f.records.push_back(f.records[1]);
    f.records[1].tbcol1 = "gone.mod";
    f.records[2].tbcol1 = "../song.mod";
    auto result = tarnolux::exportPlaylistHtml(o, f.records);
    EXPECT_TRUE(result.written);
    // Failures list the full source path of each, in record order.
    EXPECT_EQ(result.failed, (std::vector<std::string>{f.modules + "/gone.mod", f.modules + "/../song.mod"}));
    EXPECT_TRUE(fs::exists(f.folder.file("web page/files/" + f.hostile)));
    // The ".." record leaves no song.mod in the temp folder above the page's.
    EXPECT_FALSE(fs::exists(f.folder.file("song.mod")));

    // A folder that cannot be made: every copy and zip fails.
    writeText(f.folder.file("web page/blocked"), "a file");
    o.folder = "blocked";
    // The single record fails both as a copy and as a zip.
    EXPECT_EQ(tarnolux::exportPlaylistHtml(o, {f.records[0]}).failed.size(), 1u);
    o.zipEachFile = true;
    EXPECT_EQ(tarnolux::exportPlaylistHtml(o, {f.records[0]}).failed.size(), 1u);
}

TEST(Export, DefaultTemplateIsInstalledButAnEditedOneIsKept) {
    TempFolder folder;
    const std::string templates = folder.file("Templates"), bundled = folder.file("bundle/default.html");
    writeText(bundled, "first #trnrow\n");
    // The first install copies the bundled template.
    ASSERT_TRUE(tarnolux::installDefaultTemplate(templates, bundled));
    EXPECT_EQ(readText(templates + "/default.html"), "first #trnrow\n");
    // A newer bundle replaces the copy nobody touched.
    writeText(bundled, "second #trnrow\n");
    ASSERT_TRUE(tarnolux::installDefaultTemplate(templates, bundled));
    EXPECT_EQ(readText(templates + "/default.html"), "second #trnrow\n");
    // The user's edit survives the next opening and the next bundle.
    writeText(templates + "/default.html", "mine #trnrow\n");
    writeText(bundled, "third #trnrow\n");
    ASSERT_TRUE(tarnolux::installDefaultTemplate(templates, bundled));
    EXPECT_EQ(readText(templates + "/default.html"), "mine #trnrow\n");

    // templateNames searches subfolders, gives paths relative to the templates folder, accepts
    // .HTML in any case and skips other files.
    writeText(templates + "/sub/Other.HTML", "x");
    writeText(templates + "/notes.txt", "x");
    EXPECT_EQ(tarnolux::templateNames(templates),
              (std::vector<std::string>{"default.html", "sub/Other.HTML"}));
    // A missing bundled template is reported as a failure.
    EXPECT_FALSE(tarnolux::installDefaultTemplate(templates, folder.file("bundle/none.html")));
}

TEST(Export, ExportedFoldersAndFilesTakeTheUmaskTheProgramStartedWith) {
    Fixture f;
    const mode_t start = tarnolux::startUmask();
    // umask can only be read by setting it, so the lambda sets 0 and then puts back the value it
    // got.
    EXPECT_EQ(start, [] {
        const mode_t now = ::umask(0);
        ::umask(now);
        return now;
    }());
    // A library has left the process with a umask that shuts everyone out, the owner's
    // execute bit included.
    const mode_t before = ::umask(0177);
    const auto modeOf = [](const std::string& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    // Expected modes follow the umask at start: with 022 that is 0644 for files and 0755 for
    // folders.
    const fs::perms file = fs::perms(0666 & ~start), folder = fs::perms(0777 & ~start);

    auto o = options(f, "%tf#trnrow\n");
    o.copyFiles = true;
    // Two folder levels, so both the created parent and its child are checked.
    o.folder = "Ambient/deeper";
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, f.records).written);
    EXPECT_EQ(modeOf(o.pagePath), file);
    EXPECT_EQ(modeOf(f.folder.file("web page/Ambient")), folder);
    EXPECT_EQ(modeOf(f.folder.file("web page/Ambient/deeper")), folder);
    EXPECT_EQ(modeOf(f.folder.file("web page/Ambient/deeper/song.mod")), file);
    o.zipEachFile = true;
    ASSERT_TRUE(tarnolux::exportPlaylistHtml(o, f.records).written);
    EXPECT_EQ(modeOf(f.folder.file("web page/Ambient/deeper/song.zip")), file);

    ASSERT_TRUE(tarnolux::writePlaylistText(f.folder.file("list.txt"), f.records));
    EXPECT_EQ(modeOf(f.folder.file("list.txt")), file);
    ASSERT_TRUE(tarnolux::exportPlaylistZip(f.folder.file("list.zip"), f.records).ok());
    EXPECT_EQ(modeOf(f.folder.file("list.zip")), file);
    ASSERT_TRUE(tarnolux::installDefaultTemplate(f.folder.file("data/Templates"), o.templatePath));
    EXPECT_EQ(modeOf(f.folder.file("data")), folder);
    EXPECT_EQ(modeOf(f.folder.file("data/Templates")), folder);

    // A file that was there keeps the mode the user gave it.
    fs::permissions(f.folder.file("list.txt"), fs::perms(0600));
    ASSERT_TRUE(tarnolux::writePlaylistText(f.folder.file("list.txt"), f.records));
    EXPECT_EQ(modeOf(f.folder.file("list.txt")), fs::perms(0600));
    ::umask(before);
}
