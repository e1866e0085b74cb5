// The SNDH header editor through PluginHeaderEdit: the dialog on real tunes, the file it
// writes, and the tune still playing the same afterwards.
#include "TestFiles.h"

#include "platform/win/AnsiText.h"
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhHeaderEdit.h"
#include "plugins/sndh/SndhHeaderParser.h"
#include "tests/machine/MachineFixture.h"
#include "tests/plugins/MachinePluginSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

std::vector<uint8_t> Unpacked(const std::vector<uint8_t>& bytes) {
    const int32_t length = IceDepack(bytes.data(), bytes.size(), nullptr, 0, false);
    if (length < 0) return bytes;
    std::vector<uint8_t> out(static_cast<size_t>(length));
    EXPECT_EQ(IceDepack(bytes.data(), bytes.size(), out.data(), out.size(), true), length);
    return out;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The tune at path as the editor reads it.
sndh::EditableTune ReadForEditing(const std::string& path) {
    sndh::EditableTune tune;
    EXPECT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess) << path;
    return tune;
}

// The tags of a header that the editor does not write, each on a line, and the header it could not
// delimit from there on.
std::string OtherTagsOf(const sndh::EditableTune& tune) {
    std::string list;
    for (const sndh::OtherTag& tag : tune.Others.Tags) list += Text(tag.Bytes) + '\n';
    return list + Text(tune.Others.Rest);
}

// Where the tune's code starts: the nearest target of its three entry branches.
size_t CodeStart(const std::vector<uint8_t>& tune) {
    size_t start = tune.size();
    for (size_t at = 0; at < 12; at += 4) {
        if (tune[at] != 0x60) continue;
        const int displacement =
            tune[at + 1] != 0 ? int8_t(tune[at + 1]) : int16_t(tune[at + 2] << 8 | tune[at + 3]);
        start = std::min(start, at + 2 + size_t(displacement));
    }
    return start;
}

class SndhHeaderEditorTest : public ::testing::Test, public MachinePluginSession {
  protected:
    void SetUp() override {
        PluginPath = Dir.filePath("ostrel.tiv").toStdString();
        std::filesystem::copy_file(OSTREL_PLUGIN, PluginPath);
        std::filesystem::copy_file(OSTREL_DIALOGS, Dir.filePath("ostrel-dialogs.so").toStdString());
        ASSERT_TRUE(Load(PluginPath));
        Init();
        PreviousBoxes = SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& caption, UINT type) {
                Boxes.push_back(caption + ": " + text);
                return (type & MB_YESNO) != 0 ? YesOrNo : IDOK;
            });
    }
    void TearDown() override {
        SetMessageBoxHandler(PreviousBoxes);
        Unload();
    }

    std::string Copy(const std::string& relative) {
        const std::string path =
            Dir.filePath(QString::fromStdString(std::filesystem::path(relative).filename())).toStdString();
        std::filesystem::copy_file(TestData(relative), path,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return path;
    }

    // The small tune below as a file of the test's folder.
    std::string WriteSmallTune();

    // Runs the editor on path; act works the dialog and ends it.
    int32_t Edit(const std::string& path, int32_t subtune, const std::function<void(QWidget&)>& act) {
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            act(*dialog);
        });
        return Entries.HeaderEdit(path.c_str(), subtune);
    }

    // Half a second of the tune's default subtune.
    std::vector<int16_t> Sound(const std::string& path) {
        TuneInfo info{};
        Entries.GetTuneInfo(&info, path.c_str());
        EXPECT_EQ(Prepare(path, info.DefaultSubtune), PluginSuccess);
        return Render(22050);
    }

    QTemporaryDir Dir;
    std::string PluginPath;
    MessageBoxHandler PreviousBoxes;
    std::vector<std::string> Boxes;
    int YesOrNo = IDNO; // the answer to a question
};

template <typename Widget>
Widget& Find(QWidget& dialog, const char* id) {
    Widget* widget = dialog.findChild<Widget*>(QString::fromLatin1(id));
    if (widget == nullptr) throw std::runtime_error(std::string("no control ") + id);
    return *widget;
}

void Click(QWidget& dialog, const char* id) {
    Find<QAbstractButton>(dialog, id).click();
}

} // namespace

