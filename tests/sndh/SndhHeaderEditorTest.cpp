// The SNDH header editor through PluginHeaderEdit: the dialog on real tunes, the file it
// writes, and the tune still playing the same afterwards.
#include "TestFiles.h"

#include "plugins/sndh/IceDepack.h"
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
        ASSERT_TRUE(Load(PluginPath));
        Init();
        PreviousBoxes =
            SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
                Boxes.push_back(caption + ": " + text);
                return IDOK;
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
        // The old code behind the new header, where the branches now lead, and two zero bytes.
        const size_t oldStart = CodeStart(before);
        const size_t newStart = CodeStart(after);
        ASSERT_EQ(after.size() - newStart, before.size() - oldStart + 2);
        EXPECT_TRUE(
            std::equal(before.begin() + long(oldStart), before.end(), after.begin() + long(newStart)));
        EXPECT_EQ(after[after.size() - 1] | after[after.size() - 2], 0);

        TuneInfo infoAfter{};
        ASSERT_EQ(Entries.GetTuneInfo(&infoAfter, path.c_str()), PluginSuccess);
        EXPECT_EQ(std::string(infoAfter.Title), title);
        EXPECT_STREQ(infoAfter.Composer, "Somebody Else");
        EXPECT_STREQ(infoAfter.Year, infoBefore.Year);
        EXPECT_EQ(infoAfter.SubtuneCount, infoBefore.SubtuneCount);
        EXPECT_EQ(infoAfter.DefaultSubtune, infoBefore.DefaultSubtune);
        EXPECT_EQ(infoAfter.ReplayRate, infoBefore.ReplayRate);
        EXPECT_TRUE(std::equal(std::begin(infoAfter.SubtuneTimes), std::end(infoAfter.SubtuneTimes),
                               std::begin(infoBefore.SubtuneTimes)));
        EXPECT_EQ(Sound(path), soundBefore);
        EXPECT_EQ(Host.EmulationError, 0);
    }
    EXPECT_TRUE(Boxes.empty());
}
