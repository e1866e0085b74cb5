/*
 * Converts playlist tracks either with the external timidity program or with the internal
 * converter, and also converts tracks to XM. convertSettingsFrom and storeConvertSettings copy
 * between the stored GeneralSettings and a ConvertSettings value; the window's controls are filled
 * from that value by setConvertSettings and read back by convertSettings. A conversion runs on the
 * converter's own thread, whose log and finished callbacks emit signals queued to this window, so
 * every widget change happens on the window's thread. The converting flag, set only by
 * showRunning, decides whether the shared Start/Stop button starts or stops a run. The hooks set
 * in the constructor (folder choice, replace question, information box, sound) are std::function
 * members that can be replaced, and convertToXM runs synchronously through them.
 */
#include "ConvertWindow.h"
#include "LocalizedText.h"

#include "Localizable.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <filesystem>

namespace tarnolux {

namespace {

QCheckBox* box(QWidget* parent, const char* name, const char* title) {
    auto* b = new QCheckBox(title, parent);
    b->setObjectName(name);
    return b;
}

// The range always starts at 0.
QSlider* slider(QWidget* parent, const char* name, int maximum) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, maximum);
    return s;
}

// "~" for the home folder, as the field shows it.
QString withTilde(const QString& path) {
    // The prefix test uses home plus "/": with home "/home/u", "/home/u/Music" becomes "~/Music",
    // but "/home/user2" stays as it is.
    const QString home = QDir::homePath();
    if (path == home) return "~";
    if (path.startsWith(home + "/")) return "~" + path.mid(home.size());
    return path;
}

// An empty stored string keeps ConvertSettings' default.
std::string stringSetting(const std::string& stored, const std::string& fallback) {
    return stored.empty() ? fallback : stored;
}

} // namespace

ConvertSettings convertSettingsFrom(const GeneralSettings& settings) {
    ConvertSettings convert;
    // Any stored method other than ConvertWithTimidity becomes the internal one.
    convert.method = settings.convertRadioWith == ConvertWithTimidity ? ConvertWithTimidity : ConvertInternal;
    convert.convertPath = stringSetting(settings.SetConvertPath, convert.convertPath);
    convert.convertOutput = stringSetting(settings.SetConvertOutput, convert.convertOutput);
    convert.convertAA = settings.SetConvertAA;
    convert.convertFreq = settings.SetConvertFreq;
    convert.convertFormat = settings.SetConvertFormat;
    convert.convertStereo = settings.SetConvertStereo;
    convert.convertUseTrackname = settings.SetConvertUseTrackname;
    convert.convertOverwriteFile = settings.OverwriteFiles;
    // Volume and reverb are stored as another type and truncated to int here.
    convert.volume = int(settings.ConvertVolume);
    convert.reverb = int(settings.ConvertReverb);
    return convert;
}

void storeConvertSettings(const ConvertSettings& convert, GeneralSettings& settings) {
    settings.convertRadioWith = convert.method;
    settings.SetConvertPath = convert.convertPath;
    settings.SetConvertOutput = convert.convertOutput;
    settings.SetConvertAA = convert.convertAA;
    settings.SetConvertFreq = convert.convertFreq;
    settings.SetConvertFormat = convert.convertFormat;
    settings.SetConvertStereo = convert.convertStereo;
    settings.SetConvertUseTrackname = convert.convertUseTrackname;
    settings.OverwriteFiles = convert.convertOverwriteFile;
    settings.ConvertVolume = convert.volume;
    settings.ConvertReverb = convert.reverb;
}

// Example: anti-aliasing, 44100 Hz and WAV on, stereo off, volume text "100%", reverb "40" give
// "-a -s 44100 -OwM -A 100% -EFreverb=1,40 -o <expanded output>/<filename>". With anti-aliasing
// off the preview starts with a space.
std::string timidityOptionsPreview(const ConvertSettings& settings, const std::string& volumeText,
                                   const std::string& reverbText) {
    std::string preview = settings.convertAA ? "-a" : "";
    preview += settings.convertFreq ? " -s 44100" : " -s 22000";
    preview += settings.convertFormat ? " -Ow" : " -Oa";
    preview += settings.convertStereo ? "S" : "M";
    preview += " -A " + volumeText + " -EFreverb=1," + reverbText;
    preview += " -o " + expandTilde(settings.convertOutput) + "/<filename>";
    return preview;
}