TEST_F(SndhHeaderEditorTest, EditedTagsReachTheFileAndTheTunePlaysTheSame) {
    std::vector<std::string> tunes = TestFilesIn("sndh/plain", ".sndh");
    for (const std::string& file : TestFilesIn("sndh/ice", ".sndh")) tunes.push_back(file);
    for (const std::string& relative : tunes) {
        SCOPED_TRACE(relative);
        const std::vector<uint8_t> original = ReadFile(TestData(relative));
        if (original.size() >= 0x80000) continue;
        const std::string path = Copy(relative);
        const std::vector<uint8_t> before = Unpacked(original);
        TuneInfo infoBefore{};
        ASSERT_EQ(Entries.GetTuneInfo(&infoBefore, path.c_str()), PluginSuccess);
        const sndh::EditableTune shown = ReadForEditing(path);
        const std::vector<int16_t> soundBefore = Sound(path);

        const std::string title = std::string(infoBefore.Title) + " (edited)";
        const int32_t result = Edit(path, 1, [&](QWidget& dialog) {
            Find<QLineEdit>(dialog, "5043").setText(QString::fromStdString(title));
            Find<QLineEdit>(dialog, "5044").setText(QStringLiteral("  Somebody Else  "));
            Click(dialog, "1");
        });
        EXPECT_EQ(result, 1);

        const std::vector<uint8_t> saved = ReadFile(path);
        EXPECT_EQ(Text(saved).substr(0, 4), "ICE!"); // packed again
        const std::vector<uint8_t> after = Unpacked(saved);
        // The old code behind the new header, where the branches now lead, as it was to its end.
        const size_t oldStart = CodeStart(before);
        const size_t newStart = CodeStart(after);
        ASSERT_EQ(after.size() - newStart, before.size() - oldStart);
        EXPECT_TRUE(
            std::equal(before.begin() + long(oldStart), before.end(), after.begin() + long(newStart)));

        TuneInfo infoAfter{};
        ASSERT_EQ(Entries.GetTuneInfo(&infoAfter, path.c_str()), PluginSuccess);
        EXPECT_EQ(std::string(infoAfter.Title), title);
        EXPECT_STREQ(infoAfter.Composer, "Somebody Else");
        EXPECT_STREQ(infoAfter.Year, infoBefore.Year);
        EXPECT_EQ(infoAfter.SubtuneCount, infoBefore.SubtuneCount);
        EXPECT_EQ(infoAfter.DefaultSubtune, infoBefore.DefaultSubtune);
        EXPECT_EQ(infoAfter.ReplayRate, infoBefore.ReplayRate);
        // The play times as the editor showed them, also those the tune gave only as frames.
        EXPECT_TRUE(std::equal(std::begin(infoAfter.SubtuneTimes), std::end(infoAfter.SubtuneTimes),
                               std::begin(shown.Header.SubtuneTimes)));
        // The tags the editor does not show, as they were, before "HDNS".
        const sndh::EditableTune edited = ReadForEditing(path);
        EXPECT_EQ(OtherTagsOf(edited), OtherTagsOf(shown));
        EXPECT_EQ(edited.Others.Frames, shown.Others.Frames);
        EXPECT_EQ(Sound(path), soundBefore);
        EXPECT_EQ(Host.EmulationError, 0);
    }
    EXPECT_TRUE(Boxes.empty());
}

namespace {

// A tune of three subtunes with a timer C tag of 0 Hz, times 10, 20 and 30 seconds.
std::vector<uint8_t> SmallTune() {
    const std::string header(
        "SNDHTITLSmall\0COMMWho\0YEAR1999\0##03\0!#02\0TC0\0\0TIME\0\x0A\0\x14\0\x1EHDNS", 60);
    const std::string entries("\x60\0\0\x46\x60\0\0\x42\x60\0\0\x3E", 12);
    const std::string code("\x4E\x75\x4E\x75", 4);
    const std::string tune = entries + header + code;
    return {tune.begin(), tune.end()};
}

} // namespace

std::string SndhHeaderEditorTest::WriteSmallTune() {
    const std::string path = Dir.filePath("small.sndh").toStdString();
    const std::vector<uint8_t> tune = SmallTune();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tune.data()), std::streamsize(tune.size()));
    return path;
}

namespace {

bool Contains(const std::vector<uint8_t>& bytes, const std::string& part) {
    return Text(bytes).find(part) != std::string::npos;
}

} // namespace

