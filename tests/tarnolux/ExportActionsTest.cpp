// The export commands in the running program: the shown (filtered) list goes out as text, zip and
// HTML; the export window's fields; failures are reported and never followed by a success text.

#include "AppSupport.h"
#include "ExportActions.h"
#include "LibraryActions.h"
#include "MainWindow.h"
#include "ZipEntries.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::zipEntries;
namespace fs = std::filesystem;

namespace {

// Counts newline characters, so a table of a header and one record ending in a newline gives 2.
size_t lineCount(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// Starts the program in the temp folder, swaps the save panel, document opener, beep and alert for
// lambdas that only record their calls, and loads three test modules into the library.
struct ExportApp {
    // The constructor body runs only after started, and so the app, has been built, because
    // members are initialised before it.
    explicit ExportApp(const TempFolder& folder) : started(folder), app(*started.app) {
        ::setenv("TARNOLUX_RESOURCES", TARNOLUX_RESOURCES_DIR, 1);
        exports = app.window->findChild<tarnolux::ExportActions*>("exportActions");
        EXPECT_NE(exports, nullptr);
        // The panel answers with whatever answer holds, so a test picks the file before triggering
        // an export and an empty answer acts as a cancelled panel.
        exports->chooseSaveFile = [this](const std::string& type, const std::string& message,
                                         const std::string& name, QWidget*) -> std::optional<std::string> {
            // The window title is read while the panel is up, so the record shows the title the
            // export sets for it; for the text export that is "Exporting Playlist".
            panels.push_back(type + " " + message + " " + name + " " +
                             app.window->windowTitle().toStdString());
            return answer;
        };
        exports->openDocument = [this](const std::string& path) { opened.push_back(path); };
        exports->beep = [this] { ++beeps; };
        app.actions->inform = [this](const std::string& title, const std::string& message) {
            informed.push_back(title + ": " + message);
        };
        for (const char* name : {"mod/ponylips.mod", "mod/TDZ3.MOD", "xm/libxmp_test.xm"})
            app.player.addeintragtotable(testsupport::testdata(std::string("modules/") + name), -1, "");
    }
    appsupport::StartedApp started;
    tarnolux::TarnoluxApp& app;
    tarnolux::ExportActions* exports = nullptr;
    // Empty until a test sets it; that is read as a cancelled save panel.
    std::optional<std::string> answer;
    // Each entry records one call: panels holds type, message, name and window title joined by
    // blanks.
    std::vector<std::string> panels, opened, informed;
    int beeps = 0;
};

} // namespace

TEST(ExportActions, TheShownFilteredListGoesOutAsTextAndZip) {
    TempFolder folder;
    ExportApp e(folder);
    // The three modules added by the constructor, before any filter.
    ASSERT_EQ(e.app.player.record.size(), 3u);
    // Only ponylips matches the search "lips", so every export below must leave the other two out.
    e.app.window->searchField->setText("lips");
    ASSERT_EQ(e.app.player.shownRecords().size(), 1u);

    // Through the File menu's Export items, as the user starts them.
    QAction* asText = e.app.window->menuBar()->findChild<QAction*>("exportplaylist");
    QAction* asZip = e.app.window->menuBar()->findChild<QAction*>("exportplaylistaszip");
    ASSERT_NE(asText, nullptr);
    ASSERT_NE(asZip, nullptr);
    e.answer = folder.file("list.txt");
    asText->trigger();
    const std::string table = readText(*e.answer);
    EXPECT_EQ(lineCount(table), 2u);
    EXPECT_EQ(table.rfind("Filename\tTrack Name\t", 0), 0u) << table;
    // Never played: an empty last-played field; 21894 bytes are 21 KB; 125 seconds.
    const auto& pony = e.app.player.shownRecords()[0];
    // The part after the header is the one shown record.
    const std::string line = table.substr(table.find('\n') + 1);
    // File name, track name, path and a play count of 0 for a track never played.
    const std::string start = "ponylips.mod\t" + pony.tbcol2 + "\t" + pony.tbcol3 + "\t0\t";
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    const std::string end = "\t\t" + pony.tbcol_tracker + "\t21\t125\n";
    ASSERT_GE(line.size(), end.size());
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
    // A record hidden by the filter must not reach the file.
    EXPECT_EQ(table.find("TDZ3.MOD"), std::string::npos);
    // The title set for the save panel is put back after the export.
    EXPECT_EQ(e.app.window->windowTitle(), "Tarnolux");

    e.answer = folder.file("list.zip");
    asZip->trigger();
    // A written zip is announced in the player's text line with its path.
    EXPECT_EQ(e.app.window->textplay->text().toStdString(), "Zip file written: " + *e.answer);
    const auto entries = zipEntries(*e.answer);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, "ponylips.mod");
    // The zip entry holds the module's bytes unchanged.
    EXPECT_EQ(entries.begin()->second, readText(testsupport::testdata("modules/mod/ponylips.mod")));
    EXPECT_EQ(e.beeps, 0);
    EXPECT_EQ(e.panels, (std::vector<std::string>{"txt SaveAsASCII Main Library Exporting Playlist",
                                                  "zip SaveAsZIP Main Library Exporting Playlist as Zip"}));

