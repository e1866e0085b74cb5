// The update check, the metadata refresh and the web links.

#include "WebActions.h"
#include "LocalizedText.h"

#include "Localizable.h"
#include "MainWindow.h"
#include "TRNDownloader.h"
#include "TarnoluxApp.h"
#include "Workspace.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <iostream>

namespace tarnolux {

namespace {

// A window-modal message on the player window that does not hold up the event loop.
QMessageBox* openSheet(QWidget* window, const QString& title, const QString& message) {
    // The box deletes itself when closed and is window-modal, so callers add buttons, call open()
    // and return without waiting for an answer.
    auto* box = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::NoButton, window);
    box->setObjectName("updateSheet");
    box->setTextFormat(Qt::PlainText); // messages quote versions and server texts
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    return box;
}

// title is a localized-text key; message is shown as given.
void showInformation(QWidget* window, const std::string& title, const std::string& message) {
    QMessageBox* box = openSheet(window, localizedText(title), QString::fromStdString(message));
    box->addButton(localizedText("ok"), QMessageBox::AcceptRole);
    box->open();
}

} // namespace

// Parented to the player window, so Qt deletes it together with that window.
WebActions::WebActions(TarnoluxApp& app) : QObject(app.window.get()), app(app) {}

// Setting the shared progress's cancel flag before joining lets a running check see that it should
// stop; the join keeps the thread from outliving this object.
WebActions::~WebActions() {
    if (progress) progress->cancel = true;
    joinWorker();
}

void WebActions::joinWorker() {
    if (worker.joinable()) worker.join();
}

// A missing key reads as an empty string.
std::string WebActions::setting(const char* key) const {
    return app.defaults.stringForKey(key).value_or("");
}

// Only one check runs at a time: while checking() is true a second request does nothing. Otherwise
// the previous, finished thread is joined before worker is reassigned, since assigning to a
// joinable std::thread ends the program.
void WebActions::checkForUpdates(bool automatic) {
    if (checking()) return;
    joinWorker();
    finished = false;
    progress = std::make_shared<FetchProgress>();
    // The address and the progress pointer are copied into the thread, so it keeps its own
    // progress even if a later check replaces the member.
    worker = std::thread([this, address = setting(kUpdateAddressKey), automatic, progress = progress] {
        const UpdateCheckResult result = checkForUpdate(address, bundleVersion(), progress.get());
        // The result is posted with a queued call to this object's thread, so finishCheck and its
        // sheets run on the GUI thread, not on the worker.
        QMetaObject::invokeMethod(
            this, [this, result, automatic] { finishCheck(result, automatic); }, Qt::QueuedConnection);
        finished = true;
    });
}

// Automatic checks stay silent except when a newer version exists, which also brings the player
// window forward; a check started from the menu reports every outcome in a sheet. Each outcome
// emits updateCheckFinished.
void WebActions::finishCheck(const UpdateCheckResult& result, bool automatic) {
    QWidget* window = app.window.get();
    switch (result.outcome) {
    case UpdateCheckResult::Newer: {
        if (automatic) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        QMessageBox* box = openSheet(
            window, localizedText("isnotuptodate"),
            QString::fromStdString(fillVersionMessage(localizedString("getitnow"), result.remoteVersion)));
        QPushButton* go = box->addButton(localizedText("gotourl"), QMessageBox::AcceptRole);
        box->addButton(localizedText("cancel"), QMessageBox::RejectRole);
        box->setDefaultButton(go);
        // The sheet closes asynchronously; the Go button maps to 1 and any other ending, Cancel or
        // Escape, to 0, and sheetOK opens the website only for 1.
        connect(box, &QMessageBox::finished, this,
                [this, box, go] { sheetOK(box->clickedButton() == go ? 1 : 0); });
        box->open();
        break;
    }
    case UpdateCheckResult::UpToDate:
        if (!automatic) showInformation(window, "isuptodate", localizedString("already"));
        break;
    // Not knowing is not being up to date: failures have a title of their own.
    case UpdateCheckResult::NoAddress:
        if (automatic)
            std::cerr << "Update check: no address is set for the version file\n";
        else
            showInformation(window, "updatecheckfailed", localizedString("noupdateaddress"));
        break;
    case UpdateCheckResult::Unreadable:
        if (automatic)
            std::cerr << "Update check: " << result.error << "\n";
        else
            showInformation(window, "updatecheckfailed", localizedFormat("noupdatefile", result.error));
        break;
    }
    emit updateCheckFinished(result.outcome);
}

void WebActions::sheetOK(int returnCode) {
    if (returnCode == 1) gotoWebsite();
}

// Returns true only when the address is non-empty and mac::openURL reports success; each of the
// two failures shows its own sheet.
bool WebActions::openLink(const std::string& address) {
    if (address.empty()) {
        showInformation(app.window.get(), "openurl", localizedString("nolinkaddress"));
        return false;
    }
    if (!mac::openURL(address)) {
        showInformation(app.window.get(), "openurl", localizedString("badlinkaddress"));
        return false;
    }
    return true;
}

bool WebActions::gotoWebsite() {
    return openLink(setting(kWebsiteAddressKey));
}

bool WebActions::sendBug() {
    std::string address = setting(kSupportAddressKey);
    // A stored "mailto:" prefix (7 characters) is stripped before mailtoLink builds the link with
    // "Tarnolux_" and the bundle version, so "mailto:name" becomes "name". An empty address stays
    // empty, so openLink reports it as missing.
    if (address.rfind("mailto:", 0) == 0) address.erase(0, 7);
    return openLink(address.empty() ? address : mac::mailtoLink(address, "Tarnolux_" + bundleVersion()));
}

// Only shows a sheet saying there is no desktop index; nothing is refreshed.
void WebActions::reInitSpotlight() {
    showInformation(app.window.get(), "refreshmetadata", localizedString("noDesktopIndex"));
}

// The Help menu is reused if one exists, otherwise created; WebActions belongs to the player
// window through its QObject parent.
void addWebActions(TarnoluxApp& app) {
    app.web = new WebActions(app);
    QMenu* help = app.window->menuBar()->findChild<QMenu*>("menuHelp");
    if (!help) {
        help = app.window->menuBar()->addMenu("&Help");
        help->setObjectName("menuHelp");
    }
    WebActions* web = app.web;
    help->addAction("Check for Updates...", web, [web] { web->checkForUpdates(false); })
        ->setObjectName("checkForUpdates");
    help->addAction("Refresh Search Metadata", web, &WebActions::reInitSpotlight)
        ->setObjectName("reInitSpotlight");
    help->addSeparator();
    help->addAction("Tarnolux Web Site", web, &WebActions::gotoWebsite)->setObjectName("gotoWebsite");
    help->addAction("Donate", web, &WebActions::donate)->setObjectName("donate");
    help->addAction("Report a Bug...", web, &WebActions::sendBug)->setObjectName("sendBug");
}

} // namespace tarnolux