TEST_F(SndhHeaderEditorTest, CountTimerAndTimesFollowTheControls) {
    const std::string path = WriteSmallTune();

    const int32_t result = Edit(path, 2, [&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Plugin - SNDH Header Editor (SNDHv2)");
        EXPECT_EQ(Find<QLineEdit>(dialog, "5043").text(), "Small");
        EXPECT_EQ(Find<QLineEdit>(dialog, "5046").text(), "1999");
        auto& count = Find<QLineEdit>(dialog, "5047");
        auto& defaultList = Find<QComboBox>(dialog, "5048");
        auto& timeList = Find<QComboBox>(dialog, "5054");
        auto& time = Find<QTimeEdit>(dialog, "1106");
        EXPECT_EQ(count.text(), "03");
        EXPECT_TRUE(count.isReadOnly());
        EXPECT_EQ(defaultList.currentText(), "02");
        EXPECT_TRUE(Find<QRadioButton>(dialog, "5051").isChecked());
        EXPECT_EQ(Find<QLineEdit>(dialog, "5055").text(), "0");
        EXPECT_EQ(timeList.currentText(), "02"); // the subtune the host shows
        EXPECT_EQ(time.time(), QTime(0, 0, 20));

        Click(dialog, "5056");
        EXPECT_FALSE(count.isReadOnly());
        count.setText(QStringLiteral("05"));
        defaultList.showPopup();
        defaultList.hidePopup();
        EXPECT_EQ(defaultList.count(), 5);
        EXPECT_EQ(defaultList.itemText(4), "05");
        EXPECT_EQ(defaultList.currentText(), "02");
        timeList.showPopup();
        timeList.hidePopup();
        EXPECT_EQ(timeList.count(), 5);
        EXPECT_EQ(timeList.currentText(), "02");
        timeList.setCurrentIndex(3);
        EXPECT_EQ(time.time(), QTime(0, 0, 0)); // subtune 4 is new
        timeList.setCurrentIndex(4);
        time.setTime(QTime(0, 1, 5));
        timeList.setCurrentIndex(0);
        EXPECT_EQ(time.time(), QTime(0, 0, 10));
        Click(dialog, "1");
    });
    EXPECT_EQ(result, 1);
    const std::vector<uint8_t> saved = ReadFile(path);
    EXPECT_EQ(Text(saved).substr(0, 4), "ICE!");
    const std::vector<uint8_t> after = Unpacked(saved);
    EXPECT_TRUE(Contains(after, std::string("YEAR1999\0##05\0!#02\0TC01\0", 24))) << Text(after);
    EXPECT_TRUE(Contains(after, std::string("TIME\0\x0A\0\x14\0\x1E\0\0\0\x41HDNS", 18))) << Text(after);
}

TEST_F(SndhHeaderEditorTest, ZeroCountAndVblAndTheOptions) {
    const std::string path = WriteSmallTune();

    const int32_t result = Edit(path, 1, [&](QWidget& dialog) {
        auto& count = Find<QLineEdit>(dialog, "5047");
        auto& frequency = Find<QLineEdit>(dialog, "5055");
        Click(dialog, "5056");
        count.setText(QStringLiteral("07"));
        Click(dialog, "5056"); // "Edit" off: back to the file's count
        EXPECT_EQ(count.text(), "03");
        EXPECT_TRUE(count.isReadOnly());
        Click(dialog, "5056");
        count.setText(QStringLiteral("00"));
        Click(dialog, "5053");
        EXPECT_EQ(frequency.text(), "50");
        EXPECT_FALSE(frequency.isEnabled());
        Click(dialog, "5049");
        EXPECT_TRUE(frequency.isEnabled());
        Click(dialog, "5053");
        Click(dialog, "5059"); // save unpacked
        Click(dialog, "5037"); // no playlist update
        Click(dialog, "1");
    });
    EXPECT_EQ(result, 0);
    const std::vector<uint8_t> saved = ReadFile(path);
    EXPECT_EQ(saved[0], 0x60); // not packed
    EXPECT_TRUE(Contains(saved, std::string("##01\0!#01\0!V50\0", 15))) << Text(saved);
    EXPECT_TRUE(Contains(saved, std::string("TIME\0\x0AHDNS", 10))) << Text(saved);

    Unload(); // the options reach the settings file
    const std::string settings = ReadText(Dir.filePath("ostrel.ini").toStdString());
    EXPECT_NE(settings.find("UpdatePlaylistEntrys=false"), std::string::npos) << settings;
    EXPECT_NE(settings.find("SaveUnpacked=true"), std::string::npos) << settings;
}

TEST_F(SndhHeaderEditorTest, CancelAndFilesItCannotEdit) {
    const std::string path = Copy("sndh/plain/Tao__Steps_Flow.sndh");
    const std::vector<uint8_t> original = ReadFile(path);
    EXPECT_EQ(Edit(path, 1,
                   [](QWidget& dialog) {
                       Find<QLineEdit>(dialog, "5043").setText(QStringLiteral("Changed"));
                       Click(dialog, "2");
                   }),
              0);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(Boxes.empty());

    EXPECT_EQ(Entries.HeaderEdit(TestData("whittaker/beast1.title.dw").c_str(), 1), PluginTagMissing);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0],
              "Error: File has no SNDH Header !!\n\nHeaderedit is only supported\nfor valid SNDH files");
    EXPECT_EQ(Entries.HeaderEdit(Dir.filePath("missing.sndh").toStdString().c_str(), 1), PluginFileNotFound);
    EXPECT_EQ(Entries.HeaderEdit(TestData("sndh/plain/EiA__DMA_Talk_Talk_2_Main.sndh").c_str(), 1),
              PluginFileTooLarge);
    EXPECT_EQ(Boxes.size(), 1u);
}