ConvertWindow::ConvertWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("convertWindow");
    setWindowTitle(localizedText("ConvertTracks"));
    buildControls();
    // The converter's callbacks run on its thread; emitting queued signals moves the handling to
    // this window's thread, where widgets may be changed.
    connect(this, &ConvertWindow::logged, this, &ConvertWindow::updateLogViewWithText, Qt::QueuedConnection);
    connect(this, &ConvertWindow::conversionEnded, this, &ConvertWindow::finished, Qt::QueuedConnection);
    converter.log = [this](const std::string& line) { emit logged(QString::fromStdString(line)); };
    converter.finished = [this](const ConversionReport& report) {
        emit conversionEnded(int(report.written.size()), int(report.failed.size()),
                             int(report.skipped.size()));
    };
    // When the sound fails to play, no stop is scheduled; otherwise it stops 250 ms after its
    // length.
    playSound = [this](const std::string& name) {
        if (!sound.play(name)) return;
        QTimer::singleShot(sound.durationMs() + 250, this, [this] { sound.stop(); });
    };
    chooseFolder = [this](const std::string& start) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(this, localizedText("SelectSavePlace"),
                                                                 QString::fromStdString(start));
        // A cancelled dialog returns an empty folder, reported as no choice.
        if (folder.isEmpty()) return std::nullopt;
        return folder.toStdString();
    };
    // Keep is the default and has the reject role, so Escape or closing the box keeps the file;
    // only clicking Replace returns true.
    confirmReplace = [this](const std::string& output) {
        QMessageBox question(QMessageBox::Question, localizedText("replaceFileHead"),
                             localizedText("replaceFileText") + "\n" + QString::fromStdString(output),
                             QMessageBox::NoButton, this);
        question.setTextFormat(Qt::PlainText);
        QPushButton* keep = question.addButton(localizedText("keepFile"), QMessageBox::RejectRole);
        QPushButton* replace = question.addButton(localizedText("replaceFile"), QMessageBox::DestructiveRole);
        question.setDefaultButton(keep);
        question.exec();
        return question.clickedButton() == replace;
    };
    inform = [this](const std::string& title, const std::string& message) {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(title),
                        QString::fromStdString(message), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText); // names and reasons come from files
        box.exec();
    };
    // Filling the controls with defaults also sizes the window for the method and fills the
    // options preview.
    setConvertSettings(ConvertSettings());
}

// The thread's last signals are posted to this object and dropped with it.
ConvertWindow::~ConvertWindow() {
    // The running conversion is stopped before the widgets its callbacks report to are destroyed.
    converter.stop();
}

