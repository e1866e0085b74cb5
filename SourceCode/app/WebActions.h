#pragma once

// The update check, the metadata refresh and the web links of the running program. The version
// file is fetched on a worker thread; its answer comes back to the main thread as a sheet on the
// player window. The addresses are settings; none is built in.

#include "UpdateCheck.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace tarnolux {

struct FetchProgress;
class TarnoluxApp;

// The user-defaults keys of the web site's and the support's addresses.
inline constexpr const char* kWebsiteAddressKey = "WebsiteAddress";
inline constexpr const char* kSupportAddressKey = "SupportAddress";

class WebActions : public QObject {
    Q_OBJECT
  public:
    explicit WebActions(TarnoluxApp& app);
    ~WebActions() override;

    // Starts a check; a second one while one runs is dropped. The automatic check shows a sheet
    // only for a newer version, and brings the window to the front for it.
    void checkForUpdates(bool automatic);
    bool checking() const { return worker.joinable() && !finished.load(); }
    // The newer-version sheet's end: 1 (its default button) opens the web site.
    void sheetOK(int returnCode);

    // The links: false, with an alert, when the address is missing or not well formed.
    bool gotoWebsite();
    bool donate() { return gotoWebsite(); }
    bool sendBug();
    // The desktop search has no use for the module importer here: says so.
    void reInitSpotlight();

  signals:
    // A check has ended and its sheet (if any) is shown.
    void updateCheckFinished(int outcome);

  private:
    void finishCheck(const UpdateCheckResult& result, bool automatic);
    bool openLink(const std::string& address);
    std::string setting(const char* key) const;
    void joinWorker();

    TarnoluxApp& app;
    std::thread worker;
    std::atomic<bool> finished{false};
    std::shared_ptr<FetchProgress> progress;
};

// Puts the update check, the refresh and the links in the Help menu; checks at start when the
// update-check box is on.
void addWebActions(TarnoluxApp& app);

} // namespace tarnolux
