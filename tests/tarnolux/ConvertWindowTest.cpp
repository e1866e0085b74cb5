// The conversion window offscreen: a real module converted into a temporary folder, stopping a
// run, the options kept across starts, and writing XM files.

#include "AppSupport.h"
#include "ConvertWindow.h"
#include "KVMilkyPlay.h"
#include "MainWindow.h"
#include "SystemSound.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>

using namespace tarnolux;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

using appsupport::waitFor;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wraps a ConvertWindow whose sounds and selection come from the test: each sound played is
// recorded in sounds, and selection is read when a run starts, so tests set it before clicking.
// Output goes to "out" under the temporary folder.
struct Window {
    Window() {
        playersupport::useDummySound();
        window.playSound = [this](const std::string& name) { sounds.push_back(name); };
        window.selectedRecords = [this] { return selection; };
        ConvertSettings settings;
        settings.convertOutput = folder.file("out");
        window.setConvertSettings(settings);
    }
    // Everything the window has logged in its text view so far.
    std::string log() const { return window.convertTextView->toPlainText().toStdString(); }
    // Converts with the stand-in for timidity.
    void useStubTimidity() {
        const std::string program = appsupport::writeStubTimidity(folder);
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        ConvertSettings settings = window.convertSettings();
        settings.method = ConvertWithTimidity;
        settings.convertPath = program;
        window.setConvertSettings(settings);
    }

    // Declared before window, so folder is built first and is still valid while window is
    // destroyed.
    TempFolder folder;
    ConvertWindow window;
    std::vector<TrackRecord> selection;
    std::vector<std::string> sounds;
};

TEST(ConvertWindowTest, StartConvertsARealModuleAndLogsTheFileWritten) {
    Window w;
    w.selection = {playersupport::recordFor(testsupport::testdata("modules/mod/fairli.mod"))};
    w.window.startConvertButton->click();
    EXPECT_TRUE(w.window.isConverting());
    EXPECT_EQ(w.window.startConvertButton->text(), "Stop");
    // Waits up to 60 seconds, since converting a real module is slow.
    ASSERT_TRUE(waitFor([&] { return !w.window.isConverting(); }, 60000));

    // The internal method names its output after the whole input file name plus ".wav".
    const std::string output = w.folder.file("out/fairli.mod.wav");
    EXPECT_NE(w.log().find("File saved to " + output), std::string::npos) << w.log();
    mac::KVMilkyPlay milkyplay;
    // The song length read by milkyplay is what the length of the WAV is checked against.
    const int seconds = milkyplay.getSongLengthFromFile(w.selection[0].fullPath(), false, -1);
    ASSERT_GT(seconds, 30);
    // 44 header bytes, then 176400 bytes a second.
    EXPECT_NEAR(double(fs::file_size(output) - 44) / 176400.0, seconds, 1.0);
    // One "Hero" chime marks the end of the run.
    EXPECT_EQ(w.sounds, std::vector<std::string>{"Hero"});
    EXPECT_EQ(w.window.startConvertButton->text(), "Start");
    EXPECT_TRUE(w.window.convertInfo->text().startsWith("Finished converting"));

    // A second run leaves the file alone and says so.
    std::ofstream(output) << "kept";
    w.window.startConvertButton->click();
    ASSERT_TRUE(waitFor([&] { return !w.window.isConverting(); }, 10000));
    EXPECT_EQ(readText(output), "kept");
    EXPECT_NE(w.log().find("File exists at path fairli.mod.wav"), std::string::npos);
}