void ConvertWindow::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* methods = new QHBoxLayout;
    convertRadioWith = new QButtonGroup(this);
    auto* timidity = new QRadioButton("timidity", this);
    timidity->setObjectName("convertWithTimidity");
    auto* internal = new QRadioButton(localizedText("convertInternal"), this);
    internal->setObjectName("convertInternal");
    // The button ids are the method constants, so checkedId() maps straight to a method.
    convertRadioWith->addButton(timidity, ConvertWithTimidity);
    convertRadioWith->addButton(internal, ConvertInternal);
    methods->addWidget(timidity);
    methods->addWidget(internal);
    methods->addStretch();
    layout->addLayout(methods);
    // idClicked fires only on a user's click; setConvertSettings sets the method view itself.
    connect(convertRadioWith, &QButtonGroup::idClicked, this, [this](int tag) {
        setConvertMethod(tag);
        convertPrefset();
    });

    convertViewTimidity = new QWidget(this);
    convertViewTimidity->setObjectName("convertViewTimidity");
    auto* options = new QFormLayout(convertViewTimidity);
    convertPath = new QLineEdit(convertViewTimidity);
    convertPath->setObjectName("convertPath");
    options->addRow(localizedText("timidityProgram"), convertPath);
    convertAA = box(convertViewTimidity, "convertAA", "Anti-aliasing");
    convertFreq = box(convertViewTimidity, "convertFreq", "44100 Hz (else 22000 Hz)");
    convertFormat = box(convertViewTimidity, "convertFormat", "WAV (else AIFF)");
    convertStereo = box(convertViewTimidity, "convertStereo", "Stereo (else mono)");
    for (QCheckBox* b : {convertAA, convertFreq, convertFormat, convertStereo}) {
        options->addRow(b);
        connect(b, &QCheckBox::toggled, this, &ConvertWindow::convertPrefset);
    }
    // Volume runs from 0 to 800 percent, reverb from 0 to 127.
    sliderConvertVolume = slider(convertViewTimidity, "sliderConvertVolume", 800);
    textConvertVolume = new QLabel(convertViewTimidity);
    textConvertVolume->setObjectName("textConvertVolume");
    sliderConvertReverb = slider(convertViewTimidity, "sliderConvertReverb", 127);
    textConvertReverb = new QLabel(convertViewTimidity);
    textConvertReverb->setObjectName("textConvertReverb");
    for (auto [title, s, label] : {std::tuple{"Volume", sliderConvertVolume, textConvertVolume},
                                   std::tuple{"Reverb", sliderConvertReverb, textConvertReverb}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(s, 1);
        row->addWidget(label);
        options->addRow(title, row);
        // Each slider updates both labels before the preview, since convertPrefset reads its
        // volume and reverb from the label texts.
        connect(s, &QSlider::valueChanged, this, [this] {
            textConvertVolume->setText(QString::asprintf("%d%%", sliderConvertVolume->value()));
            textConvertReverb->setText(QString::number(sliderConvertReverb->value()));
            convertPrefset();
        });
    }
    convertCommand = new QLineEdit(convertViewTimidity);
    convertCommand->setObjectName("convertCommand");
    convertCommand->setReadOnly(true);
    options->addRow(localizedText("timidityOptions"), convertCommand);
    layout->addWidget(convertViewTimidity);

    convertViewInternal = new QWidget(this);
    convertViewInternal->setObjectName("convertViewInternal");
    auto* internalLayout = new QVBoxLayout(convertViewInternal);
    internalLayout->addWidget(new QLabel(localizedText("convertInternalText"), convertViewInternal));
    layout->addWidget(convertViewInternal);

    auto* place = new QHBoxLayout;
    convertOutput = new QLineEdit(this);
    convertOutput->setObjectName("convertOutput");
    connect(convertOutput, &QLineEdit::textChanged, this, &ConvertWindow::convertPrefset);
    auto* choose = new QPushButton(localizedText("choose"), this);
    choose->setObjectName("selectConvertPlace");
    connect(choose, &QPushButton::clicked, this, &ConvertWindow::selectConvertPlace);
    place->addWidget(new QLabel(localizedText("convertOutput"), this));
    place->addWidget(convertOutput, 1);
    place->addWidget(choose);
    layout->addLayout(place);
    convertUseTrackname = box(this, "convertUseTrackname", "Name the files after the track name");
    // Applies to both methods: timidity would replace an existing file without asking.
    convertOverwriteFile = box(this, "convertOverwriteFile", "Overwrite existing files");
    layout->addWidget(convertUseTrackname);
    layout->addWidget(convertOverwriteFile);

    convertTextView = new QPlainTextEdit(this);
    convertTextView->setObjectName("convertTextView");
    convertTextView->setReadOnly(true);
    layout->addWidget(convertTextView, 1);
    auto* bottom = new QHBoxLayout;
    convertSpin = new QProgressBar(this);
    convertSpin->setObjectName("convertSpin");
    // A range of 0 to 1 shows an idle bar; showRunning sets 0 to 0 for a busy bar.
    convertSpin->setRange(0, 1);
    convertSpin->setTextVisible(false);
    convertSpin->setMaximumWidth(80);
    convertInfo = new QLabel(this);
    convertInfo->setObjectName("convertInfo");
    convertInfo->setTextFormat(Qt::PlainText);
    startConvertButton = new QPushButton(localizedText("Start"), this);
    startConvertButton->setObjectName("startConvertButton");
    // One button both starts and stops, chosen by the converting flag.
    connect(startConvertButton, &QPushButton::clicked, this, [this] {
        if (converting)
            stopConverting();
        else
            convertStart(selectedRecords ? selectedRecords() : std::vector<TrackRecord>{});
    });
    bottom->addWidget(convertSpin);
    bottom->addWidget(convertInfo, 1);
    bottom->addWidget(startConvertButton);
    layout->addLayout(bottom);
}

