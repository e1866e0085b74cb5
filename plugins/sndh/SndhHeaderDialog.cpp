/*
 * Builds the SNDH header editor's dialog around one EditableTune. ShowTags fills the five text
 * fields, the subtune count, the default subtune, the timer and the play times from the tune, and
 * the controls' handlers are connected only after that. Play times live in Times, indexed by
 * subtune number, and the time picker edits the entry of the subtune picked in TimeList. Both
 * subtune lists are refilled from the typed count just before they drop down. Update gathers the
 * controls with Fields, refuses texts the tune's character sets cannot hold and passes the rest to
 * SaveEditedTune; only a saved tune accepts the dialog.
 */
#include "plugins/sndh/SndhHeaderDialog.h"

#include "machine/AtariText.h"
#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"
#include "plugins/common/PluginConfigDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace sndh {

namespace {

// ShowTags picks the second title when the tune's header has its end tag (layout.Complete).
constexpr const char* Title = "Plugin - SNDH Header Editor";
constexpr const char* TitleVersion2 = "Plugin - SNDH Header Editor (SNDHv2)";

// "%.2d" pads to at least two digits: 7 gives "07", and 123 stays "123".
QString TwoDigitText(int32_t value) {
    return QString::asprintf("%.2d", value);
}

// Converts a tune's ANSI text for display through UTF-8. UndefinedBytes relies on a byte without a
// character coming back as the replacement mark.
QString Shown(const std::string& ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}

// What keeps a typed text from being written as typed, each character once and in the order of
// the text: the characters that Windows-1252 does not have (where the ANSI text would hold "?"),
// those it has whose byte the player reads as another character of the Atari ST set, and the
// replacement marks that stand for bytes of the tune's text the field cannot show. Places are as
// "U+0151 at position 8", positions counting characters of the whole text from 1.
struct Unwritable {
    // Places of characters that convert to "?" without being "?" themselves.
    std::vector<std::string> Lacking;
    // Places of characters whose byte reads back as another character after the trip through the
    // Atari ST set.
    std::vector<std::string> ReadOtherwise;
    std::string ReadAs; // what the player reads those as: ANSI characters, quoted and listed
    // 1-based positions of replacement marks. It is filled only when the tune's own text has bytes
    // the field cannot show.
    std::vector<qsizetype> Marks;
};

// Works on code points from toUcs4, so a character outside the BMP takes one position. With
// showsBytes false, a typed replacement mark is judged like any other character and ends up in
// Lacking.
Unwritable UnwritableCharacters(const QString& text, bool showsBytes) {
    const QList<uint> characters = text.toUcs4();
    // Leading and trailing spaces are skipped because Text trims them before writing. Positions
    // still count from the start of the untrimmed text, so in "  ő" the ő is at position 3.
    qsizetype first = 0, last = characters.size();
    while (first < last && QChar::isSpace(characters[first])) ++first;
    while (last > first && QChar::isSpace(characters[last - 1])) --last;
    std::vector<uint> seen;
    std::vector<std::string> readings;
    Unwritable found;
    for (qsizetype i = first; i < last; ++i) {
        const char32_t c = characters[i];
        // Only the mark's position is recorded here; UnwritableText pairs it with a byte when it
        // can.
        if (c == QChar::ReplacementCharacter && showsBytes) {
            found.Marks.push_back(i + 1);
            continue;
        }
        // Each character is converted on its own, then sent round the Atari ST set and back. What
        // comes back is what the player would show for it.
        const std::string ansi = Utf8ToAnsi(QString::fromUcs4(&c, 1).toStdString());
        const std::string read = atari_text::AtariToAnsi(atari_text::AnsiToAtari(ansi));
        // A "?" typed as itself passes the first test. Any other character that turns into "?" has
        // no ANSI form.
        if ((c != U'?' && ansi == "?") || read != ansi) {
            // A repeated character is reported once, at its first position: "őxő" lists only
            // "U+0151 at position 1".
            if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
            seen.push_back(c);
            const std::string place =
                QString::asprintf("U+%04X at position %lld", unsigned(c), static_cast<long long>(i + 1))
                    .toStdString();
            if (ansi == "?") {
                found.Lacking.push_back(place);
            } else {
                found.ReadOtherwise.push_back(place);
                readings.push_back('"' + read + '"');
            }
        }
    }
    // The readings are listed in the same order as ReadOtherwise and joined by Listed, for example
    // "\"a\" and \"b\"".
    found.ReadAs = Listed(readings);
    return found;
}

// The bytes of a tune's text that Windows-1252 leaves undefined, as "0x90", in the text's order.
std::vector<std::string> UndefinedBytes(const std::string& ansi) {
    std::vector<std::string> bytes;
    for (const char c : ansi)
        if (Shown(std::string(1, c)) == QString(QChar::ReplacementCharacter))
            bytes.push_back(QString::asprintf("0x%02X", unsigned(uint8_t(c))).toStdString());
    return bytes;
}

// Sets the control id as the object name and returns the widget, so creating and naming fit in one
// expression.
template <typename Widget>
Widget* Control(Widget* widget, const char* id) {
    widget->setObjectName(QString::fromLatin1(id));
    return widget;
}

// The validator accepts from zero up to digits decimal digits, so the text may be empty. The width
// fits four zeros plus a margin, whatever digits is.
QLineEdit* DigitsEdit(QWidget* parent, const char* id, int digits) {
    auto* edit = Control(new QLineEdit(parent), id);
    edit->setMaxLength(digits);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    return edit;
}

// QString::toInt returns 0 for empty text, so an emptied field reads as 0; Fields then turns that
// into 1.
int32_t DigitsValue(const QLineEdit* edit) {
    return edit->text().toInt();
}

// Items read "01", "02" and so on up to count. A count of 0 leaves the list empty.
void FillList(QComboBox* list, int32_t count) {
    list->clear();
    for (int32_t i = 1; i <= count; ++i) list->addItem(TwoDigitText(i));
}

} // namespace

