// The HTML export window: template, folder and web host, the copy and zip boxes, the name choice
// and the progress of a running export.

#include "ExportActions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tarnolux {

// Builds the controls from top to bottom, each parented to this dialog directly or through its
// layout; ExportActions connects them and fills them each time before the window is shown.
ExportHTMLWindow::ExportHTMLWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("exportHTMLWindow");
    setWindowTitle("Export Playlist as HTML");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    exportHTMLVorlage = new QComboBox(this);
    exportHTMLVorlage->setObjectName("exportHTMLVorlage");
    form->addRow("Template:", exportHTMLVorlage);
    exportHTMLCopyFile = new QCheckBox("Copy the module files beside the page", this);
    exportHTMLCopyFile->setObjectName("exportHTMLCopyFile");
    form->addRow(exportHTMLCopyFile);
    exportHTMLaszip = new QCheckBox("Zip each file", this);
    exportHTMLaszip->setObjectName("exportHTMLaszip");
    form->addRow(exportHTMLaszip);
    exportHTMLFolder = new QLineEdit(this);
    exportHTMLFolder->setObjectName("exportHTMLFolder");
    form->addRow("Folder:", exportHTMLFolder);
    exportHTMLWebHost = new QLineEdit(this);
    exportHTMLWebHost->setObjectName("exportHTMLWebHost");
    exportHTMLWebHost->setPlaceholderText("www.example.org/music");
    form->addRow("Web host:", exportHTMLWebHost);
    layout->addLayout(form);

    auto* names = new QGroupBox("Show as name", this);
    names->setObjectName("exportHTMLSongname");
    auto* nameLayout = new QVBoxLayout(names);
    // The button ids are the tags 1-3, the values kept in the settings; tag 1 takes the first
    // label, so the order of the labels must stay in step with the stored values.
    exportHTMLSongname = new QButtonGroup(this);
    const char* choices[] = {"Track name, else file name", "File name", "Track name"};
    for (int tag = 1; tag <= 3; ++tag) {
        auto* choice = new QRadioButton(choices[tag - 1], names);
        choice->setObjectName(QString("exportHTMLSongname%1").arg(tag));
        exportHTMLSongname->addButton(choice, tag);
        nameLayout->addWidget(choice);
    }
    layout->addWidget(names);

    auto* bottom = new QHBoxLayout;
    exportHTMLSpin = new QProgressBar(this);
    exportHTMLSpin->setObjectName("exportHTMLSpin");
    // A range of 0 to 0 makes the bar a busy indicator; it stays hidden until an export runs.
    exportHTMLSpin->setRange(0, 0);
    exportHTMLSpin->setMaximumWidth(60);
    exportHTMLSpin->setTextVisible(false);
    exportHTMLSpin->hide();
    exportHTMLWhat = new QLabel(this);
    exportHTMLWhat->setObjectName("exportHTMLWhat");
    // Plain text, so a file name holding '<' or '&' shows literally.
    exportHTMLWhat->setTextFormat(Qt::PlainText); // file names
    exportHTMLWhat->setWordWrap(true);
    exportButton = new QPushButton("Export...", this);
    // Named after the action it starts, exportplaylistashtmlstart, rather than after its outlet.
    exportButton->setObjectName("exportplaylistashtmlstart");
    // The default button, so Return starts the export.
    exportButton->setDefault(true);
    auto* close = new QPushButton("Close", this);
    // Close only hides the window and cancels no export.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(exportHTMLSpin);
    bottom->addWidget(exportHTMLWhat, 1);
    bottom->addWidget(close);
    bottom->addWidget(exportButton);
    layout->addLayout(bottom);
}

} // namespace tarnolux