ConvertSettings ConvertWindow::convertSettings() const {
    ConvertSettings settings;
    // When no button is checked, checkedId() is -1 and the internal method is reported.
    settings.method =
        convertRadioWith->checkedId() == ConvertWithTimidity ? ConvertWithTimidity : ConvertInternal;
    settings.convertPath = convertPath->text().toStdString();
    settings.convertOutput = convertOutput->text().toStdString();
    settings.convertAA = convertAA->isChecked();
    settings.convertFreq = convertFreq->isChecked();
    settings.convertFormat = convertFormat->isChecked();
    settings.convertStereo = convertStereo->isChecked();
    settings.convertUseTrackname = convertUseTrackname->isChecked();
    settings.convertOverwriteFile = convertOverwriteFile->isChecked();
    settings.volume = sliderConvertVolume->value();
    settings.reverb = sliderConvertReverb->value();
    return settings;
}

void ConvertWindow::setConvertSettings(const ConvertSettings& settings) {
    // Checking a button this way emits no idClicked, so setConvertMethod and convertPrefset are
    // called at the end.
    convertRadioWith->button(settings.method == ConvertWithTimidity ? ConvertWithTimidity : ConvertInternal)
        ->setChecked(true);
    convertPath->setText(QString::fromStdString(settings.convertPath));
    convertOutput->setText(QString::fromStdString(settings.convertOutput));
    convertAA->setChecked(settings.convertAA);
    convertFreq->setChecked(settings.convertFreq);
    convertFormat->setChecked(settings.convertFormat);
    convertStereo->setChecked(settings.convertStereo);
    convertUseTrackname->setChecked(settings.convertUseTrackname);
    convertOverwriteFile->setChecked(settings.convertOverwriteFile);
    sliderConvertVolume->setValue(settings.volume);
    sliderConvertReverb->setValue(settings.reverb);
    // The labels are set directly, since setValue emits no valueChanged when the value does not
    // change.
    textConvertVolume->setText(QString::asprintf("%d%%", sliderConvertVolume->value()));
    textConvertReverb->setText(QString::number(sliderConvertReverb->value()));
    setConvertMethod(convertRadioWith->checkedId());
    convertPrefset();
}

void ConvertWindow::setConvertMethod(int tag) {
    const bool timidity = tag == ConvertWithTimidity;
    convertViewTimidity->setVisible(timidity);
    convertViewInternal->setVisible(!timidity);
    // The width stays 525; the height is 565 with the timidity options shown and 340 without them.
    resize(525, timidity ? 565 : 340);
}

void ConvertWindow::convertPrefset() {
    convertCommand->setText(QString::fromStdString(
        timidityOptionsPreview(convertSettings(), textConvertVolume->text().toStdString(),
                               textConvertReverb->text().toStdString())));
}

void ConvertWindow::selectConvertPlace() {
    if (!chooseFolder) return;
    // The field shows "~"; it is expanded for the dialog and the chosen folder is shortened back
    // for the field.
    if (const auto folder = chooseFolder(expandTilde(convertOutput->text().toStdString())))
        convertOutput->setText(withTilde(QString::fromStdString(*folder)));
}

void ConvertWindow::openConvertWindow() {
    // The window is centred on the primary screen at every opening.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    // The button may have been left disabled by stopConverting or by the missing-timidity sheet.
    startConvertButton->setEnabled(true);
}

void ConvertWindow::closeConvertWindow() {
    // Closing stops a running conversion and, through the stopPlayback hook, playback.
    stopConverting();
    if (stopPlayback) stopPlayback();
    hide();
}

void ConvertWindow::closeEvent(QCloseEvent* event) {
    closeConvertWindow();
    event->accept();
}