// Runs the owner's hook first, so the popup opens on the refilled items.
void SubtuneList::showPopup() {
    if (AboutToDrop) AboutToDrop();
    QComboBox::showPopup();
}

// Choice is a copy of the options. Only Options() gives it back, after Update has stored the two
// check boxes in it.
SndhHeaderDialog::SndhHeaderDialog(EditableTune tune, std::string path, int32_t subtune,
                                   HeaderEditOptions options, Packer pack, HWND mainWindow, QWidget* parent)
    : QDialog(parent), Tune(std::move(tune)), Path(std::move(path)), HostSubtune(subtune), Choice(options),
      Pack(std::move(pack)), MainWindow(mainWindow) {
    setObjectName(QString::number(TemplateId));
    auto* grid = new QGridLayout;
    // Ids and labels follow the field order used by TuneText and Names: title, composer, ripper,
    // converter, year.
    static constexpr struct {
        const char* Id;
        const char* Label;
    } TextControls[] = {{"5043", "Title:"},
                        {"5044", "Composer:"},
                        {"5002", "Ripper (Info1):"},
                        {"5045", "Converter (Info2):"},
                        {"5046", "Year of Release:\n     (SNDH v2)"}};
    for (int i = 0; i < 5; ++i) {
        Texts[i] = Control(new QLineEdit(this), TextControls[i].Id);
        // This only limits typing. ShowTags raises the limit for each field so that a longer text
        // from the file fits.
        Texts[i]->setMaxLength(MaxTextLength);
        grid->addWidget(new QLabel(QString::fromLatin1(TextControls[i].Label), this), i, 0);
        grid->addWidget(Texts[i], i, 1, 1, 3);
    }
    QFont bold = Texts[0]->font();
    bold.setWeight(QFont::Bold);
    Texts[0]->setFont(bold);

    // Two digits, read-only until Edit is checked, so the count normally stays as the file gives
    // it.
    Count = DigitsEdit(this, "5047", 2);
    Count->setReadOnly(true);
    EditCount = Control(new QCheckBox(QStringLiteral("Edit"), this), "5056");
    DefaultList = Control(new SubtuneList(this), "5048");
    grid->addWidget(new QLabel(QStringLiteral("Nr.of Subtunes:"), this), 5, 0);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(Count);
    countRow->addWidget(EditCount);
    countRow->addStretch(1);
    grid->addLayout(countRow, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default Tune (SNDH v2):"), this), 5, 2);
    grid->addWidget(DefaultList, 5, 3);

    auto* timerGroup = new QGroupBox(QStringLiteral("Timer/VBL"), this);
    auto* timerRow = new QHBoxLayout(timerGroup);
    static constexpr struct {
        const char* Id;
        const char* Text;
    } TimerControls[] = {{"5049", "A"}, {"5050", "B"}, {"5051", "C"}, {"5052", "D"}, {"5053", "VBL"}};
    for (int i = 0; i < 5; ++i) {
        Timers[i] = Control(new QRadioButton(QString::fromLatin1(TimerControls[i].Text), timerGroup),
                            TimerControls[i].Id);
        timerRow->addWidget(Timers[i]);
    }
    FrequencyLabels[0] = Control(new QLabel(QStringLiteral("Playfrequency"), timerGroup), "5058");
    // Three digits allow frequencies up to 999 Hz, the top of what FramesPerSecond takes from a
    // timer.
    Frequency = DigitsEdit(timerGroup, "5055", 3);
    FrequencyLabels[1] = Control(new QLabel(QStringLiteral("Hz"), timerGroup), "5057");
    timerRow->addSpacing(12);
    timerRow->addWidget(FrequencyLabels[0]);
    timerRow->addWidget(Frequency);
    timerRow->addWidget(FrequencyLabels[1]);
    timerRow->addStretch(1);

    auto* timeGroup = new QGroupBox(QStringLiteral("Playtime (SNDH v2)"), this);
    auto* timeRow = new QHBoxLayout(timeGroup);
    TimeList = Control(new SubtuneList(timeGroup), "5054");
    Time = Control(new QTimeEdit(timeGroup), "1106");
    Time->setDisplayFormat(QStringLiteral("mm:ss"));
    // The picker spans 00:00 to 59:59. ShowPlayTime clamps longer stored times for display only.
    Time->setTimeRange(QTime(0, 0, 0), QTime(0, 59, 59));
    timeRow->addWidget(new QLabel(QStringLiteral("Tune"), timeGroup));
    timeRow->addWidget(TimeList);
    timeRow->addWidget(new QLabel(QStringLiteral("--->"), timeGroup));
    timeRow->addWidget(Time);
    timeRow->addStretch(1);

    SaveUnpacked = Control(new QCheckBox(QStringLiteral("Save unpacked SNDH file"), this), "5059");
    SaveUnpacked->setChecked(Choice.SaveUnpacked);
    auto* pathText = Control(new QLineEdit(this), "5060");
    pathText->setReadOnly(true);
    // The error_code overload does not throw. When no absolute path can be formed, the path is
    // shown as given.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(Path, error);
    pathText->setText(QString::fromStdString(error ? Path : full.string()));
    UpdateEntries = Control(new QCheckBox(QStringLiteral("Update Playlist Entry(s)"), this), "5037");
    UpdateEntries->setChecked(Choice.UpdatePlaylistEntrys);

    auto* update = Control(new QPushButton(QStringLiteral("Update"), this), "1");
    update->setDefault(true);
    auto* cancel = Control(new QPushButton(QStringLiteral("Cancel"), this), "2");
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Filepath:"), this));
    pathRow->addWidget(pathText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(UpdateEntries);
    buttons->addStretch(1);
    buttons->addWidget(update);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(timerGroup);
    layout->addWidget(timeGroup);
    layout->addWidget(SaveUnpacked);
    layout->addLayout(pathRow);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Every control is filled here, before the handlers below are connected, so filling runs none
    // of them.
    ShowTags();

    // Unchecking Edit puts the file's count back and drops whatever was typed.
    connect(EditCount, &QCheckBox::toggled, this, [this](bool on) {
        Count->setReadOnly(!on);
        if (!on) Count->setText(TwoDigitText(FileCount));
    });
    // Only the button turned on runs TimerChosen, so one change of timer runs it once, not again
    // for the button turned off.
    for (QRadioButton* timer : Timers)
        connect(timer, &QRadioButton::toggled, this, [this](bool on) {
            if (on) TimerChosen();
        });
    // The lists are refilled from the typed count, so a changed count shows when a list opens.
    DefaultList->AboutToDrop = [this] { RefillList(DefaultList); };
    TimeList->AboutToDrop = [this] { RefillList(TimeList); };
    connect(TimeList, &QComboBox::currentIndexChanged, this, [this] { ShowPlayTime(); });
    // Stores the edited time under the subtune picked in TimeList. With no pick the index is -1
    // and the subtune 0, so nothing is stored; entry 0 of Times is unused.
    connect(Time, &QTimeEdit::timeChanged, this, [this](QTime time) {
        const int subtune = TimeList->currentIndex() + 1;
        if (subtune >= 1 && subtune <= SndhHeader::MaxSubtunes)
            Times[size_t(subtune)] = uint16_t(time.minute() * 60 + time.second());
    });
    // Update closes the dialog only after a saved tune. Cancel rejects at once.
    connect(update, &QPushButton::clicked, this, &SndhHeaderDialog::Update);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // 263 by 227 dialog units are converted to pixels and grown wherever the layout's size hint
    // needs more room.
    resize(DialogUnitsToPixels(font(), 263, 227).expandedTo(sizeHint()));
}

// field must be 0 to 4. The reference points into Tune.Header and lives as long as the dialog.
const std::string& SndhHeaderDialog::TuneText(int field) const {
    const SndhHeader& header = Tune.Header;
    const std::string* texts[5] = {&header.Title, &header.Composer, &header.Ripper, &header.Converter,
                                   &header.Year};
    return *texts[field];
}

// Compares with the text ShowTags displayed, so an untouched field counts as shown even when it
// holds replacement marks.
bool SndhHeaderDialog::AsShown(int field) const {
    return Texts[field]->text() == Shown(TuneText(field));
}

std::string SndhHeaderDialog::Text(int field) const {
    // A text left as it was shown is the tune's, byte for byte: what the display cannot show
    // (bytes Windows-1252 leaves undefined) stays as it was.
    if (AsShown(field)) return TuneText(field);
    // An edited text is trimmed, then converted to ANSI. Characters without an ANSI form become
    // "?", which UnwritableText reports before Update writes anything.
    return Utf8ToAnsi(Texts[field]->text().trimmed().toStdString());
}

// Checks the fields in order from title to year and returns the message for the first field with a
// problem. Untouched fields are skipped, since Text writes them byte for byte.
std::string SndhHeaderDialog::UnwritableText() const {
    static constexpr const char* Names[] = {"title", "composer", "ripper", "converter", "year"};
    for (int i = 0; i < 5; ++i) {
        if (AsShown(i)) continue;
        // Whether the tune's own text has undefined bytes decides whether replacement marks in the
        // edited text stand for those bytes.
        const std::vector<std::string> bytes = UndefinedBytes(TuneText(i));
        const Unwritable found = UnwritableCharacters(Texts[i]->text(), !bytes.empty());
        std::string text;
        if (!found.Marks.empty()) {
            // The marks stand for the bytes in their order while they are all there.
            std::vector<std::string> places;
            // Marks are paired with bytes only while their counts match. With two marks and two
            // undefined bytes, the first mark is named with the first byte. After one mark is
            // deleted, only positions are given.
            for (size_t k = 0; k < found.Marks.size(); ++k)
                places.push_back((found.Marks.size() == bytes.size() ? bytes[k] + " " : std::string()) +
                                 "at position " + std::to_string(found.Marks[k]));
            // Singular or plural wording follows the number of marks.
            const bool one = places.size() == 1;
            text = std::string("The ") + Names[i] + (one ? " holds a byte" : " holds bytes") +
                   " that it cannot show, " + Listed(places) + " (shown as " +
                   (one ? "a replacement mark" : "replacement marks") +
                   "): the Windows-1252 code page has no " +
                   (one ? "character for it" : "characters for them") + ". Edited, the " + Names[i] +
                   " cannot keep " + (one ? "it" : "them") + ": leave the " + Names[i] +
                   " as it was shown to keep it as the tune holds it, or type " +
                   (one ? "a character in its place." : "characters in their places.");
        }
        if (!found.Lacking.empty() || !found.ReadOtherwise.empty()) {
            // A blank line separates the two paragraphs when a field has both marks and unwritable
            // characters.
            if (!text.empty()) text += "\n\n";
            text += std::string("The ") + Names[i] + " cannot be written as typed: ";
            if (!found.Lacking.empty()) {
                const bool one = found.Lacking.size() == 1;
                text += Listed(found.Lacking) + (one ? " is not a character" : " are not characters") +
                        " of the Windows-1252 code page that a tune's texts are written in; " +
                        (one ? "it" : "they") + " would become \"?\"";
                if (!found.ReadOtherwise.empty()) text += "; ";
            }
            if (!found.ReadOtherwise.empty()) {
                const bool one = found.ReadOtherwise.size() == 1;
                text += Listed(found.ReadOtherwise) +
                        (one ? " is written as a byte" : " are written as bytes") +
                        " that the player reads as " + found.ReadAs +
                        " (a tune's texts are stored in the Atari ST character set)";
            }
            text += ".";
        }
        if (!text.empty()) return text;
    }
    return {};
}

// Fills every control from Tune. It is called once, from the constructor.
void SndhHeaderDialog::ShowTags() {
    const SndhHeader& header = Tune.Header;
    const SndhHeaderLayout& layout = Tune.Layout;
    setWindowTitle(QString::fromLatin1(layout.Complete ? TitleVersion2 : Title));
    for (int i = 0; i < 5; ++i) {
        const QString text = Shown(TuneText(i));
        // A longer text from the file is kept whole; only typing is limited.
        Texts[i]->setMaxLength(std::max<int>(MaxTextLength, int(text.size())));
        Texts[i]->setText(text);
    }
    // A negative count in the layout is shown as 1. FileCount is also what unchecking Edit
    // restores.
    FileCount = layout.Count >= 0 ? layout.Count : 1;
    Count->setText(TwoDigitText(FileCount));

    // Maps the layout's timer letter to a button index: 'V' gives 4, and 'A' to 'D' give 0 to 3,
    // so 'C' checks Timers[2].
    const int timer = layout.Timer == 'V' ? 4 : layout.Timer - 'A';
    Timers[timer]->setChecked(true);
    Frequency->setText(QString::number(layout.TimerValue));
    // A frequency is typed only for timers A to D.
    const bool timerFrequency = timer != 4;
    Frequency->setEnabled(timerFrequency);
    for (QLabel* label : FrequencyLabels) label->setEnabled(timerFrequency);

    FillList(DefaultList, FileCount);
    FillList(TimeList, FileCount);
    // DefaultSubtune is 1-based and the list index 0-based, so subtune 3 selects index 2.
    DefaultList->setCurrentIndex(FileCount > 0 ? header.DefaultSubtune - 1 : -1);
    // Times keeps the header's layout: entry n holds subtune n's seconds, and entry 0 is unused.
    std::copy(std::begin(header.SubtuneTimes), std::end(header.SubtuneTimes), Times.begin());
    // The play-time list opens on the host's subtune when the file has it. Otherwise it has no
    // pick, which ShowPlayTime shows as 00:00.
    TimeList->setCurrentIndex(HostSubtune >= 1 && HostSubtune <= FileCount ? HostSubtune - 1 : -1);
    ShowPlayTime();
}

int32_t SndhHeaderDialog::CountValue() const {
    return DigitsValue(Count);
}

// A list whose size already matches the count is left alone, so its pick survives. Otherwise
// TimeList returns to the host's subtune, and DefaultList keeps its pick if it is still in range,
// else falls to the first item. A pick of 05 with a count of 03 becomes 01, and a count of 0
// leaves no pick.
void SndhHeaderDialog::RefillList(SubtuneList* list) {
    const int32_t count = CountValue();
    if (list->count() == count) return;
    const int previous = list->currentIndex();
    FillList(list, count);
    if (list == TimeList) {
        TimeList->setCurrentIndex(HostSubtune >= 1 && HostSubtune <= count ? HostSubtune - 1 : -1);
        ShowPlayTime();
    } else {
        list->setCurrentIndex(previous >= 0 && previous < count ? previous : (count > 0 ? 0 : -1));
    }
}

void SndhHeaderDialog::ShowPlayTime() {
    const int subtune = TimeList->currentIndex() + 1;
    // With no pick (index -1) the subtune is 0 and the picker shows 0 seconds.
    const int seconds = subtune >= 1 && subtune <= SndhHeader::MaxSubtunes ? Times[size_t(subtune)] : 0;
    // Showing a time stores nothing: a time beyond the picker's hour stays as it is until the
    // user sets another.
    const QSignalBlocker quiet(Time);
    // A stored 4000 seconds shows as 59:59, while Times still holds 4000.
    Time->setTime(QTime(0, 0).addSecs(std::min(seconds, 3599)));
}

// Choosing VBL puts 50 in the frequency and locks the field. Choosing A to D unlocks it, keeping
// its text as it stands.
void SndhHeaderDialog::TimerChosen() {
    const bool vbl = Timers[4]->isChecked();
    if (vbl) Frequency->setText(QStringLiteral("50"));
    Frequency->setEnabled(!vbl);
    for (QLabel* label : FrequencyLabels) label->setEnabled(!vbl);
}

// Writes the corrected count and frequency back into their fields, so the dialog shows what is
// saved. An empty count becomes 01 with the first default subtune picked. An empty or zero
// frequency becomes 01.
SndhHeaderFields SndhHeaderDialog::Fields() {
    SndhHeaderFields fields;
    int32_t count = CountValue();
    if (count == 0) {
        count = 1;
        DefaultList->setCurrentIndex(0);
    }
    Count->setText(TwoDigitText(count));
    int32_t frequency = DigitsValue(Frequency);
    if (frequency == 0) frequency = 1;
    Frequency->setText(TwoDigitText(frequency));

    fields.Title = Text(0);
    fields.Composer = Text(1);
    fields.Ripper = Text(2);
    fields.Converter = Text(3);
    fields.Year = Text(4);
    fields.Count = count;
    // No pick gives 0, which the header writer turns into subtune 1.
    fields.DefaultSubtune = DefaultList->currentIndex() + 1;
    static constexpr char TimerLetters[] = {'A', 'B', 'C', 'D', 'V'};
    // Stays 0 when no button is checked, and then no timer tag is written.
    fields.Timer = 0;
    for (int i = 0; i < 5; ++i)
        if (Timers[i]->isChecked()) fields.Timer = TimerLetters[i];
    fields.Frequency = frequency;
    // The whole array is passed, but the writer takes only entries 1 up to the count.
    fields.Times = Times;
    return fields;
}

// The two check boxes are stored first, so Options() reflects them whenever the dialog is
// accepted.
void SndhHeaderDialog::Update() {
    Choice.SaveUnpacked = SaveUnpacked->isChecked();
    Choice.UpdatePlaylistEntrys = UpdateEntries->isChecked();
    // Yes counts as consent. SaveEditedTune asks only when frame counts would be dropped.
    const auto agree = [this](const std::string& text) {
        return MessageBox(MainWindow, text, "Warning", MB_YESNO | MB_ICONWARNING) == IDYES;
    };
    // Fields runs before the text check, so a refused Update still shows the corrected count and
    // frequency.
    const SndhHeaderFields fields = Fields();
    // Typed characters that a tune's texts cannot hold are refused as those its character set
    // reads as others are: naming them, before anything is written.
    if (const std::string unwritable = UnwritableText(); !unwritable.empty()) {
        MessageBox(MainWindow, unwritable + "\n\nThe file has not been changed.", "Error",
                   MB_OK | MB_ICONERROR);
        return;
    }
    // Saving unpacked passes an empty Packer, so SaveEditedTune writes the rebuilt bytes as they
    // are.
    const SaveResult result =
        SaveEditedTune(Tune, fields, Path, Choice.SaveUnpacked ? Packer() : Pack, agree);
    if (result.Outcome == SaveOutcome::Saved) {
        accept();
        return;
    }
    // A declined save carries no message, because the user has just answered the question.
    if (result.Outcome != SaveOutcome::Declined)
        MessageBox(MainWindow, result.Message, "Error", MB_OK | MB_ICONERROR);
    // Only a saved tune ends the editor. After a refused header, a declined one or a failed write
    // the file is as it was and the edits stay, to be corrected, saved again once the file can be
    // written, or dropped with Cancel. A file that a failed write left with part of the new tune
    // is the editor's own: the next Update writes over it.
    if (result.Outcome == SaveOutcome::Damaged) Tune.AsRead.reset();
}

// The dialog is placed beside the host window on its first show only, so a later show keeps it
// where the user moved it.
void SndhHeaderDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!Placed) {
        Placed = true;
        PlaceBesideHostWindow(*this, MainWindow);
    }
}

// Read errors other than a missing tag return without a message. Without a QApplication no dialog
// can be shown, and 0 is returned.
int32_t RunSndhHeaderEditor(const std::string& path, int32_t subtune, HWND mainWindow,
                            HeaderEditOptions& options, const Packer& pack) {
    EditableTune tune;
    const int32_t read = ReadEditableTune(path, tune);
    if (read == PluginTagMissing) {
        MessageBox(mainWindow,
                   "File has no SNDH Header !!\n\nHeaderedit is only supported\nfor valid SNDH files",
                   "Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return PluginTagMissing;
    }
    if (read != PluginSuccess) return read;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    SndhHeaderDialog dialog(std::move(tune), path, subtune, options, pack, mainWindow);
    // Cancel or closing the dialog returns 0 and leaves options untouched.
    if (dialog.exec() != QDialog::Accepted) return 0;
    options = dialog.Options();
    return options.UpdatePlaylistEntrys ? 1 : 0;
}

} // namespace sndh
