#pragma once

// Exporting the shown playlist (the search result while a search is shown) as a text table, as a
// zip of its module files, and as an HTML page from a template, through the export window. Each
// control keeps its outlet's name as its object name.

#include <QDialog>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tarnolux {

class TarnoluxApp;

class ExportHTMLWindow : public QDialog {
    Q_OBJECT
  public:
    explicit ExportHTMLWindow(QWidget* parent);

    QComboBox* exportHTMLVorlage = nullptr; // the templates
    QLineEdit* exportHTMLFolder = nullptr;  // folder of the module files beside the page
    QLineEdit* exportHTMLWebHost = nullptr;
    QCheckBox* exportHTMLCopyFile = nullptr;
    QCheckBox* exportHTMLaszip = nullptr;
    QButtonGroup* exportHTMLSongname = nullptr; // ids 1-3: the name shown for each record
    QProgressBar* exportHTMLSpin = nullptr;
    QLabel* exportHTMLWhat = nullptr; // progress text
    QPushButton* exportButton = nullptr;
};

class ExportActions : public QObject {
    Q_OBJECT
  public:
    explicit ExportActions(TarnoluxApp& app);

    // The save panel for a file of that type, named name, over parent; nothing when cancelled.
    // Tests answer in its place.
    std::function<std::optional<std::string>(const std::string& type, const std::string& messageKey,
                                             const std::string& name, QWidget* parent)>
        chooseSaveFile;
    // Opens the written page with its default application.
    std::function<void(const std::string& path)> openDocument;
    std::function<void()> beep;

    void exportplaylist();
    void exportplaylistaszip();
    // Opens the export window; its button starts the save panel, whose end writes the page.
    void exportplaylistashtml();
    void exportplaylistashtmlstart();
    void exportplaylistashtmldidend(const std::optional<std::string>& page);
    // The zip box and the folder and web-host fields follow the copy-files box.
    void setCheckExportHTMLCopyFile();

    ExportHTMLWindow* exportHTMLWindow = nullptr; // owned by the main window

  private:
    // Runs the save panel over the main window with the window's title naming the task.
    std::optional<std::string> saveOverMainWindow(const std::string& type, const std::string& messageKey,
                                                  const std::string& titleKey);
    void showProgress(const std::string& text);

    TarnoluxApp& app;
};

// The export window and the File menu's export commands.
void addExportActions(TarnoluxApp& app);

} // namespace tarnolux