TEST(ConvertWindowTest, StopEndsARunAndLaterRecordsAreNotConverted) {
    Window w;
    w.useStubTimidity();
    const std::string slow = w.folder.write("in/slow.mod", {1});
    const std::string next = w.folder.write("in/next.mod", {1});
    w.selection = {playersupport::recordFor(slow), playersupport::recordFor(next)};
    w.window.startConvertButton->click();
    ASSERT_TRUE(w.window.isConverting());
    // Waiting until slow.mod has started makes Stop hit a conversion that is running.
    ASSERT_TRUE(waitFor([&] { return w.log().find("Convert : slow.mod") != std::string::npos; }, 5000));
    // Another start while one runs is refused.
    EXPECT_EQ(w.window.convertStart(w.selection), "A conversion is already running");
    QElapsedTimer timer;
    timer.start();
    w.window.startConvertButton->click(); // the button reads "Stop" now
    EXPECT_LT(timer.elapsed(), 1000);     // the window does not wait for the thread
    ASSERT_TRUE(waitFor([&] { return !w.window.isConverting(); }, 5000));
    // With timidity, outputs drop the module's extension ("next.wav"), unlike the internal
    // method's "fairli.mod.wav".
    EXPECT_FALSE(fs::exists(w.folder.file("out/slow.wav")));
    EXPECT_FALSE(fs::exists(w.folder.file("out/next.wav")));
    EXPECT_NE(w.log().find("Error converting : slow.mod"), std::string::npos) << w.log();
    EXPECT_TRUE(w.window.startConvertButton->isEnabled());

    // The stand-in converts the next record when nothing stops it.
    w.selection = {playersupport::recordFor(next)};
    w.window.startConvertButton->click();
    ASSERT_TRUE(waitFor([&] { return !w.window.isConverting(); }, 5000));
    EXPECT_EQ(readText(w.folder.file("out/next.wav")), "sound\n");
}

// Points the window at a timidity that is not there; returns the settings it now uses.
ConvertSettings withoutTimidity(Window& w) {
    w.useStubTimidity();
    ConvertSettings settings = w.window.convertSettings();
    settings.convertPath = w.folder.file("no/timidity");
    w.window.setConvertSettings(settings);
    return settings;
}

TEST(ConvertWindowTest, MissingTimidityIsReportedAndNothingStarts) {
    Window w;
    const ConvertSettings settings = withoutTimidity(w);
    w.selection = {playersupport::recordFor(w.folder.write("in/song.mod", {1}))};
    const auto refused = w.window.convertStart(w.selection);
    ASSERT_TRUE(refused);
    // The refusal message names the missing program's path.
    EXPECT_NE(refused->find(settings.convertPath), std::string::npos);
    EXPECT_FALSE(w.window.isConverting());
    // The button stays disabled while the message box is shown.
    EXPECT_FALSE(w.window.startConvertButton->isEnabled());
    auto* sheet = w.window.findChild<QMessageBox*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->text().toStdString().find(settings.convertPath), std::string::npos);
    sheet->close();
    // Opening the window again enables the button again.
    w.window.openConvertWindow();
    EXPECT_TRUE(w.window.startConvertButton->isEnabled());
    w.window.hide();
}

TEST(ConvertWindowTest, AfterTimidityIsMissingTheWindowIsReadyForTheNextStart) {
    Window w;
    const ConvertSettings settings = withoutTimidity(w);
    w.window.openConvertWindow();
    w.selection = {playersupport::recordFor(testsupport::testdata("modules/xm/openmpt_NoteOffFade.xm"))};
    w.window.startConvertButton->click();
    auto* sheet = w.window.findChild<QMessageBox*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->button(QMessageBox::Cancel), nullptr);
    // Cancel in the message box enables the button again without reopening the window.
    sheet->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(w.window.startConvertButton->isEnabled());
    EXPECT_NE(w.log().find("Could not find \"" + settings.convertPath + "\""), std::string::npos) << w.log();

    // The other method starts from the same window.
    w.window.findChild<QAbstractButton*>("convertInternal")->click();
    w.window.startConvertButton->click();
    ASSERT_TRUE(w.window.isConverting());
    ASSERT_TRUE(waitFor([&] { return !w.window.isConverting(); }, 60000));
    EXPECT_TRUE(fs::is_regular_file(w.folder.file("out/openmpt_NoteOffFade.xm.wav"))) << w.log();
    EXPECT_TRUE(w.window.startConvertButton->isEnabled());
    w.window.hide();
}

