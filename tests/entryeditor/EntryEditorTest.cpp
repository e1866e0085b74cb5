// The playlist entry editor: what it shows of an entry, Update's corrections and what it
// writes back into the entry.
#include "EngineTestSupport.h"

#include "winplayer/entryeditor/EntryEditDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

namespace {

// Columns hold title, composer, current subtune "2", playtime, path, subtune count and rate. The
// default Data of 9000 is 180 seconds at rate 50, matching "03:00".
PlaylistEntry Entry(uint32_t data = 9000, const std::string& rate = "50", const std::string& subtunes = "3") {
    PlaylistEntry entry;
    entry.Columns = {"Title", "Composer", "2", "03:00", "/tune.sndh", subtunes, rate};
    entry.Data = data;
    return entry;
}

// Finds a control by its object name. A failed lookup is reported with that id, but the null
// pointer is still returned.
template <typename T>
T* Control(QWidget& dialog, const char* id) {
    T* control = dialog.findChild<T*>(id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// The dialog's values after the fields are set and Update is pressed.
struct Fields {
    // The defaults set subtune index 1, three minutes and rate "50".
    QString Title, Composer;
    int Subtune = 1;
    QTime Time{0, 3, 0};
    QString Playfreq = "50";
};
// Fills every field, then clicks button "1" (Update), which must accept the dialog. What Update
// corrected is read back through Result().
EntryEdit Updated(const EntryEdit& start, const Fields& fields) {
    EntryEditDialog dialog(start);
    Control<QLineEdit>(dialog, "1011")->setText(fields.Title);
    Control<QLineEdit>(dialog, "1006")->setText(fields.Composer);
    Control<QComboBox>(dialog, "1107")->setCurrentIndex(fields.Subtune);
    Control<QTimeEdit>(dialog, "1106")->setTime(fields.Time);
    Control<QLineEdit>(dialog, "1012")->setText(fields.Playfreq);
    Control<QPushButton>(dialog, "1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    return dialog.Result();
}

TEST(EntryEditor, ShowsTheEntry) {
    PlaylistEntry entry = Entry(EntryCurrent | 9000);
    entry.Columns[ColTitle] = "Sch\xf6n"; // Windows-1252
    EntryEditDialog dialog(EditOf(entry));
    EXPECT_EQ(dialog.windowTitle(), "Edit playlist entry");
    EXPECT_EQ(Control<QLineEdit>(dialog, "1011")->text(), QString::fromUtf8("Sch\u00f6n"));
    EXPECT_EQ(Control<QLineEdit>(dialog, "1006")->text(), "Composer");
    EXPECT_EQ(Items(Control<QComboBox>(dialog, "1107")), (QStringList{"01", "02", "03"}));
    // Subtune "2" is shown at the zero-based index 1. Items are numbered with at least two digits,
    // as in "01".
    EXPECT_EQ(Control<QComboBox>(dialog, "1107")->currentIndex(), 1);
    EXPECT_EQ(Control<QTimeEdit>(dialog, "1106")->text(), "03:00");
    EXPECT_EQ(Control<QTimeEdit>(dialog, "1106")->maximumTime(), QTime(0, 59, 59));
    EXPECT_EQ(Control<QLineEdit>(dialog, "1012")->text(), "50");
    EXPECT_TRUE(Control<QPushButton>(dialog, "1")->isDefault());

    // 120 subtunes in numeric order; a rate of 0 gives no playtime.
    EntryEditDialog many(EditOf(Entry(9000, "0", "120")));
    const QStringList items = Items(Control<QComboBox>(many, "1107"));
    ASSERT_EQ(items.size(), 120);
    // "10" at index 9 and "120" at the end confirm numeric rather than text order.
    EXPECT_EQ(items[9], "10");
    EXPECT_EQ(items[119], "120");
    EXPECT_EQ(Control<QTimeEdit>(many, "1106")->text(), "00:00");
}

TEST(EntryEditor, UpdateCorrectsTheValues) {
    const EntryEdit start = EditOf(Entry());
    struct Case {
        const char* Playfreq;
        int32_t Stored;
    };
    // A rate of 0 rises to 1, and 999 and 60 stay. Both 1500 and a number too large for 32 bits
    // give 50.
    for (const Case& c :
         {Case{"0", 1}, Case{"1500", 50}, Case{"99999999999999", 50}, Case{"999", 999}, Case{"60", 60}}) {
        EXPECT_EQ(Updated(start, {"t", "c", 0, QTime(0, 1, 0), c.Playfreq}).Playfreq, c.Stored) << c.Playfreq;
    }
    // Spaces and tabs are trimmed from both ends, and 59:59 becomes 3599 seconds.
    const EntryEdit trimmed = Updated(start, {"  Title  ", "\tComposer ", 2, QTime(0, 59, 59), "50"});
    EXPECT_EQ(trimmed.Title, "Title");
    EXPECT_EQ(trimmed.Composer, "Composer");
    EXPECT_EQ(trimmed.SubtuneIndex, 2);
    EXPECT_EQ(trimmed.Seconds, 3599);

    // A title of 100 characters is kept whole, umlauts go back to Windows-1252.
    const QString longTitle = QString(99, 'x') + QString::fromUtf8("\u00e4");
    // 99 x's and one ä make 100 characters; all are kept, and the ä goes back to the single byte
    // \xe4.
    EXPECT_EQ(Updated(start, {longTitle, "c", 0, QTime(0, 1, 0), "50"}).Title, std::string(99, 'x') + "\xe4");
    EntryEdit longer = start;
    longer.Title = std::string(200, 'y');
    // A 200-character title that the entry already had survives Update whole.
    EXPECT_EQ(Updated(longer, {QString(200, 'y'), "c", 0, QTime(0, 1, 0), "50"}).Title.size(), 200u);

    // An empty rate is refused with a message and the previous one kept.
    MessageBoxRecorder boxes;
    EXPECT_EQ(Updated(start, {"t", "c", 0, QTime(0, 1, 0), ""}).Playfreq, 50);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Please enter an integer.");
}

TEST(EntryEditor, WritesTheEditIntoTheEntry) {
    struct Case {
        bool AutoLength;
        int32_t Seconds, Playfreq;
        const char* Text;
        uint32_t Length;
    };
    // Length is seconds times rate, as 180 × 50 = 9000. AutoLength with 0 seconds shows "<Auto>"
    // and stores 0. Without AutoLength, 0 seconds takes the default of 240 given to ApplyEdit, so
    // "04:00" and 240 × 50. AutoLength with 95 seconds still stores 95 × 200.
    const Case cases[] = {
        {false, 180, 50, "03:00", 9000},         {true, 0, 50, "<Auto>", 0},
        {false, 0, 50, "04:00", 240 * 50},       {true, 95, 200, "01:35", 95 * 200},
        {false, 3599, 999, "59:59", 3599 * 999},
    };
    for (const Case& c : cases) {
        // 0xFF000000 sets the high byte, which must survive while the low part is replaced by the
        // length.
        PlaylistEntry entry = Entry(0xFF000000u | 1234);
        EntryEdit edit = EditOf(entry);
        edit.Title = "New";
        edit.SubtuneIndex = 0;
        edit.Seconds = c.Seconds;
        edit.Playfreq = c.Playfreq;
        ApplyEdit(entry, edit, c.AutoLength, 240);
        EXPECT_EQ(entry.Columns[ColTitle], "New");
        EXPECT_EQ(entry.Subtune(), 1);
        EXPECT_EQ(entry.Rate(), c.Playfreq);
        EXPECT_EQ(entry.Columns[ColPlaytime], c.Text) << c.Seconds;
        EXPECT_EQ(entry.Data, 0xFF000000u | c.Length) << c.Seconds; // flags and bits 24-27 kept
    }
}

// Runs EditEntry on the list and, once the dialog is up, lets act decide how it ends.
bool RunEditor(PlaylistEntries& list, int row, const std::function<void(QWidget&)>& act) {
    // A zero-delay timer runs once EditEntry's modal dialog is spinning its event loop. If no
    // modal widget is active at that point, act is never called.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) act(*dialog);
    });
    return EditEntry(nullptr, list, row, false, 180);
}

TEST(EntryEditor, EditEntryChangesTheRowOnlyOnUpdate) {
    PlaylistEntries list({});
    list.InsertEntry(-1, Entry());
    list.InsertEntry(-1, Entry(EntryCurrent | 9000));
    // Sets two minutes, then closes the dialog with the given button: "2" cancels and "1" updates.
    const auto setTime = [](QWidget& dialog, const char* button) {
        Control<QTimeEdit>(dialog, "1106")->setTime(QTime(0, 2, 0));
        Control<QPushButton>(dialog, button)->click();
    };
    EXPECT_FALSE(RunEditor(list, 1, [&](QWidget& d) { setTime(d, "2"); }));
    EXPECT_EQ(list.Entry(1).Data, EntryCurrent | 9000);
    EXPECT_TRUE(RunEditor(list, 1, [&](QWidget& d) { setTime(d, "1"); }));
    // Two minutes at rate 50 store 6000, and the current-entry flag is kept.
    EXPECT_EQ(list.Entry(1).Data, EntryCurrent | 120 * 50);
    EXPECT_EQ(list.Entry(1).Columns[ColPlaytime], "02:00");
    EXPECT_EQ(list.Entry(0).Data, 9000u);
    // These calls have no timer to close a dialog, so they return only because an out-of-range row
    // opens none.
    EXPECT_FALSE(EditEntry(nullptr, list, 5, false, 180));
    EXPECT_FALSE(EditEntry(nullptr, list, -1, false, 180));
}

} // namespace
