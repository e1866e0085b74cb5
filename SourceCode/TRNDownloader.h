#pragma once

// Downloads of modules from web addresses into the cache folder, with libcurl on a worker thread.
// Each address has its own folder in the cache (named by a hash of the address), holding the file
// under the name the server gave, made safe; so two files of one name from different addresses
// never collide and a cached address needs no request. Only http and https are fetched; a
// download has a size limit and time limits, error answers are never saved, and requests made
// while one runs wait their turn. The delegate hears about progress and completion on the thread
// that calls deliverEvents() (the main thread).

#include "DownloadResult.h"
#include "FileAddress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarnolux {

struct DownloadLimits {
    long connectSeconds = 30;
    long stallSeconds = 60;  // aborted when nothing arrives for this long
    long totalSeconds = 900; // aborted past this in all
    int64_t maxBytes = int64_t(256) << 20;
};

// What one fetch gave: the file, or a text saying why there is none.
struct FetchOutcome {
    std::optional<std::string> path;
    std::string error;
};

// Progress counters of a running fetch and its cancel request, shared with the worker thread.
struct FetchProgress {
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> expected{-1};
    std::atomic<bool> cancel{false};
    std::function<void()> onData; // called on the fetching thread after each block
};

// Whether the address is one we fetch: http or https, in any case.
bool isFetchableAddress(const std::string& address);
// A link of our own scheme: starts with "trn:" in any case.
bool isSchemeURL(const std::string& text);
// A "trn:" address (any case) with "http:" in its place; other texts unchanged.
std::string addressFromSchemeURL(const std::string& url);
// The cache folder of an address.
std::string downloadFolderFor(const std::string& cacheFolder, const std::string& address);
// The file already downloaded for the address, if any.
std::optional<std::string> cachedDownload(const std::string& cacheFolder, const std::string& address);
// A file name as it may be stored: its last path part, no control characters, no leading dots,
// at most 200 bytes; "download" when nothing is left.
std::string sanitizedFileName(const std::string& name);
// Fetches the address into its cache folder (blocking), replacing what was there before.
FetchOutcome fetchIntoCache(const std::string& address, const std::string& cacheFolder,
                            const DownloadLimits& limits, FetchProgress* progress = nullptr);

class TRNDownloader {
  public:
    class Delegate {
      public:
        virtual ~Delegate() = default;
        virtual void didReceiveData() {}
        virtual void downloadDidFinish(const DownloadResult&) {}
        // A download that gave no file: the address and why.
        virtual void downloadDidFail(const std::string& /*address*/, const std::string& /*message*/) {}
    };

    explicit TRNDownloader(std::string cacheFolder, DownloadLimits limits = {});
    ~TRNDownloader(); // cancels what runs and waits for the worker
    TRNDownloader(const TRNDownloader&) = delete;
    TRNDownloader& operator=(const TRNDownloader&) = delete;

    Delegate* delegate() const { return delegate_; }
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    // Called on the worker thread whenever events wait for deliverEvents().
    void setWake(std::function<void()> wake);

    // Starts (or queues behind the running one) a download for the playlist. False with a text in
    // error when the address is not an http or https address.
    bool downloadFile(const std::string& address, const std::string& playlist, std::string* error = nullptr);
    bool isDownloading() const;
    // Requests still waiting behind the running one.
    size_t queuedDownloads() const;
    std::string absoluteURLstring() const;
    double receivedContentLength() const { return double(progress_.received.load()); }
    double expectedContentLength() const { return double(progress_.expected.load()); }
    // Stops the running download and drops the waiting ones.
    void cancel();

    // Cancels everything and ends the worker thread (waits for it); no events are posted after.
    void stop();

    // Hands waiting events to the delegate; main thread.
    void deliverEvents();
    // Waits at most timeout for an event to deliver (tests and shutdown).
    bool waitForEvents(std::chrono::milliseconds timeout);

    // Playback's blocking download: with useCache a cached file is used without any request.
    static FetchOutcome downloadFromHttp(const std::string& address, bool useCache,
                                         const std::string& cacheFolder, const DownloadLimits& limits = {});

  private:
    struct Job {
        std::string address;
        std::string playlist;
    };
    void run();
    void post(std::function<void(Delegate&)> event);

    const std::string cacheFolder_;
    const DownloadLimits limits_;
    Delegate* delegate_ = nullptr;
    std::function<void()> wake_;
    FetchProgress progress_;
    std::atomic<bool> progressPosted_{false};

    mutable std::mutex mutex_;
    std::condition_variable jobsChanged_;
    std::condition_variable eventsChanged_;
    std::deque<Job> jobs_;
    std::deque<std::function<void(Delegate&)>> events_;
    std::string running_; // address of the running download, empty when idle
    bool busy_ = false;
    bool quit_ = false;
    std::thread worker_;
};

} // namespace tarnolux