    // Failures: the alert for the text, a beep and the error text for the zip; no success text.
    e.answer = folder.file("no/such/folder/list.txt");
    // Called directly rather than through the menu; the missing folders make the file impossible
    // to open.
    e.exports->exportplaylist();
    EXPECT_EQ(e.informed,
              (std::vector<std::string>{"Save Playlist: The file could not be opened or written."}));
    e.answer = folder.file("no/such/folder/list.zip");
    e.exports->exportplaylistaszip();
    // The zip failure beeps once and shows its error text in place of the success text.
    EXPECT_EQ(e.beeps, 1);
    EXPECT_EQ(e.app.window->textplay->text().toStdString(),
              "Zip file could not be written completely: " + *e.answer);
    // Cancelled panels write nothing.
    e.answer.reset();
    e.exports->exportplaylist();
    e.exports->exportplaylistaszip();
    EXPECT_EQ(e.informed.size(), 1u);
    EXPECT_EQ(e.beeps, 1);
}

TEST(ExportActions, TracksLeftOutOfTheZipAreReportedOnceWithTheirReasons) {
    TempFolder folder;
    ExportApp e(folder);
    // Only visible report boxes count, so a box closed earlier is not found again.
    const auto reports = [&] {
        std::vector<QMessageBox*> shown;
        for (QMessageBox* box : e.app.window->findChildren<QMessageBox*>("notZippedReport"))
            if (box->isVisible()) shown.push_back(box);
        return shown;
    };
    // All files there: a zip and no report.
    e.answer = folder.file("all.zip");
    e.exports->exportplaylistaszip();
    EXPECT_EQ(zipEntries(*e.answer).size(), 3u);
    EXPECT_TRUE(reports().empty());

    // A file moved away and a web record among the shown tracks.
    tarnolux::TrackRecord gone = e.app.player.record[0], web = e.app.player.record[0];
    gone.tbcol1 = "gone.mod";
    web.tbcol1 = "net.mod";
    web.tbcol3 = "http://example.org/mods";
    // Added to both lists so that shownRecords returns 3 + 2 = 5.
    for (auto* list : {&e.app.player.record, &e.app.player.main_record}) {
        list->push_back(gone);
        list->push_back(web);
    }
    ASSERT_EQ(e.app.player.shownRecords().size(), 5u);
    e.answer = folder.file("some.zip");
    e.app.window->menuBar()->findChild<QAction*>("exportplaylistaszip")->trigger();
    // The three real files still go in; only the two added records are left out.
    EXPECT_EQ(zipEntries(*e.answer).size(), 3u);
    const auto shown = reports();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text(), "2 tracks are not in the zip:");
    const std::string list = shown[0]->informativeText().toStdString();
    EXPECT_NE(list.find("gone.mod: the file is not there"), std::string::npos) << list;
    // The missing file is listed with its full path, folder and name joined by a slash.
    EXPECT_NE(list.find(gone.tbcol3 + "/gone.mod"), std::string::npos) << list;
    EXPECT_NE(list.find("net.mod: a web address"), std::string::npos) << list;
    // The partial zip beeps once, and one report box lists both records.
    EXPECT_EQ(e.beeps, 1);
    // Closed so the box is not left open.
    shown[0]->close();
}