// A save that cannot write the file (a folder stands where the tune was), or that finds another
// tune in its place, reports it, leaves the file as it is and keeps the editor open with the
// edits: Update once the file holds the tune again saves them, Cancel leaves the file as it was.
TEST_F(SndhHeaderEditorTest, AFailedSaveKeepsTheEditorOpenWithTheEdits) {
    const std::string path = WriteSmallTune();
    const std::vector<uint8_t> original = ReadFile(path);
    const std::vector<uint8_t> other = ReadFile(TestData("sndh/plain/Tao__Steps_Flow.sndh"));
    const auto write = [&](const std::vector<uint8_t>& bytes) {
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const auto folderInItsPlace = [&] {
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    };
    const auto otherCopiedOver = [&] { // as cp does it: into the same file
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    };
    const struct {
        const char* Name;
        std::function<void()> Spoil;
        std::vector<uint8_t> Left; // what the file holds after the refused Update
        const char* Says;          // how the box begins, before the path
        bool Retry;
    } Cases[] = {
        {"a folder in its place, Update",
         folderInItsPlace,
         {},
         "Error: The file could not be saved:\n",
         true},
        {"a folder in its place, Cancel",
         folderInItsPlace,
         {},
         "Error: The file could not be saved:\n",
         false},
        {"another tune copied over it", otherCopiedOver, other,
         "Error: The file is no longer the tune the editor read:\n", true},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        write(original);
        bool stayed = false;
        const int32_t result = Edit(path, 1, [&](QWidget& dialog) {
            Find<QLineEdit>(dialog, "5043").setText(QStringLiteral("Edited"));
            Find<QCheckBox>(dialog, "5059").setChecked(true); // unpacked: the title shows in the file
            c.Spoil();
            Click(dialog, "1");
            stayed = dialog.isVisible();
            EXPECT_EQ(Find<QLineEdit>(dialog, "5043").text(), "Edited");
            EXPECT_TRUE(Find<QCheckBox>(dialog, "5059").isChecked());
            if (!c.Left.empty()) EXPECT_EQ(ReadFile(path), c.Left);
            write(original);
            if (stayed) Click(dialog, c.Retry ? "1" : "2");
        });
        EXPECT_TRUE(stayed);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].rfind(c.Says + path, 0), 0u) << Boxes[0];
        if (c.Retry) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(Contains(ReadFile(path), std::string("TITLEdited\0", 11)));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadFile(path), original);
        }
    }
}

namespace {

// The header of a saved tune, from "SNDH" to "HDNS" (unpacked first when packed).
std::string SavedHeader(const std::string& path) {
    const std::string tune = Text(Unpacked(ReadFile(path)));
    const size_t end = tune.find("HDNS");
    return end == std::string::npos ? std::string() : tune.substr(12, end + 4 - 12);
}

} // namespace

// A tune whose length the header gives only as frames, with flags for the hardware it needs:
// Update without changes keeps both and writes the time the frames give, packed or not, and a
// second edit of the saved file changes nothing more.
TEST_F(SndhHeaderEditorTest, TheTagsItDoesNotShowSurviveUpdate) {
    const std::string path = Copy("sndh/plain/Griffon__DMA_STe_Folies.sndh");
    std::string first;
    for (const bool unpacked : {false, true}) {
        SCOPED_TRACE(unpacked ? "saved unpacked" : "saved packed");
        const int32_t result = Edit(path, 1, [&](QWidget& dialog) {
            EXPECT_EQ(Find<QTimeEdit>(dialog, "1106").time(), QTime(0, 2, 22)); // 7104 frames at 50 Hz
            Find<QCheckBox>(dialog, "5059").setChecked(unpacked);
            Click(dialog, "1");
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Text(ReadFile(path)).substr(0, 4) == "ICE!", !unpacked);
        const std::string header = SavedHeader(path);
        EXPECT_NE(header.find(std::string("TIME\0\x8E", 6)), std::string::npos) << header;
        EXPECT_NE(header.find(std::string("FLAG~ey\0", 8)), std::string::npos) << header;
        EXPECT_NE(header.find(std::string("FRMS\0\0\x1B\xC0", 8)), std::string::npos) << header;
        if (first.empty()) first = header;
        EXPECT_EQ(header, first);
    }
    EXPECT_TRUE(Boxes.empty());
}

// A tune of two subtunes with flags and frames per subtune: a play time set in the editor sets
// that subtune's frames; a new subtune gets an entry in each table.
TEST_F(SndhHeaderEditorTest, PlayTimesAndTheCountReachTheTablesItDoesNotShow) {
    const std::string path = Copy("sndh/plain/Dunn__Operation_Thunderbolt.sndh");
    const std::string flags("FLAG\0\x08\0\x0Ay\0ey\0", 13);
    ASSERT_NE(SavedHeader(path).find(flags), std::string::npos);

    EXPECT_EQ(Edit(path, 2,
                   [&](QWidget& dialog) {
                       auto& timeList = Find<QComboBox>(dialog, "5054");
                       auto& time = Find<QTimeEdit>(dialog, "1106");
                       EXPECT_EQ(time.time(), QTime(0, 0, 0)); // subtune 2 has no frames
                       timeList.setCurrentIndex(0);
                       EXPECT_EQ(time.time(), QTime(0, 2, 18)); // 6912 frames at 50 Hz
                       timeList.setCurrentIndex(1);
                       time.setTime(QTime(0, 1, 5));
                       Click(dialog, "1");
                   }),
              1);
    std::string header = SavedHeader(path);
    EXPECT_NE(header.find(std::string("TIME\0\x8A\0\x41", 8)), std::string::npos) << header;
    EXPECT_NE(header.find(std::string("FRMS\0\0\x1B\0\0\0\x0C\xB2", 12)), std::string::npos) << header;
    EXPECT_NE(header.find(flags), std::string::npos) << header;

    // The packed file edited again: a third subtune.
    EXPECT_EQ(Edit(path, 1,
                   [&](QWidget& dialog) {
                       Click(dialog, "5056");
                       Find<QLineEdit>(dialog, "5047").setText(QStringLiteral("03"));
                       Find<QCheckBox>(dialog, "5059").setChecked(true);
                       Click(dialog, "1");
                   }),
              1);
    header = SavedHeader(path);
    EXPECT_NE(header.find(std::string("TIME\0\x8A\0\x41\0\0", 10)), std::string::npos) << header;
    EXPECT_NE(header.find(std::string("FRMS\0\0\x1B\0\0\0\x0C\xB2\0\0\0\0", 16)), std::string::npos)
        << header;
    EXPECT_NE(header.find(std::string("FLAG\0\x0A\0\x0C\0\x0Fy\0ey\0\0", 16)), std::string::npos) << header;
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginSuccess);
    EXPECT_EQ(info.SubtuneCount, 3);
    EXPECT_TRUE(Boxes.empty());
}

