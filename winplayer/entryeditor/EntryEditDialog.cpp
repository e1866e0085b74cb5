/*
 * Builds the modal entry editor from an EntryEdit. On Update it reads the fields back, corrects
 * the rate, trims the texts and accepts. EditEntry runs the dialog for one playlist row and
 * replaces the row with a changed copy of its entry. The edit holds its texts as Windows-1252 and
 * the fields hold them as Unicode, converted in each direction; Cancel leaves the edit and the
 * list as they were.
 */
#include "winplayer/entryeditor/EntryEditDialog.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

#include <algorithm>

namespace {

constexpr int TextLimit = 127; // the longest title or composer a plug-in gives

QString Shown(const std::string& ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}

QLineEdit* TextField(const char* id, const std::string& text, QWidget* parent) {
    auto* field = new QLineEdit(Shown(text), parent);
    field->setObjectName(id);
    // A longer text from a playlist file is kept whole.
    field->setMaxLength(std::max<int>(TextLimit, static_cast<int>(field->text().size())));
    return field;
}

// Decimal digits; a number beyond any rate counts as very large.
int64_t Digits(const QString& text) {
    int64_t value = 0;
    // Each step is capped at 1000000, so a long run of digits cannot overflow: "0050" gives 50.
    // The field's validator lets only digits in.
    for (QChar c : text) value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), 1000000);
    return value;
}

} // namespace

EntryEditDialog::EntryEditDialog(const EntryEdit& edit, QWidget* parent) : QDialog(parent), Edit(edit) {
    setWindowTitle("Edit playlist entry");
    Title = TextField("1011", Edit.Title, this);
    Composer = TextField("1006", Edit.Composer, this);

    Subtune = new QComboBox(this);
    Subtune->setObjectName("1107");
    // Items read "01", "02" and so on; with SubtuneCount 0 the box stays empty.
    for (int32_t i = 1; i <= Edit.SubtuneCount; ++i) Subtune->addItem(QString::asprintf("%.2d", i));
    // An index past the items, or -1, selects nothing; Update then keeps the edit's old index.
    Subtune->setCurrentIndex(Edit.SubtuneIndex < Subtune->count() ? Edit.SubtuneIndex : -1);

    Playtime = new QTimeEdit(this);
    Playtime->setObjectName("1106");
    Playtime->setDisplayFormat("mm:ss");
    Playtime->setTimeRange(QTime(0, 0, 0), QTime(0, 59, 59));
    Playtime->setAlignment(Qt::AlignRight);
    // The field spans 00:00 to 59:59, so seconds are clamped first; 185 shows as 03:05.
    const int32_t seconds = std::clamp(Edit.Seconds, 0, MaxEditSeconds);
    Playtime->setTime(QTime(0, seconds / 60, seconds % 60));

    Playfreq = new QLineEdit(QString::number(Edit.Playfreq), this);
    Playfreq->setObjectName("1012");
    // The pattern also admits an empty field, which Update catches.
    Playfreq->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), Playfreq));

    auto* update = new QPushButton("Update", this);
    update->setObjectName("1");
    update->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    connect(update, &QPushButton::clicked, this, [this] { Update(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    const auto row = [&](int at, const char* label, QWidget* field) {
        grid->addWidget(new QLabel(label, this), at, 0);
        grid->addWidget(field, at, 1);
    };
    row(0, "Title:", Title);
    row(1, "Composer:", Composer);
    row(2, "Subtune:", Subtune);
    row(3, "Playtime:", Playtime);
    row(4, "Playfreq:", Playfreq);
    grid->addWidget(new QLabel("Hz", this), 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
}

void EntryEditDialog::Update() {
    Edit.Title = Utf8ToAnsi(Title->text().toStdString());
    Edit.Composer = Utf8ToAnsi(Composer->text().toStdString());
    if (Subtune->currentIndex() >= 0) Edit.SubtuneIndex = Subtune->currentIndex();
    // The time range has no hours, so minutes and seconds give the whole playtime.
    Edit.Seconds = Playtime->time().minute() * 60 + Playtime->time().second();
    // An empty field warns and keeps the previous rate. Otherwise the number is capped at 1000,
    // which CorrectedPlayfreq turns into 50.
    if (Playfreq->text().isEmpty())
        MessageBox(nullptr, "Please enter an integer.", windowTitle().toStdString(), MB_OK | MB_ICONWARNING);
    else
        Edit.Playfreq = static_cast<int32_t>(std::min<int64_t>(Digits(Playfreq->text()), 1000));
    // This runs in both branches, so a kept rate of 0 also becomes 1.
    Edit.Playfreq = CorrectedPlayfreq(Edit.Playfreq);
    Edit.Title = Trimmed(Edit.Title);
    Edit.Composer = Trimmed(Edit.Composer);
    // The fields show the corrected, trimmed values before the dialog closes.
    Title->setText(Shown(Edit.Title));
    Composer->setText(Shown(Edit.Composer));
    Playfreq->setText(QString::number(Edit.Playfreq));
    accept();
}

bool EditEntry(QWidget* parent, PlaylistEntries& list, int row, bool autoLength, int32_t defaultPlaytime) {
    // A row outside the list returns false without showing the dialog.
    if (row < 0 || row >= list.Count()) return false;
    EntryEditDialog dialog(EditOf(list.Entry(row)), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The row is read again after the dialog, changed as a copy and put back through SetEntry.
    PlaylistEntry entry = list.Entry(row);
    ApplyEdit(entry, dialog.Result(), autoLength, defaultPlaytime);
    list.SetEntry(row, std::move(entry));
    return true;
}
