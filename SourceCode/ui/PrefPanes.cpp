// The contents of the preference panes, each control bound to one general setting.

#include "TRWPrefWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tarnolux {

namespace {

QVBoxLayout* paneLayout(QWidget* pane) {
    // Assumes the pane was made by newPane, which gives every pane a QVBoxLayout.
    return static_cast<QVBoxLayout*>(pane->layout());
}

QPushButton* addButton(QWidget* pane, const char* name, const char* title) {
    auto* button = new QPushButton(title, pane);
    button->setObjectName(name);
    // A fixed size policy keeps the button at its natural width instead of stretching across the
    // vertical layout.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    paneLayout(pane)->addWidget(button);
    return button;
}

QLabel* addNote(QWidget* pane, const char* name, const QString& text) {
    auto* note = new QLabel(text, pane);
    note->setObjectName(name);
    note->setWordWrap(true);
    // Plain text keeps the % placeholders of the legends and any angle brackets literal.
    note->setTextFormat(Qt::PlainText);
    paneLayout(pane)->addWidget(note);
    return note;
}

} // namespace

void TRWPrefWindow::buildPanes() {
    // The blank page sits in the stack first; the panes follow it in the order built. A braced
    // list is evaluated left to right, so panes.front() is the general pane shown at start.
    prefEmpty = new QWidget(stack);
    prefEmpty->setObjectName("prefEmpty");
    prefEmpty->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    stack->addWidget(prefEmpty);
    for (QWidget* pane : {buildGeneral(), buildLayout(), buildOutput(), buildFolder(), buildStatus(),
                          buildChat(), buildAdvanced()}) {
        // The trailing stretch keeps each pane's controls packed at the top.
        paneLayout(pane)->addStretch(1);
        stack->addWidget(pane);
    }
    stack->setCurrentWidget(panes.front());
}

QWidget* TRWPrefWindow::newPane(int tag) {
    auto* pane = new QWidget(stack);
    // The object name is the outlet of the pane entry for this tag.
    pane->setObjectName(prefPaneByTag(tag)->outlet);
    // A pane never holds the window bigger than the pane shown.
    pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Constructing the layout with the pane as its parent installs it on the pane.
    new QVBoxLayout(pane);
    panes.push_back(pane);
    return pane;
}

// A pointer to a member lets this one helper bind any boolean setting of GeneralSettings.
void TRWPrefWindow::addBox(QWidget* pane, const char* name, const char* title, bool GeneralSettings::*field,
                           const char* key) {
    auto* box = new QCheckBox(title, pane);
    box->setObjectName(name);
    paneLayout(pane)->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, field, key](bool on) {
        // Returns without a signal when the box only shows the stored value again, so reloading
        // the controls reports no change.
        if (settings.*field == on) return;
        settings.*field = on;
        emit settingChanged(key);
    });
    // Each control registers a loader that copies the stored value back into it; loadSettings
    // refreshes the controls this way.
    loaders.push_back([this, box, field] { box->setChecked(settings.*field); });
}

void TRWPrefWindow::addText(QWidget* pane, const char* name, std::string GeneralSettings::*field,
                            const char* key) {
    auto* text = new QLineEdit(pane);
    text->setObjectName(name);
    paneLayout(pane)->addWidget(text);
    // textEdited fires only for user edits, never for setText, so the loader never writes the
    // setting back.
    connect(text, &QLineEdit::textEdited, this, [this, field, key](const QString& value) {
        settings.*field = value.toStdString();
        emit settingChanged(key);
    });
    loaders.push_back([this, text, field] {
        const QString value = QString::fromStdString(settings.*field);
        // Compared first so a field that already shows the value keeps its cursor and its undo
        // history.
        if (text->text() != value) text->setText(value);
    });
}