// A length beyond the picker's hour (here 4000 seconds of frames) is shown as 59:59 but kept as
// the file gives it unless the user sets another time.
TEST_F(SndhHeaderEditorTest, ALengthBeyondAnHourIsKept) {
    const std::string header("SNDHTITLLong\0##02\0TC50\0\0FRMS\0\x03\x0D\x40\0\0\0\x32HDNS", 40);
    const std::string tune = std::string("\x60\0\0\x32\x60\0\0\x2E\x60\0\0\x2A", 12) + header + "\x4E\x75";
    const std::string path = Dir.filePath("long.sndh").toStdString();
    std::ofstream(path, std::ios::binary) << tune;
    EXPECT_EQ(Edit(path, 1,
                   [&](QWidget& dialog) {
                       auto& timeList = Find<QComboBox>(dialog, "5054");
                       auto& time = Find<QTimeEdit>(dialog, "1106");
                       EXPECT_EQ(time.time(), QTime(0, 59, 59));
                       timeList.setCurrentIndex(1);
                       EXPECT_EQ(time.time(), QTime(0, 0, 1));
                       timeList.setCurrentIndex(0);
                       EXPECT_EQ(time.time(), QTime(0, 59, 59));
                       Click(dialog, "1");
                   }),
              1);
    const std::string saved = SavedHeader(path);
    EXPECT_NE(saved.find(std::string("TIME\x0F\xA0\0\x01", 8)), std::string::npos) << saved;
    EXPECT_NE(saved.find(std::string("FRMS\0\x03\x0D\x40\0\0\0\x32", 12)), std::string::npos) << saved;
}

namespace {

void AppendBig(std::string& to, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) to.push_back(char(value >> shift));
}

// A tune in the shape of the game rips with dozens of subtunes: 63 subtunes at Timer C 60 Hz, a
// table of flags and the frame counts (some with fractions of a second: 60 x (60 + i), 17 more
// for every subtune i that divides by 31), and no play times.
std::string DozensOfSubtunes(bool fractions) {
    std::string header("SNDHTITLRosella\0COMMSomeone\0YEAR1988\0##63\0TC60\0", 47);
    header += "FLAG";
    for (int i = 0; i < 63; ++i) AppendBig(header, 4 + 2 * 63, 2);
    header += std::string("y\0", 2);
    header += "FRMS";
    for (int i = 1; i <= 63; ++i)
        AppendBig(header, uint32_t(60 * (60 + i) + (fractions && i % 31 == 0 ? 17 : 0)), 4);
    header += "HDNS";
    std::string entries;
    for (int entry = 0; entry < 3; ++entry) {
        entries += std::string("\x60\0", 2);
        AppendBig(entries, uint32_t(12 + header.size() - (4 * entry + 2)), 2);
    }
    return entries + header + std::string("\x4E\x75\x4E\x75\x12\x34", 6);
}

} // namespace