TEST(ExportActions, HtmlWindowWritesThePageAndKeepsAnEditedTemplate) {
    TempFolder folder;
    ExportApp e(folder);
    // The window object already exists before the export command shows it.
    auto& w = *e.exports->exportHTMLWindow;
    e.exports->exportplaylistashtml();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.exportHTMLVorlage->currentText(), "default.html");
    // The library name "Main Library" with its blank turned into an underscore.
    EXPECT_EQ(w.exportHTMLFolder->text(), "Main_Library");
    // Zipping and the web host stay disabled until copying the files is checked.
    EXPECT_FALSE(w.exportHTMLaszip->isEnabled());
    EXPECT_FALSE(w.exportHTMLWebHost->isEnabled());
    w.exportHTMLCopyFile->setChecked(true);
    EXPECT_TRUE(w.exportHTMLaszip->isEnabled());
    EXPECT_TRUE(w.exportHTMLFolder->isEnabled());
    EXPECT_TRUE(w.exportHTMLWebHost->isEnabled());
    w.exportHTMLWebHost->setText("mods.example.org");
    // Clicking radio button 2 stores the choice in the settings at once.
    w.exportHTMLSongname->button(2)->click();
    EXPECT_EQ(e.app.settings.exportHTMLSongname, 2);

    // The page is written into this folder, which must exist beforehand.
    fs::create_directories(folder.file("site"));
    e.answer = folder.file("site/Main_Library.html");
    w.exportButton->click();
    EXPECT_EQ(e.panels, (std::vector<std::string>{"html SaveAsHTML Main_Library Tarnolux"}));
    const std::string page = readText(*e.answer);
    EXPECT_NE(page.find("<a href=\"trn://mods.example.org/Main_Library/ponylips.mod\">ponylips</a>"),
              std::string::npos);
    // Copying put every shown module into a folder named like the export folder, beside the page.
    EXPECT_EQ(readText(folder.file("site/Main_Library/TDZ3.MOD")),
              readText(testsupport::testdata("modules/mod/TDZ3.MOD")));
    // After a successful export the page is opened once and the window hides.
    EXPECT_EQ(e.opened, (std::vector<std::string>{*e.answer}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.exportHTMLWhat->text(), "The page has been written.");
    // The web host is kept in the defaults for the next opening.
    EXPECT_EQ(e.app.defaults.stringForKey("exportHTMLWebHost"), "mods.example.org");

    // The user's own default template survives the next opening and is used.
    const std::string templatePath = folder.file("data/Tarnolux/Templates/default.html");
    // Replaces the installed default template in the program's data folder with the user's own.
    std::ofstream(templatePath) << "<p>%c: %tn</p>#trnrow\n";
    w.exportHTMLWebHost->clear();
    e.exports->exportplaylistashtml();
    // Reopening fills the cleared field back from the stored default.
    EXPECT_EQ(w.exportHTMLWebHost->text(), "mods.example.org");
    EXPECT_EQ(readText(templatePath), "<p>%c: %tn</p>#trnrow\n");
    w.exportButton->click();
    // No header lines, so only one row per record: %c is the count 3 and %tn follows the stored
    // song name choice 2.
    EXPECT_EQ(readText(*e.answer), "<p>3: ponylips</p>\n<p>3: TDZ3</p>\n<p>3: libxmp_test</p>\n");
}

TEST(ExportActions, HtmlCopyFailuresAreReportedWithoutSuccess) {
    TempFolder folder;
    ExportApp e(folder);
    // The folder name holds a blank and an ampersand; the file is added to the library and then
    // deleted, so its copy fails.
    const std::string lost = folder.write(
        "lost & found/gone.mod", testsupport::readAll(testsupport::testdata("modules/mod/ponylips.mod")));
    e.app.player.addeintragtotable(lost, -1, "");
    fs::remove(lost);
    auto& w = *e.exports->exportHTMLWindow;
    e.exports->exportplaylistashtml();
    w.exportHTMLCopyFile->setChecked(true);
    w.exportHTMLaszip->setChecked(true);
    fs::create_directories(folder.file("site"));
    e.answer = folder.file("site/index.html");
    w.exportButton->click();
    // The files that still exist are zipped one by one beside the page.
    EXPECT_TRUE(fs::exists(folder.file("site/Main_Library/ponylips.zip")));
    EXPECT_EQ(w.exportHTMLWhat->text().toStdString(),
              "The page has been written, but these module files could not be copied: " + lost);
    EXPECT_EQ(e.beeps, 1);
    // With a copy failure the page is not opened and the window stays open.
    EXPECT_TRUE(e.opened.empty());
    EXPECT_TRUE(w.isVisible());

    // A page that cannot be written: the error text only.
    e.answer = folder.file("no/such/folder/index.html");
    w.exportButton->click();
    // When the page itself fails, only the error text appears.
    EXPECT_EQ(w.exportHTMLWhat->text(), "The template could not be read or the page could not be written.");
    EXPECT_TRUE(e.opened.empty());
}

TEST(ExportActions, TheFileMenuOffersTheExports) {
    TempFolder folder;
    ExportApp e(folder);
    // The three export commands are found in the menu bar by object name.
    for (const char* name : {"exportplaylist", "exportplaylistaszip", "exportplaylistashtml"})
        EXPECT_NE(e.app.window->menuBar()->findChild<QAction*>(name), nullptr) << name;
}
