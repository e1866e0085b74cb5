#pragma once

// The conversion window: the method (timidity or internal), the options of each, the output
// folder, a log of what happens and the start/stop button. Conversions run on the converter's
// thread; its log lines and its end reach the window through queued signals. The same object
// writes records as XM files.

#include "GeneralSettings.h"
#include "SystemSound.h"
#include "TrackConversion.h"
#include "XmConversion.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace tarnolux {

// The conversion options kept in the general settings, and back.
ConvertSettings convertSettingsFrom(const GeneralSettings& settings);
void storeConvertSettings(const ConvertSettings& convert, GeneralSettings& settings);

// The timidity options as the window shows them before a run.
std::string timidityOptionsPreview(const ConvertSettings& settings, const std::string& volumeText,
                                   const std::string& reverbText);

class ConvertWindow : public QDialog {
    Q_OBJECT
  public:
    explicit ConvertWindow(QWidget* parent = nullptr);
    ~ConvertWindow() override;

    // The options as the controls hold them, and back.
    ConvertSettings convertSettings() const;
    void setConvertSettings(const ConvertSettings& settings);

    void openConvertWindow();
    // Asks a running conversion to stop, stops playback and closes the window.
    void closeConvertWindow();
    // Starts converting the records; why nothing was started, if so (a conversion runs already,
    // timidity is missing). The caller never waits for the conversion.
    std::optional<std::string> convertStart(std::vector<TrackRecord> records);
    // Asks the conversion to end after the current track (a timidity run is ended at once).
    void stopConverting();
    bool isConverting() const { return converting; }
    // Writes the records as XM files into a folder the user picks.
    void convertToXM(const std::vector<TrackRecord>& records);

    // What the rest of the program provides; tests answer in place of the panels.
    std::function<std::vector<TrackRecord>()> selectedRecords;
    std::function<void()> stopPlayback;
    std::function<void(const std::string&)> playSound;
    std::function<void(const std::string&)> showStatus;
    std::function<std::optional<std::string>(const std::string& start)> chooseFolder;
    std::function<bool(const std::string& output)> confirmReplace;
    std::function<void(const std::string& title, const std::string& message)> inform;

    QButtonGroup* convertRadioWith = nullptr; // ids: ConvertWithTimidity, ConvertInternal
    QWidget* convertViewTimidity = nullptr;
    QWidget* convertViewInternal = nullptr;
    QLineEdit* convertPath = nullptr;
    QLineEdit* convertOutput = nullptr;
    QLineEdit* convertCommand = nullptr;
    QCheckBox* convertAA = nullptr;
    QCheckBox* convertFreq = nullptr;
    QCheckBox* convertFormat = nullptr;
    QCheckBox* convertStereo = nullptr;
    QCheckBox* convertUseTrackname = nullptr;
    QCheckBox* convertOverwriteFile = nullptr;
    QSlider* sliderConvertVolume = nullptr;
    QSlider* sliderConvertReverb = nullptr;
    QLabel* textConvertVolume = nullptr;
    QLabel* textConvertReverb = nullptr;
    QPlainTextEdit* convertTextView = nullptr;
    QLabel* convertInfo = nullptr;
    QProgressBar* convertSpin = nullptr;
    QPushButton* startConvertButton = nullptr;

  signals:
    // Sent from the conversion thread; delivered on the window's.
    void logged(const QString& text);
    void conversionEnded(int written, int failed, int skipped);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void setConvertMethod(int tag);
    void convertPrefset();
    void selectConvertPlace();
    void updateLogViewWithText(const QString& text);
    void finished(int written, int failed, int skipped);
    void showRunning(bool running);
    void playHero();

    TrackConverter converter;
    mac::SystemSound sound;
    bool converting = false;
};

} // namespace tarnolux