// A tune whose header, with the play times added, would end beyond the bytes in which the player
// looks for its end: Update writes it without the frame counts, which the play times give to the
// second, and asks first where they give fractions of a second; the player then reads the whole
// header as the dialog showed it.
TEST_F(SndhHeaderEditorTest, ATuneWithDozensOfSubtunesIsReadWholeAfterUpdate) {
    const std::string path = Dir.filePath("rosella.sndh").toStdString();
    for (const bool fractions : {false, true}) {
        SCOPED_TRACE(fractions ? "frames with fractions of a second" : "frames of whole seconds");
        Boxes.clear();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << DozensOfSubtunes(fractions);
        const std::vector<uint8_t> original = ReadFile(path);
        TuneInfo before{};
        ASSERT_EQ(Entries.GetTuneInfo(&before, path.c_str()), PluginSuccess);
        EXPECT_STREQ(before.Year, "1988");

        QTime shown;
        const int32_t result = Edit(path, 31, [&](QWidget& dialog) {
            shown = Find<QTimeEdit>(dialog, "1106").time();
            Find<QCheckBox>(dialog, "5059").setChecked(true); // unpacked
            YesOrNo = IDNO;
            Click(dialog, "1");
            if (!fractions) return; // saved at once
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(ReadFile(path), original);
            YesOrNo = IDYES;
            Click(dialog, "1");
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shown, QTime(0, 1, 31));
        if (fractions) {
            ASSERT_EQ(Boxes.size(), 2u);
            EXPECT_EQ(Boxes[0], Boxes[1]);
            EXPECT_EQ(Boxes[0].rfind("Warning: With the frame counts (FRMS)", 0), 0u) << Boxes[0];
            EXPECT_NE(Boxes[0].find("subtunes 31 and 62 cannot be kept"), std::string::npos) << Boxes[0];
        } else {
            EXPECT_TRUE(Boxes.empty());
        }

        TuneInfo after{};
        ASSERT_EQ(Entries.GetTuneInfo(&after, path.c_str()), PluginSuccess);
        EXPECT_STREQ(after.Title, "Rosella");
        EXPECT_STREQ(after.Year, "1988");
        EXPECT_EQ(after.SubtuneCount, 63);
        EXPECT_EQ(after.ReplayRate, 60);
        for (int i = 1; i <= 63; ++i) EXPECT_EQ(after.SubtuneTimes[i], 60 + i) << i;
        const std::string header = SavedHeader(path);
        EXPECT_LE(header.size() + 12 - 4, 512u);
        EXPECT_EQ(header.find("FRMS"), std::string::npos);
        EXPECT_NE(header.find("FLAG"), std::string::npos);
        const std::vector<uint8_t> saved = ReadFile(path);
        EXPECT_TRUE(std::equal(original.end() - 6, original.end(), saved.end() - 6));
        EXPECT_EQ(saved.size() - CodeStart(saved), 6u);
    }
}

// Unchanged Updates leave the music and the file's length as they were (the first Update may
// write a header of another length; from then on the file stays the same).
TEST_F(SndhHeaderEditorTest, UnchangedUpdatesLeaveTheMusicAndTheLength) {
    const std::string path = Copy("sndh/plain/Tao__Steps_Flow.sndh");
    const std::vector<uint8_t> original = ReadFile(path);
    std::vector<std::vector<uint8_t>> saved;
    for (int update = 0; update < 3; ++update) {
        EXPECT_EQ(Edit(path, 1,
                       [](QWidget& dialog) {
                           Find<QCheckBox>(dialog, "5059").setChecked(true);
                           Click(dialog, "1");
                       }),
                  1);
        saved.push_back(ReadFile(path));
        EXPECT_EQ(saved.back().size() - CodeStart(saved.back()), original.size() - CodeStart(original));
        EXPECT_TRUE(std::equal(original.begin() + long(CodeStart(original)), original.end(),
                               saved.back().begin() + long(CodeStart(saved.back()))));
    }
    EXPECT_EQ(saved[1], saved[0]);
    EXPECT_EQ(saved[2], saved[0]);
    EXPECT_TRUE(Boxes.empty());
}

// The dialog's fields win over the old header: an old timer behind a tag the editor does not know
// is not kept, so the tune plays at the timer chosen; a header whose end lies beyond the bytes the
// player searches, whose frame counts lie where the editor cannot read them, or whose entry
// branches spell a tag that the player reads in place of the header's, is not rewritten, and says
// why.
TEST_F(SndhHeaderEditorTest, TheFieldsWinOrTheFileIsLeftAsItWas) {
    const std::string path = Dir.filePath("extra.sndh").toStdString();
    std::ofstream(path, std::ios::binary) << std::string(
        "\x60\0\0\x3E\x60\0\0\x3A\x60\0\0\x36SNDHTITLThree\0##03\0TC50\0XTRAsome extra tag\0!V50\0HDNS"
        "\x4E\x75",
        66);
    EXPECT_EQ(Edit(path, 1,
                   [](QWidget& dialog) {
                       EXPECT_TRUE(
                           Find<QRadioButton>(dialog, "5053").isChecked()); // VBL, as the player reads it
                       Click(dialog, "5051");
                       Find<QLineEdit>(dialog, "5055").setText(QStringLiteral("100"));
                       Click(dialog, "1");
                   }),
              1);
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginSuccess);
    EXPECT_EQ(info.ReplayRate, 100);
    const std::string header = SavedHeader(path);
    EXPECT_EQ(header.find("!V"), std::string::npos) << header;
    EXPECT_NE(header.find(std::string("XTRAsome extra tag\0", 19)), std::string::npos) << header;
    EXPECT_TRUE(Boxes.empty());

    // A comment of 6,000 characters before the header's end.
    std::string tune = std::string("\x60\0\0\0\x60\0\0\0\x60\0\0\0", 12) + "SNDHTITLLong" +
                       std::string(1, '\0') + "COMM" + std::string(6000, 'w') +
                       std::string("\0##02\0TC50\0\0TIME\0\x0A\0\x14HDNS", 24);
    const uint16_t code = uint16_t(tune.size());
    for (int entry = 0; entry < 3; ++entry) {
        tune[size_t(4 * entry + 2)] = char((code - (4 * entry + 2)) >> 8);
        tune[size_t(4 * entry + 3)] = char(code - (4 * entry + 2));
    }
    tune += std::string("\x4E\x75", 2);
    // Each is refused with the reason in an error box, the dialog stays open, and the file is left
    // as it was.
    const struct {
        const char* name;
        std::string bytes;
        std::string reason; // how the box begins
        const char* also;   // and what it says further on
    } refused[] = {
        // HDNS beyond the bytes the player searches.
        {"comment.sndh", tune,
         "Error: The header of this file ends with HDNS at byte " + std::to_string(code - 4),
         "cannot be kept"},
        // Frame counts (6912 frames: 138 s) behind a tag it cannot delimit, and no play time:
        // they are not kept beside a play time it could not read from them.
        {"framed.sndh",
         std::string("\x60\0\0\x34\x60\0\0\x30\x60\0\0\x2C"
                     "SNDHTITLOne\0##01\0TC50\0XTRA\x01\x02\x03\xFF"
                     "FRMS\0\0\x1B\0HDNS\x4E\x75",
                     56),
         "Error: The old header's tags from byte 34 on (\"XTRA\" first) cannot be kept: the editor "
         "cannot tell where they end, and they hold \"FRMS\"",
         "The file has not been changed."},
        // A converter spelt by the entries: "CONV" and a short branch behind it.
        {"spelt.sndh",
         std::string("\x60\0\0\x28"
                     "CONV\x60\x20\0\0"
                     "SNDHTITLThree!\0##01\0TC50\0\0HDNS\x4E\x75",
                     44),
         "Error: The player reads the tag \"CONV\" at byte 4, among the entry branches",
         "The file has not been changed."},
    };
    for (const auto& refusal : refused) {
        SCOPED_TRACE(refusal.name);
        Boxes.clear();
        const std::string file = Dir.filePath(refusal.name).toStdString();
        std::ofstream(file, std::ios::binary) << refusal.bytes;
        const std::vector<uint8_t> original = ReadFile(file);
        EXPECT_EQ(Edit(file, 1,
                       [&](QWidget& dialog) {
                           Click(dialog, "1");
                           EXPECT_TRUE(dialog.isVisible());
                           Click(dialog, "2");
                       }),
                  0);
        EXPECT_EQ(ReadFile(file), original);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].rfind(refusal.reason, 0), 0u) << Boxes[0];
        EXPECT_NE(Boxes[0].find(refusal.also), std::string::npos) << Boxes[0];
        EXPECT_NE(Boxes[0].find("The file has not been changed."), std::string::npos) << Boxes[0];
    }
}