TEST(ConvertWindowTest, OptionsAreKeptAcrossStartsAndPreviewed) {
    TempFolder folder;
    ConvertSettings chosen;
    chosen.method = ConvertWithTimidity;
    chosen.convertPath = "/opt/timidity";
    chosen.convertOutput = "~/Converted";
    chosen.convertAA = false;
    chosen.convertFreq = false;
    chosen.convertFormat = false;
    chosen.convertStereo = false;
    chosen.convertUseTrackname = true;
    chosen.convertOverwriteFile = true;
    chosen.volume = 150;
    chosen.reverb = 40;
    {
        // A StartedApp keeps its settings in folder, and this scope ends it before a second app
        // starts in the same folder.
        appsupport::StartedApp started(folder);
        // A first start shows the program's defaults: the internal method, WAV at 44100 Hz.
        const ConvertSettings first = started.app->convertWindow->convertSettings();
        EXPECT_EQ(first.method, ConvertInternal);
        EXPECT_TRUE(first.convertFormat && first.convertFreq && first.convertAA);
        started.app->convertWindow->setConvertSettings(chosen);
        // The preview follows the options: convertFreq off gives "-s 22000", volume 150 gives "-A
        // 150%", and reverb 40 gives "-EFreverb=1,40". The output folder is shown with the tilde
        // expanded, followed by the <filename> placeholder.
        EXPECT_EQ(started.app->convertWindow->convertCommand->text().toStdString(),
                  " -s 22000 -OaM -A 150% -EFreverb=1,40 -o " + expandTilde("~/Converted") + "/<filename>");
        // A folder chosen below the home folder is kept with a tilde.
        std::string askedAt;
        // This hook stands in for the folder panel; it receives the expanded starting folder and
        // returns an expanded path.
        started.app->convertWindow->chooseFolder = [&](const std::string& start) {
            askedAt = start;
            return std::optional<std::string>(expandTilde("~/Converted"));
        };
        started.app->convertWindow->findChild<QPushButton*>("selectConvertPlace")->click();
        EXPECT_EQ(askedAt, expandTilde("~/Converted"));
        EXPECT_EQ(started.app->convertWindow->convertOutput->text(), "~/Converted");
    }
    // The second start reads back what the first one saved.
    appsupport::StartedApp again(folder);
    const ConvertSettings kept = again.app->convertWindow->convertSettings();
    EXPECT_EQ(kept.method, chosen.method);
    EXPECT_EQ(kept.convertPath, chosen.convertPath);
    EXPECT_EQ(kept.convertOutput, chosen.convertOutput);
    EXPECT_EQ(std::tuple(kept.convertAA, kept.convertFreq, kept.convertFormat, kept.convertStereo),
              std::tuple(false, false, false, false));
    EXPECT_TRUE(kept.convertUseTrackname);
    EXPECT_TRUE(kept.convertOverwriteFile);
    EXPECT_EQ(kept.volume, 150);
    EXPECT_EQ(kept.reverb, 40);
    EXPECT_EQ(again.app->convertWindow->textConvertVolume->text(), "150%");
    // isVisibleTo checks which options panel the timidity method shows, without the window itself
    // being visible.
    EXPECT_TRUE(again.app->convertWindow->convertViewTimidity->isVisibleTo(again.app->convertWindow));
    EXPECT_FALSE(again.app->convertWindow->convertViewInternal->isVisibleTo(again.app->convertWindow));
    // File > Convert Tracks... shows the window.
    again.app->window->findChild<QAction*>("openConvertWindow")->trigger();
    EXPECT_TRUE(again.app->convertWindow->isVisible());
    again.app->convertWindow->hide();
}

// Opens real folder panels and checks their titles. The output folder must be unchanged after each
// one is cancelled.
TEST(ConvertWindowTest, FolderPanelsAskForThePlaceToSaveIn) {
    Window w;
    std::vector<std::string> titles;
    // Each panel is answered with Cancel as soon as it shows.
    std::function<void()> cancel = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) {
                titles.push_back(panel->windowTitle().toStdString());
                return panel->reject();
            }
        QTimer::singleShot(10, cancel);
    };
    // A new timer is started before each call that opens a panel, because the call blocks until
    // the panel is closed.
    QTimer::singleShot(0, cancel);
    w.window.findChild<QPushButton*>("selectConvertPlace")->click();
    QTimer::singleShot(0, cancel);
    w.window.convertToXM({playersupport::recordFor(testsupport::testdata("modules/mod/fairli.mod"))});
    // One panel comes from the output folder button and one from convertToXM, and both have the
    // same title.
    EXPECT_EQ(titles, std::vector<std::string>(2, "Select where to save the files"));
    EXPECT_EQ(w.window.convertOutput->text().toStdString(), w.folder.file("out"));
}

