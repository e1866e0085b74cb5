#pragma once

// The window's side of downloads: the open-address dialog, "trn:" links, the progress and
// completion of the controller's downloader, playback's download of web records (the window
// stays drawn meanwhile) and emptying the cache.

#include "TRNDownloader.h"
#include "Transport.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace tarnolux {

class MainWindow;
class modplayer;

class Downloads : public QObject, public TRNDownloader::Delegate {
    Q_OBJECT
  public:
    Downloads(modplayer& player, Transport& transport, MainWindow& window, DownloadLimits limits = {});
    ~Downloads() override;

    // Downloads the address for the playlist; an address we do not fetch gets an alert.
    void downloadFile(const std::string& address, const std::string& playlist);
    // A "trn:" link: fetched over http into "Downloads", then added and played.
    void handleURLEvent(const std::string& url);
    // The open-address dialog.
    void showUrl();
    // Removes the cache folder and makes it again with its "temp" folder.
    static void deletecache();

    // Playback's download of a web record; the window is disabled but drawn until it ends.
    std::optional<std::string> downloadForPlayback(const std::string& address, bool useCache);
    std::optional<TransportHost::DownloadProgress> inProgress() const;

    TRNDownloader downloader;
    // Runs around the playback download (the player tick is held meanwhile).
    std::function<void(bool running)> holdTick;

    // TRNDownloader::Delegate.
    void didReceiveData() override;
    void downloadDidFinish(const DownloadResult& result) override;
    void downloadDidFail(const std::string& address, const std::string& message) override;

  private:
    std::string progressText() const;
    void deliver();

    modplayer& player;
    Transport& transport;
    MainWindow& window;
    DownloadLimits limits;
    bool holding = false; // a playback download runs: completions wait
};

} // namespace tarnolux