// Returns no reason when a run started or when there was nothing to convert, in which case the
// window says so. Otherwise it returns the reason: a run already going or a failed timidity check.
std::optional<std::string> ConvertWindow::convertStart(std::vector<TrackRecord> records) {
    if (converting) return localizedString("conversionRunning");
    if (records.empty()) {
        convertInfo->setText(localizedText("nothingToConvert"));
        return std::nullopt;
    }
    const ConvertSettings settings = convertSettings();
    if (settings.method == ConvertWithTimidity) {
        if (const std::string reason = checkTimidityInstallation(settings); !reason.empty()) {
            // Window-modal and not waited for: a start from the bus must not block.
            startConvertButton->setEnabled(false);
            auto* sheet = new QMessageBox(QMessageBox::Information, localizedText("timidityMissing"),
                                          QString::fromStdString(reason), QMessageBox::Cancel, this);
            sheet->setTextFormat(Qt::PlainText);
            sheet->button(QMessageBox::Cancel)->setText(localizedText("cancel"));
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            // The log keeps the reason once the sheet is gone, and the window is ready for a start
            // with other options or the other method.
            updateLogViewWithText(QString::fromStdString(reason + "\n"));
            connect(sheet, &QDialog::finished, this, [this] {
                if (!converting) startConvertButton->setEnabled(true);
            });
            sheet->open();
            return reason;
        }
    }
    // The previous run's thread is joined before a new one starts.
    converter.wait(); // the last run has ended; its thread is joined here
    // A start the converter refuses is reported as a conversion already running.
    if (!converter.start(std::move(records), settings)) return localizedString("conversionRunning");
    showRunning(true);
    return std::nullopt;
}

void ConvertWindow::stopConverting() {
    if (!converting) return;
    converter.requestStop();
    convertInfo->setText(localizedText("stoppingConversion"));
    startConvertButton->setEnabled(false); // until the current track is done
}

// The only place converting is set; finished() clears it through showRunning(false).
void ConvertWindow::showRunning(bool running) {
    converting = running;
    convertSpin->setRange(0, running ? 0 : 1); // a busy bar while running
    startConvertButton->setText(localizedText(running ? "Stop" : "Start"));
    startConvertButton->setEnabled(true);
}

// The text is appended as it comes; the info line shows the last line of the trimmed text, so
// "a\nb\n" shows "b". Whitespace-only text leaves the info line unchanged.
void ConvertWindow::updateLogViewWithText(const QString& line) {
    convertTextView->moveCursor(QTextCursor::End);
    convertTextView->insertPlainText(line);
    convertTextView->verticalScrollBar()->setValue(convertTextView->verticalScrollBar()->maximum());
    const QString shown = line.trimmed();
    if (!shown.isEmpty()) convertInfo->setText(shown.section('\n', -1));
}

// Reached through the queued conversionEnded signal; wait() joins the finished thread before the
// window shows it idle.
void ConvertWindow::finished(int written, int failed, int skipped) {
    converter.wait();
    showRunning(false);
    // The counts appear in the order written, failed, skipped.
    convertInfo->setText(localizedText("finishedconverting") +
                         QString::asprintf(": %d / %d / %d", written, failed, skipped));
    playHero();
}

void ConvertWindow::playHero() {
    if (playSound) playSound("Hero");
}

// Runs on this thread until every record is done. Failures are collected and shown together in one
// box; without failures only the sound plays.
void ConvertWindow::convertToXM(const std::vector<TrackRecord>& records) {
    if (records.empty() || !chooseFolder) return;
    std::string start = QDir::homePath().toStdString() + "/Desktop";
    std::error_code error;
    // The error_code overload makes a missing Desktop folder return false instead of throwing, and
    // home is used then.
    if (!std::filesystem::is_directory(start, error)) start = QDir::homePath().toStdString();
    const auto folder = chooseFolder(start);
    // A cancelled folder choice converts nothing and plays no sound.
    if (!folder) return;
    std::vector<std::string> failures;
    XmConversion hooks;
    hooks.starting = [this](const TrackRecord& record) {
        if (showStatus) showStatus(localizedFormat("convertFileToXM", record.tbcol1));
    };
    hooks.mayReplace = confirmReplace;
    hooks.failed = [&failures](const TrackRecord& record, const std::string& reason) {
        failures.push_back(record.tbcol1 + ": " + reason);
    };
    tarnolux::convertToXM(records, *folder, hooks);
    playHero();
    if (failures.empty() || !inform) return;
    std::string message;
    for (const std::string& failure : failures) message += failure + "\n";
    inform(localizedString("xmFailedHead"), message);
}

} // namespace tarnolux