QWidget* TRWPrefWindow::buildGeneral() {
    QWidget* pane = newPane(1);
    addBox(pane, "checkShowPlaylist", "Show the playlist window at start", &GeneralSettings::SetShowPlaylist,
           "SetShowPlaylist");
    addBox(pane, "checkRememberPlaylist", "Show the last playlist at start",
           &GeneralSettings::RemeberLastPlayList, "RemeberLastPlayList");
    addBox(pane, "subdir", "Include subfolders when adding folders", &GeneralSettings::Subdirs, "Subdirs");
    addBox(pane, "checkload", "Load a track when it is selected", &GeneralSettings::CheckLoadTrack,
           "CheckLoadTrack");
    addBox(pane, "checkWindowMode", "Open panels attached to their window", &GeneralSettings::CheckWindowMode,
           "CheckWindowMode");
    addBox(pane, "checkAutoUpdate", "Check for a new version at start", &GeneralSettings::CheckAutoUpdate,
           "CheckAutoUpdate");
    return pane;
}

QWidget* TRWPrefWindow::buildLayout() {
    QWidget* pane = newPane(2);
    addBox(pane, "checkdockingenabled", "Dock the playlist window under the player window",
           &GeneralSettings::SetCheckDockWindows, "SetCheckDockWindows");
    addBox(pane, "checkAlwaysontop", "Keep the player window in front of other windows",
           &GeneralSettings::SetAlwaysonTop, "SetAlwaysonTop");
    addBox(pane, "checkBrushed", "Textured windows", &GeneralSettings::CheckBrushed, "CheckBrushed");
    addBox(pane, "checkHideExtensions", "Hide the extensions of known file types",
           &GeneralSettings::checkHideExtensions, "checkHideExtensions");
    auto* form = new QFormLayout;
    paneLayout(pane)->addLayout(form);
    // Transparency in hundredths, from a fifth (still visible) to opaque.
    auto* transparency = new QSlider(Qt::Horizontal, pane);
    transparency->setObjectName("transcontrol");
    transparency->setRange(20, 100);
    form->addRow("Transparency:", transparency);
    connect(transparency, &QSlider::valueChanged, this, [this](int value) {
        // The slider's 20 to 100 maps to 0.2 to 1.0; for example, 75 gives 0.75.
        settings.TransparenzWindow = value / 100.0;
        emit settingChanged("TransparenzWindow");
    });
    loaders.push_back([this, transparency] {
        // Blocks signals so loading the value emits no settingChanged.
        QSignalBlocker quiet(transparency);
        // Rounded instead of truncated: 0.29 times 100 is 28.999... in double, which truncation
        // would turn into 28.
        transparency->setValue(int(std::lround(settings.TransparenzWindow * 100)));
    });
    auto* icons = new QSlider(Qt::Horizontal, pane);
    icons->setObjectName("iconSizeControl");
    // From 0 to 32; the table model shows no row images at 0.
    icons->setRange(0, 32);
    form->addRow("Icon size:", icons);
    connect(icons, &QSlider::valueChanged, this, [this](int value) {
        settings.IconFileSize = value;
        emit settingChanged("IconFileSize");
    });
    loaders.push_back([this, icons] {
        QSignalBlocker quiet(icons);
        icons->setValue(int(settings.IconFileSize));
    });
    connect(addButton(pane, "setPlaylistFont", "Playlist Font..."), &QPushButton::clicked, this,
            [this] { emit fontRequested(2); });
    return pane;
}

QWidget* TRWPrefWindow::buildOutput() {
    QWidget* pane = newPane(3);
    addBox(pane, "checkAutoLib", "Choose the sound library by the file's type",
           &GeneralSettings::SetAutoCheckLib, "SetAutoCheckLib");
    // Stays empty until setBackEnds fills it.
    backEnds = new QListWidget(pane);
    backEnds->setObjectName("tableLibs");
    paneLayout(pane)->addWidget(backEnds, 1);
    return pane;
}