namespace {

// The header of a tune file as the player reads it (unpacked first when packed).
SndhHeader PlayerReading(const std::string& path) {
    std::vector<uint8_t> tune = Unpacked(ReadFile(path));
    return SndhHeaderParser(tune.data(), tune.size(), path);
}

} // namespace

// What is typed into a text field is written so that the player reads it as typed, or refused with
// the field, the character and its place named and the file left as it was: a character that
// Windows-1252 does not have (it would become "?"), or one whose byte the Atari ST character set
// reads as another (each of them: 0x81 is undefined in Windows-1252, and so cannot be typed).
TEST_F(SndhHeaderEditorTest, TypedCharactersAreWrittenAsTypedOrRefused) {
    static const struct {
        const char* Field;   // the control
        const char* Typed;   // UTF-8
        const char* Refusal; // the start of the box's text; none where it is saved
    } Cases[] = {
        {"5043", "Zoë – 1988 €", nullptr},
        {"5044", "Jürgen Weiß", nullptr},
        {"5046", "´89 ½ ©", nullptr},
        {"5044", "Ferenc ő",
         "The composer cannot be written as typed: U+0151 at position 8 is not a character"},
        {"5002", "Paweł", "The ripper cannot be written as typed: U+0142 at position 5 is not a character"},
        {"5045", "Ωmega",
         "The converter cannot be written as typed: U+03A9 at position 1 is not a character"},
        {"5043", "🎵 Song", "The title cannot be written as typed: U+1F3B5 at position 1 is not a character"},
        {"5046", "1988 ő ł ő",
         "The year cannot be written as typed: U+0151 at position 6 and U+0142 at position 8 are not "
         "characters"},
        {"5043", "a \xEF\xBF\xBD b", "The title cannot be written as typed: U+FFFD at position 3 is not"},
        {"5045", "\xC2\x81",
         "The converter cannot be written as typed: U+0081 at position 1 is not a character"},
        // Windows-1252 has them; the Atari ST character set reads their bytes as others.
        {"5043", "Ž",
         "The title cannot be written as typed: U+017D at position 1 is written as a byte that the "
         "player reads as \"\xC4\" (a tune's texts are stored in the Atari ST character set)."},
        {"5044", "Zoë „Zaza” ™ „",
         "The composer cannot be written as typed: U+201E at position 5, U+201D at position 10 and U+2122 at "
         "position 12 are written as bytes that the player reads as \"\xE4\", \"\xF6\" and \"\xD6\""},
        {"5002", "šárka ž",
         "The ripper cannot be written as typed: U+0161 at position 1, U+00E1 at position 2 and U+017E at "
         "position "
         "7 are written as bytes that the player reads as \"\xDC\", \"\xDF\" and \"\xDF\""},
        {"5046", "ő Ž",
         "The year cannot be written as typed: U+0151 at position 1 is not a character of the Windows-1252 "
         "code "
         "page that a tune's texts are written in; it would become \"?\"; U+017D at position 3 is written as "
         "a "
         "byte that the player reads as \"\xC4\""},
    };
    const std::string path = WriteSmallTune();
    const std::vector<uint8_t> original = ReadFile(path);
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Typed);
        Boxes.clear();
        const QString typed = QString::fromUtf8(c.Typed);
        bool stayed = false;
        const int32_t result = Edit(path, 1, [&](QWidget& dialog) {
            Find<QLineEdit>(dialog, c.Field).setText(typed);
            Find<QCheckBox>(dialog, "5059").setChecked(true); // unpacked
            Click(dialog, "1");
            stayed = dialog.isVisible();
            if (!stayed) return;
            EXPECT_EQ(Find<QLineEdit>(dialog, c.Field).text(), typed);
            Click(dialog, "2");
        });
        if (c.Refusal != nullptr) {
            EXPECT_TRUE(stayed);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadFile(path), original);
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].rfind(std::string("Error: ") + c.Refusal, 0), 0u) << Boxes[0];
            EXPECT_NE(Boxes[0].find("\n\nThe file has not been changed."), std::string::npos) << Boxes[0];
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(Boxes.empty());
        const SndhHeader read = PlayerReading(path);
        const std::map<std::string, std::string> texts = {{"5043", read.Title},
                                                          {"5044", read.Composer},
                                                          {"5002", read.Ripper},
                                                          {"5045", read.Converter},
                                                          {"5046", read.Year}};
        EXPECT_EQ(AnsiToUtf8(texts.at(c.Field)), c.Typed);
        WriteSmallTune();
    }
}

