/*
 * Builds the modal information dialog for a plug-in's PluginInfo record and places it below the
 * host window. FieldText cuts each fixed-size 8-bit field at its NUL or its array size. ShownText
 * converts that text for display. PluginVersionText and PluginFileTypeText format the version and
 * the extension slots. The constructor lays out the labels, leaves an empty layout for a variant's
 * controls and sizes itself from dialog units, and placement waits for the first showEvent.
 */
#include "plugins/common/PluginConfigDialog.h"

#include "platform/win/AnsiText.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// A text field of a record, which a careless writer may have left without its NUL.
std::string FieldText(const char* field, size_t size) {
    // strnlen stops at size, so an unterminated field gives exactly size characters and nothing
    // past the array is read.
    return std::string(field, strnlen(field, size));
}

QString ShownText(const std::string& ansi) {
    // QString::fromStdString reads UTF-8, so the record's 8-bit text goes through AnsiToUtf8
    // first.
    return QString::fromStdString(AnsiToUtf8(ansi));
}

QLabel* TextControl(QWidget* parent, const char* id, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(id));
    // Selectable by mouse, so the text can be copied but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

std::string PluginVersionText(const PluginInfo& info) {
    const uint16_t version = info.PluginVersion;
    char major[8];
    std::snprintf(major, sizeof major, "%X.", static_cast<unsigned>(version >> 8));
    // The minor part is the version with a leading 1 added, so that it keeps two digits.
    char minor[16];
    const int32_t padded = static_cast<int32_t>(static_cast<int16_t>(version)) | 0x10000;
    // For 0x0100, padded is 0x10100 and prints "10100" with length 5, so minor + 3 gives "00".
    const int length = std::snprintf(minor, sizeof minor, "%X", static_cast<unsigned>(padded));
    return std::string(major) + std::string(minor + length - 2) + "   <" +
           FieldText(info.FileDate, sizeof info.FileDate) + ">";
}

std::string PluginFileTypeText(const PluginInfo& info) {
    // Slot 0 is taken even when empty, giving a bare "*.", while later empty slots are skipped:
    // {"mod", "", "xm"} gives "*.mod , *.xm".
    std::string text = "*." + FieldText(info.Extensions[0], sizeof info.Extensions[0]);
    for (int slot = 1; slot < 8; ++slot) {
        const std::string extension = FieldText(info.Extensions[slot], sizeof info.Extensions[slot]);
        if (!extension.empty()) text += " , *." + extension;
    }
    return text;
}

QPoint PlaceBelowOwner(const RECT& owner, const QRect& workArea, const QSize& size) {
    int x = owner.left;
    int y = owner.bottom;
    const int workRight = workArea.x() + workArea.width();
    const int workBottom = workArea.y() + workArea.height();
    // Only the right and bottom edges are checked. With a 1920x1040 work area at 0,0, an owner
    // bottom-left at (100, 500) and a 400x600 frame, y becomes 440 and x stays 100.
    if (x + size.width() > workRight) x = workRight - size.width();
    if (y + size.height() > workBottom) y = workBottom - size.height();
    return {x, y};
}

QSize DialogUnitsToPixels(const QFont& font, int x, int y) {
    const QFontMetrics metrics(font);
    // The advance of 52 letters divided by 26 is twice the average width, and adding 1 before
    // halving rounds it. For 364 pixels, 364 / 26 = 14 and (14 + 1) / 2 = 7, so 263 units across
    // are 263 * 7 / 4 = 460 pixels.
    const int averageWidth =
        (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
             26 +
         1) /
        2;
    return {x * averageWidth / 4, y * metrics.height() / 8};
}

void PlaceBesideHostWindow(QWidget& dialog, HWND mainWindow) {
    RECT owner{};
    // Without the host window's rectangle or a primary screen, the dialog stays where the toolkit
    // put it.
    if (!GetWindowRect(mainWindow, &owner)) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    dialog.move(PlaceBelowOwner(owner, screen->availableGeometry(), dialog.frameGeometry().size()));
}

PluginConfigDialog::PluginConfigDialog(const PluginInfo& info, HWND mainWindow, QWidget* parent)
    : QDialog(parent), MainWindow(mainWindow) {
    setObjectName(QString::number(TemplateId));
    setWindowTitle(QStringLiteral("Plugin Config Dialog"));

    auto* infoBox = new QGroupBox(QStringLiteral("Info"), this);
    auto* grid = new QGridLayout(infoBox);
    auto* nameLabel = new QLabel(QStringLiteral("Name:"), infoBox);
    nameLabel->setObjectName(QStringLiteral("5033"));
    grid->addWidget(nameLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Coder:"), infoBox), 1, 0, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Comment:"), infoBox), 2, 0, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Version:"), infoBox), 3, 0, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Filetype(s):"), infoBox), 4, 0, Qt::AlignTop);

    auto* name = TextControl(infoBox, "5035", ShownText(FieldText(info.PluginName, sizeof info.PluginName)));
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    grid->addWidget(name, 0, 1);
    grid->addWidget(TextControl(infoBox, "5036", ShownText(FieldText(info.CoderText, sizeof info.CoderText))),
                    1, 1);
    grid->addWidget(
        TextControl(infoBox, "5037", ShownText(FieldText(info.CommentText, sizeof info.CommentText))), 2, 1);
    grid->addWidget(TextControl(infoBox, "5038", ShownText(PluginVersionText(info))), 3, 1);
    auto* types = TextControl(infoBox, "5039", ShownText(PluginFileTypeText(info)));
    types->setWordWrap(true);
    // Keeps room for two lines of a wrapped extension list.
    types->setMinimumHeight(2 * QFontMetrics(font()).height());
    types->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(types, 4, 1);
    grid->setColumnStretch(1, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(infoBox);
    // Extra sits between the info box and the stretch, so controls added through ExtraArea appear
    // above the buttons.
    Extra = new QVBoxLayout;
    layout->addLayout(Extra);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Uses the dialog-unit size, grown to the layout's size hint where the contents need more.
    resize(DialogUnitsToPixels(font(), 263, 156).expandedTo(sizeHint()));
}

void PluginConfigDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed limits the move to the first show, after the constructor's resize, so a dialog shown
    // again is not moved back.
    if (!Placed) {
        Placed = true;
        PlaceBesideHost();
    }
}

void PluginConfigDialog::PlaceBesideHost() {
    PlaceBesideHostWindow(*this, MainWindow);
}

void RunPluginConfigDialog(const PluginInfo& info, HWND mainWindow) {
    // Without the host's widget application there is nothing to show the dialog in.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    // exec blocks until OK or Abbrechen, and its result is not used.
    PluginConfigDialog dialog(info, mainWindow);
    dialog.exec();
}