void TRWPrefWindow::setBackEnds(const std::vector<std::string>& names) {
    // Cleared first, so each call replaces the list instead of adding to it.
    backEnds->clear();
    for (const std::string& name : names) backEnds->addItem(QString::fromStdString(name));
}

QWidget* TRWPrefWindow::buildFolder() {
    QWidget* pane = newPane(4);
    addBox(pane, "checkusemusic", "Keep added modules in the music folder",
           &GeneralSettings::SetUseMusicPlace, "SetUseMusicPlace");
    auto* row = new QHBoxLayout;
    auto* folder = new QLineEdit(pane);
    folder->setObjectName("textMusicPlace");
    folder->setReadOnly(true); // changed only by choosing a folder, which moves the files
    row->addWidget(folder, 1);
    auto* choose = new QPushButton("Choose...", pane);
    choose->setObjectName("selectMusicPlace");
    row->addWidget(choose);
    paneLayout(pane)->addLayout(row);
    // Only a loader is needed, because the field is read-only and never reports edits.
    loaders.push_back([this, folder] { folder->setText(QString::fromStdString(settings.TextMusicPlace)); });
    connect(choose, &QPushButton::clicked, this, &TRWPrefWindow::chooseMusicFolder);
    addBox(pane, "checkunzip", "Unpack archives into the music folder", &GeneralSettings::SetAutoUnzip,
           "SetAutoUnzip");
    return pane;
}

QWidget* TRWPrefWindow::buildStatus() {
    QWidget* pane = newPane(5);
    // Bound like any other text field; the Default button below overwrites it.
    addText(pane, "formatStatusText", &GeneralSettings::StatusText, "StatusText");
    auto* row = new QHBoxLayout;
    auto* reset = new QPushButton("Default", pane);
    reset->setObjectName("setDefaultStatusText");
    auto* font = new QPushButton("Font...", pane);
    font->setObjectName("setStatusTextFont");
    row->addWidget(reset);
    row->addWidget(font);
    row->addStretch(1);
    paneLayout(pane)->addLayout(row);
    connect(reset, &QPushButton::clicked, this, [this] {
        // Does nothing when no default provider is set. Otherwise loadSettings puts the new text
        // into the field before the change is reported.
        if (!defaultStatusText) return;
        settings.StatusText = defaultStatusText();
        loadSettings();
        emit settingChanged("StatusText");
    });
    connect(font, &QPushButton::clicked, this, [this] { emit fontRequested(1); });
    addNote(pane, "legendStatusLine",
            "%s song name, %tc/%to time played and total, %pc/%po position played and total, "
            "%l sound library, %cpu processor use");
    return pane;
}

QWidget* TRWPrefWindow::buildChat() {
    QWidget* pane = newPane(6);
    addBox(pane, "checkAppleScript", "Publish what plays as my chat status",
           &GeneralSettings::SetCheckAppleScript, "SetCheckAppleScript");
    // The text field is bound independently of the box above, so it is kept even while publishing
    // is off.
    addText(pane, "textAppleScript", &GeneralSettings::TextAppleScript, "TextAppleScript");
    addNote(pane, "legendiChatStatus",
            "%s song name, %p playlist. This system has no chat program that takes a status from "
            "other programs: the setting is kept, and what plays goes out on the session bus.");
    return pane;
}

QWidget* TRWPrefWindow::buildAdvanced() {
    QWidget* pane = newPane(7);
    addBox(pane, "checkUseCache", "Keep downloaded modules in the cache", &GeneralSettings::UsingCache,
           "UsingCache");
    // Bound independently of the cache box above, so emptying at quit can be on while caching is
    // off.
    addBox(pane, "checkDeleteCache", "Empty the cache at quit", &GeneralSettings::DeleteCache, "DeleteCache");
    addBox(pane, "checkExtension", "Add only files with known extensions",
           &GeneralSettings::SetExtensionCheck, "SetExtensionCheck");
    return pane;
}

} // namespace tarnolux