TEST(ConvertWindowTest, RecordsBecomeXmFilesAndExistingOnesAreAskedFor) {
    Window w;
    const std::string out = w.folder.file("xm");
    fs::create_directories(out);
    // The XM files go into the folder this returns, without a panel being shown.
    w.window.chooseFolder = [&](const std::string&) { return std::optional<std::string>(out); };
    std::vector<std::string> asked, informed, status;
    // Answering no to every replace question keeps existing files.
    w.window.confirmReplace = [&](const std::string& path) {
        asked.push_back(path);
        return false;
    };
    w.window.inform = [&](const std::string&, const std::string& message) { informed.push_back(message); };
    w.window.showStatus = [&](const std::string& text) { status.push_back(text); };
    const std::string own = out + "/own.xm";
    // own.xm is both an input record and the file its own output would be written to.
    fs::copy_file(testsupport::testdata("modules/xm/stereo.xm"), own);
    std::ofstream(out + "/kept.xm") << "kept";
    // kept.mod would be written over kept.xm, which already exists.
    const std::string kept = w.folder.write("in/kept.mod", {1});
    // A text file that is not a module, and so cannot be written as XM.
    const std::string text = w.folder.write("in/notes.txt", {'h', 'i'});
    w.window.convertToXM({playersupport::recordFor(testsupport::testdata("modules/mod/fairli.mod")),
                          playersupport::recordFor(kept), playersupport::recordFor(own),
                          playersupport::recordFor(text)});

    mac::KVMilkyPlay milkyplay;
    // The written fairli.xm loads as a track.
    EXPECT_FALSE(milkyplay.loadTrackInformationAtPath(out + "/fairli.xm", false).FilePath.empty());
    // Only kept.xm triggers a replace question; own.xm does not.
    EXPECT_EQ(asked, std::vector<std::string>{out + "/kept.xm"});
    EXPECT_EQ(readText(out + "/kept.xm"), "kept");
    EXPECT_EQ(testsupport::readAll(own), testsupport::readAll(testsupport::testdata("modules/xm/stereo.xm")));
    // Both failures, own.xm and notes.txt, are reported together in a single message.
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_NE(informed[0].find("own.xm: "), std::string::npos) << informed[0];
    EXPECT_NE(informed[0].find("notes.txt: "), std::string::npos) << informed[0];
    EXPECT_FALSE(fs::exists(out + "/notes.xm"));
    EXPECT_EQ(status.front(), "Writing fairli.mod as XM");
    EXPECT_EQ(w.sounds, std::vector<std::string>{"Hero"});
}

TEST(SystemSoundTest, HeroIsARisingChimeThatEndsInSilence) {
    const std::vector<int16_t> hero = mac::systemSoundSamples("Hero");
    ASSERT_FALSE(hero.empty());
    // The samples are interleaved stereo, so size / 2 / 44100 gives seconds; for example, 0.74 s
    // is 65,268 samples.
    EXPECT_NEAR(double(hero.size()) / 2 / 44100, 0.74, 0.01);
    // The last note alone: G5, 784 Hz.
    std::vector<int16_t> last(hero.begin() + 2 * size_t(0.5 * 44100), hero.end());
    // A tone crosses zero twice per cycle, so crossings per second divided by 2 give its
    // frequency.
    EXPECT_NEAR(playersupport::monoCrossingsPerSecond(last) / 2, 784, 20);
    // hero.size() - 2 is the first sample of the last stereo frame, which must be nearly silent.
    EXPECT_LT(std::abs(hero[hero.size() - 2]), 64);
    // An unknown sound name gives no samples.
    EXPECT_TRUE(mac::systemSoundSamples("Nope").empty());
}

} // namespace
