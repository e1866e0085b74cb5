/*
 * Connects the downloader to the main window and the player. The downloader's wake only queues
 * deliver() on this object's thread, and the delegate callbacks turn progress, completion and
 * failure into status text, alerts and a handoff to the player. Playback downloads take another
 * path: fetchIntoCache runs on a worker thread while a local event loop keeps the window drawn.
 * Meanwhile `holding` makes deliver() skip, and a fresh deliver() is queued once the fetch ends.
 * Queued downloads and playback fetches use the same cache folder and limits.
 */
#include "Downloads.h"

#include "CacheFolder.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "modplayer.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace tarnolux {

Downloads::Downloads(modplayer& player, Transport& transport, MainWindow& window, DownloadLimits limits)
    : downloader(cacheFolder(), limits), player(player), transport(transport), window(window),
      limits(limits) {
    downloader.setDelegate(this);
    // The wake may come from any thread; it only queues deliver() on the thread that owns this
    // object, so event delivery never runs on the caller's thread.
    downloader.setWake([this] {
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    });
}

Downloads::~Downloads() {
    // Stops the downloader first, while the player, the window and this delegate are still alive.
    downloader.stop();
}

void Downloads::deliver() {
    // While a playback fetch holds, delivery is skipped; downloadForPlayback queues another
    // deliver() when it releases, which picks up what waited.
    if (!holding) downloader.deliverEvents();
}

void Downloads::downloadFile(const std::string& address, const std::string& playlist) {
    // Read before queuing: only a download that has to wait behind a running or queued one gets
    // the waiting status, and one that starts at once shows its progress instead.
    const bool waits = downloader.isDownloading() || downloader.queuedDownloads() > 0;
    std::string error;
    if (!downloader.downloadFile(address, playlist, &error)) {
        window.alert(localizedString("unsupportedURLHead"), error);
        return;
    }
    if (waits) window.setStatusText("Waiting to download \"" + address + "\"", true);
}

void Downloads::handleURLEvent(const std::string& url) {
    downloadFile(addressFromSchemeURL(url), "Downloads");
}

void Downloads::showUrl() {
    window.setWindowTitle(QString::fromStdString(localizedString("openurl")));
    QInputDialog dialog(&window);
    dialog.setObjectName("urlWindow");
    dialog.setWindowTitle(QString::fromStdString(localizedString("openurl")));
    dialog.setLabelText("Address:");
    dialog.setOkButtonText("Download");
    dialog.setWindowModality(Qt::WindowModal);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    window.setWindowTitle("Tarnolux");
    // The text is read even after a cancel, but it is used only when the dialog was accepted and
    // the trimmed address is not empty.
    const std::string address = dialog.textValue().trimmed().toStdString();
    if (accepted && !address.empty()) downloadFile(address, "Downloads");
}

void Downloads::deletecache() {
    std::error_code ignored;
    // The error_code overloads keep a missing or busy folder from throwing; create_directories
    // also remakes the cache folder as the parent of the temporary one.
    std::filesystem::remove_all(cacheFolder(), ignored);
    std::filesystem::create_directories(temporaryFolder(), ignored);
}

std::string Downloads::progressText() const {
    char percent[32];
    const double expected = downloader.expectedContentLength();
    // For example, 512 of 2048 bytes received gives "25"; an unknown or zero expected length shows
    // 100 rather than dividing by zero.
    std::snprintf(percent, sizeof percent, "%.0lf",
                  expected > 0 ? downloader.receivedContentLength() / expected * 100.0 : 100.0);
    return localizedString("downloadfile") + ": " + percent + "% \"" + downloader.absoluteURLstring() +
           "\"  ";
}

void Downloads::didReceiveData() {
    window.setStatusText(progressText(), true);
}

void Downloads::downloadDidFinish(const DownloadResult& result) {
    // The player takes the result first, then the transport is shown, and the status names only
    // the file, not its folder.
    player.downloadDidFinish(result);
    window.showTransport();
    window.setStatusText(localizedString("downloadfile") + ": 100% \"" +
                             std::filesystem::path(result.Path).filename().string() + "\"  ",
                         true);
}

void Downloads::downloadDidFail(const std::string& address, const std::string& message) {
    // Clears the progress text before the alert; an empty message falls back to the generic text,
    // and the address follows on its own line.
    window.setStatusText("", true);
    window.alert(localizedString("downloadFailedHead"),
                 (message.empty() ? localizedString("downloadFailedText") : message) + "\n" + address);
}

std::optional<std::string> Downloads::downloadForPlayback(const std::string& address, bool useCache) {
    // A cached copy returns at once, without disabling the window or holding the tick.
    if (useCache)
        if (auto cached = cachedDownload(cacheFolder(), address)) return cached;
    // The fetch runs on its own thread; the window keeps drawing but takes no input meanwhile,
    // and the player tick and finished downloads wait, so nothing starts playing underneath.
    holding = true;
    if (holdTick) holdTick(true);
    window.setEnabled(false);
    // The worker captures these locals by reference; the join below keeps them alive until the
    // thread has ended.
    std::atomic<bool> done{false};
    FetchOutcome outcome;
    std::thread fetch([&] {
        outcome = fetchIntoCache(address, cacheFolder(), limits);
        done.store(true);
    });
    QEventLoop loop;
    QTimer poll;
    // Polls every 20 ms instead of signalling across threads, so the loop ends at most about 20 ms
    // after the fetch finishes.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load()) loop.quit();
    });
    poll.start(20);
    loop.exec();
    fetch.join(); // done is set
    window.setEnabled(true);
    if (holdTick) holdTick(false);
    holding = false;
    // Queues the delivery that was skipped while holding, so finished downloads reach the window
    // after playback's fetch.
    QMetaObject::invokeMethod(
        this, [this] { deliver(); }, Qt::QueuedConnection);
    return outcome.path;
}

std::optional<TransportHost::DownloadProgress> Downloads::inProgress() const {
    // Nothing while no download runs, even if others are queued.
    if (!downloader.isDownloading()) return std::nullopt;
    return TransportHost::DownloadProgress{downloader.absoluteURLstring(),
                                           int64_t(downloader.receivedContentLength()),
                                           int64_t(downloader.expectedContentLength())};
}

} // namespace tarnolux