// A text left as the dialog shows it is written as the tune held it, also where it holds a byte
// that Windows-1252 leaves undefined (shown as U+FFFD); edited elsewhere, such a text is refused,
// saying which byte the field cannot show, and where.
TEST_F(SndhHeaderEditorTest, ATextLeftAsShownIsWrittenAsTheTuneHeldIt) {
    // The title "École" with the Atari ST's "É", which has no place in Windows-1252.
    const std::string header("SNDHTITL\x90"
                             "cole \0##01\0!V50\0\0TIME\0\x0AHDNS",
                             36);
    const std::string tune = std::string("\x60\0\0\x2E\x60\0\0\x2A\x60\0\0\x26", 12) + header + "\x4E\x75";
    const std::string path = Dir.filePath("ecole.sndh").toStdString();
    for (const bool titleEdited : {false, true}) {
        SCOPED_TRACE(titleEdited ? "title edited" : "composer edited");
        Boxes.clear();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << tune;
        const int32_t result = Edit(path, 1, [&](QWidget& dialog) {
            auto& title = Find<QLineEdit>(dialog, "5043");
            EXPECT_EQ(title.text(), QStringLiteral("\uFFFDcole"));
            if (titleEdited) title.setText(title.text() + QStringLiteral(" 2"));
            Find<QLineEdit>(dialog, "5044").setText(QStringLiteral("Somebody"));
            Find<QCheckBox>(dialog, "5059").setChecked(true);
            Click(dialog, "1");
            if (dialog.isVisible()) Click(dialog, "2");
        });
        if (titleEdited) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Text(ReadFile(path)), tune);
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0],
                      "Error: The title holds a byte that it cannot show, 0x90 at position 1 (shown as a "
                      "replacement mark): the Windows-1252 code page has no character for it. Edited, "
                      "the title cannot keep it: leave the title as it was shown to keep it as the tune "
                      "holds it, or type a character in its place.\n\nThe file has not been changed.");
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(Boxes.empty());
        EXPECT_NE(SavedHeader(path).find(std::string("TITL\x90"
                                                     "cole \0",
                                                     11)),
                  std::string::npos);
        EXPECT_EQ(PlayerReading(path).Composer, "Somebody");
    }
}
