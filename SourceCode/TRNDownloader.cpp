/*
 * Downloads http and https addresses with libcurl into a cache folder named after a hash of the
 * address. The data goes into a mkstemp partial file, which is renamed to a cleaned file name once
 * the fetch succeeds. TRNDownloader keeps a worker thread that takes queued jobs under mutex_,
 * runs fetchIntoCache with the shared atomic progress_, and posts results as delegate events. The
 * owning thread runs those events through deliverEvents after wake_ fires or waitForEvents
 * returns.
 */
#include "TRNDownloader.h"

#include "FileAddress.h"
#include "Localizable.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarnolux {

namespace {

// cachedDownload skips files with this prefix, so an unfinished fetch is never taken for a cached
// file.
constexpr const char* PartialPrefix = ".part-";

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Only the text is lowered, so prefix must already be lower case.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return lower(text.substr(0, prefix.size())) == prefix;
}

// The last part of a URL's path, without query or fragment, decoded.
std::string lastPathPart(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    return percentDecoded(path.substr(path.rfind('/') + 1));
}

// The file name of a Content-Disposition header line, if it names one.
std::optional<std::string> dispositionName(const std::string& line) {
    if (!startsWithNoCase(line, "content-disposition:")) return std::nullopt;
    const std::string lowered = lower(line);
    // The search runs on a lowered copy of the same length, so its positions index the original
    // line and the name keeps its case. For example, filename="a b.mod" gives "a b.mod", and
    // filename=x.mod; gives "x.mod".
    size_t at = lowered.find("filename=");
    if (at == std::string::npos) return std::nullopt;
    at += 9;
    std::string name;
    if (at < line.size() && line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        name = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    } else {
        name = line.substr(at, line.find_first_of("; \r\n", at) - at);
    }
    if (name.empty()) return std::nullopt;
    return name;
}

// One Transfer per fetch is shared by the three libcurl callbacks through their user pointer.
struct Transfer {
    CURL* curl = nullptr;
    int fd = -1;
    int64_t written = 0;
    int64_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    std::optional<std::string> suggestedName;
    FetchProgress* progress = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The limit is checked before writing, so the partial file never exceeds maxBytes. Returning 0
    // makes libcurl stop with a write error.
    if (t.written + int64_t(bytes) > t.maxBytes) {
        t.tooLarge = true;
        return 0;
    }
    // write may take fewer bytes than asked, so the loop continues until all are written.
    for (size_t done = 0; done < bytes;) {
        const ssize_t n = ::write(t.fd, data + done, bytes - done);
        if (n <= 0) {
            t.writeFailed = true;
            return 0;
        }
        done += size_t(n);
    }
    t.written += int64_t(bytes);
    if (t.progress) {
        curl_off_t length = -1;
        // The length is read from libcurl only while it is still unknown (-1).
        if (t.progress->expected.load() < 0 &&
            curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            t.progress->expected.store(int64_t(length));
        t.progress->received.store(t.written);
        if (t.progress->onData) t.progress->onData();
    }
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    // Headers of every response arrive here, including those that lead to a redirect. Clearing on
    // each status line keeps an earlier response's file name from naming the final file.
    if (startsWithNoCase(line, "http/")) t.suggestedName.reset(); // a new response (after a redirect)
    if (auto name = dispositionName(line)) t.suggestedName = name;
    return size * count;
}

int onProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.progress) return 0;
    if (total > 0) t.progress->expected.store(int64_t(total));
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
    return t.progress->cancel.load() ? 1 : 0;
}

// It is held as a function-local static in fetchIntoCache, so curl_global_init runs once, at the
// first fetch.
struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

std::string answerText(long code) {
    return "The server answered " + std::to_string(code) + ".";
}

} // namespace

bool isFetchableAddress(const std::string& address) {
    return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

bool isSchemeURL(const std::string& text) {
    return startsWithNoCase(text, "trn:");
}

std::string addressFromSchemeURL(const std::string& url) {
    std::string out;
    for (size_t i = 0; i < url.size();) {
        if (startsWithNoCase(url.substr(i, 4), "trn:")) {
            out += "http:";
            i += 4;
        } else {
            out += url[i++];
        }
    }
    return out;
}

std::string downloadFolderFor(const std::string& cacheFolder, const std::string& address) {
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : address) hash = (hash ^ c) * 1099511628211ull;
    char name[17];
    // The 64-bit hash printed as 16 hex digits names the folder, so one address always maps to the
    // same folder.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return cacheFolder + "/downloads/" + name;
}

std::optional<std::string> cachedDownload(const std::string& cacheFolder, const std::string& address) {
    std::error_code error;
    for (fs::directory_iterator it(downloadFolderFor(cacheFolder, address), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A missing folder sets error and ends the loop, giving nothing.
        if (it->is_regular_file(error) && name.rfind(PartialPrefix, 0) != 0) return it->path().string();
    }
    return std::nullopt;
}

// Only the part after the last slash or backslash is kept, control characters are dropped, and
// leading dots and spaces are stripped. For example, "../x/.hidden.mod" gives "hidden.mod".
std::string sanitizedFileName(const std::string& name) {
    std::string last =
        name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    std::string clean;
    for (unsigned char c : last)
        if (c >= 0x20 && c != 0x7f) clean += char(c);
    clean.erase(0, clean.find_first_not_of(". "));
    if (clean.size() > 200) clean.erase(0, clean.size() - 200); // keep the extension
    return clean.empty() ? "download" : clean;
}

FetchOutcome fetchIntoCache(const std::string& address, const std::string& cacheFolder,
                            const DownloadLimits& limits, FetchProgress* progress) {
    static CurlInit init;
    if (!isFetchableAddress(address)) return {std::nullopt, localizedString("unsupportedURLText")};
    const std::string folder = downloadFolderFor(cacheFolder, address);
    std::error_code error;
    fs::create_directories(folder, error);
    std::string partial = folder + "/" + PartialPrefix + "XXXXXX";
    Transfer t;
    // mkstemp replaces the XXXXXX in place, so partial then holds the real name.
    t.fd = ::mkstemp(partial.data());
    if (t.fd < 0) return {std::nullopt, "Could not write into the cache folder " + folder + "."};
    t.maxBytes = limits.maxBytes;
    t.progress = progress;

    CURL* curl = curl_easy_init();
    t.curl = curl;
    char errorText[CURL_ERROR_SIZE] = "";
    const std::string agent = "Tarnolux/" + bundleVersion();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // encoded transfers are decoded
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
    // This lets libcurl refuse a larger announced size up front; onBody catches sizes that were
    // not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // The transfer-info callback is called only with progress turned on, and cancelling depends on
    // that callback.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    // The address after redirects supplies the file name when no Content-Disposition header named
    // one.
    const std::string finalAddress = effective ? effective : address;
    curl_easy_cleanup(curl);
    const bool closed = ::close(t.fd) == 0;

    FetchOutcome outcome;
    // The callback flags are checked before result, because their aborts also appear as libcurl
    // errors, and these messages are more specific. For example, 52428800 bytes shows as "50 MB".
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        outcome.error = "The file is larger than " + std::to_string(limits.maxBytes >> 20) + " MB.";
    else if (t.writeFailed || !closed)
        outcome.error = "Could not write into the cache folder " + folder + ".";
    else if (result == CURLE_ABORTED_BY_CALLBACK)
        outcome.error = "The download was cancelled.";
    else if (result != CURLE_OK)
        outcome.error = *errorText ? errorText : curl_easy_strerror(result);
    else if (code < 200 || code >= 300)
        outcome.error = answerText(code);
    if (!outcome.error.empty()) {
        fs::remove(partial, error);
        return outcome;
    }
    const std::string name =
        sanitizedFileName(t.suggestedName ? *t.suggestedName : lastPathPart(finalAddress));
    // Only the newest file of an address stays in its folder.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path() != fs::path(partial)) fs::remove(it->path(), error);
    const std::string target = folder + "/" + name;
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        fs::remove(partial, error);
        return {std::nullopt, "Could not write into the cache folder " + folder + "."};
    }
    ::chmod(target.c_str(), 0644);
    outcome.path = target;
    return outcome;
}

TRNDownloader::TRNDownloader(std::string cacheFolder, DownloadLimits limits)
    : cacheFolder_(std::move(cacheFolder)), limits_(limits) {
    // onData runs on the worker thread inside onBody. progressPosted_ keeps at most one progress
    // event pending, and progress is posted only once the length is known.
    progress_.onData = [this] {
        // One progress report waits at a time; the delegate reads the counters when it comes.
        if (progress_.expected.load() > 0 && !progressPosted_.exchange(true))
            post([this](Delegate& d) {
                progressPosted_.store(false);
                d.didReceiveData();
            });
    };
    // The thread starts last, after progress_ is set up that it uses.
    worker_ = std::thread([this] { run(); });
}

TRNDownloader::~TRNDownloader() {
    stop();
}

void TRNDownloader::stop() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        jobs_.clear();
    }
    // The running fetch aborts at its next progress callback. run then sees quit_ and returns
    // without posting.
    progress_.cancel.store(true);
    jobsChanged_.notify_all();
    if (worker_.joinable())
        worker_.join(); // bounded: libcurl asks the progress callback at least once a second
}

// wake is called on the posting thread, usually the worker, and should only prompt the owner to
// deliver events.
void TRNDownloader::setWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

bool TRNDownloader::downloadFile(const std::string& address, const std::string& playlist,
                                 std::string* error) {
    if (!isFetchableAddress(address)) {
        if (error) *error = localizedString("unsupportedURLText");
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({address, playlist});
    }
    // Jobs run one at a time in the order they were queued.
    jobsChanged_.notify_all();
    return true;
}

bool TRNDownloader::isDownloading() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

size_t TRNDownloader::queuedDownloads() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::string TRNDownloader::absoluteURLstring() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void TRNDownloader::cancel() {
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        // The cancel flag is set only while a fetch runs; run resets it when it takes the next
        // job.
        if (!busy_) return;
    }
    progress_.cancel.store(true);
}

void TRNDownloader::post(std::function<void(Delegate&)> event) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        // wake_ is copied under the lock and called outside it, so a wake that calls back into the
        // downloader does not find mutex_ held.
        wake = wake_;
    }
    eventsChanged_.notify_all();
    if (wake) wake();
}

void TRNDownloader::deliverEvents() {
    for (;;) {
        std::function<void(Delegate&)> event;
        {
            std::lock_guard lock(mutex_);
            if (events_.empty()) return;
            event = std::move(events_.front());
            events_.pop_front();
        }
        // The event runs without the lock, so the delegate may queue or cancel downloads. Events
        // that arrive while there is no delegate are dropped.
        if (delegate_) event(*delegate_);
    }
}

bool TRNDownloader::waitForEvents(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // True when events are waiting; false when the timeout passes first.
    return eventsChanged_.wait_for(lock, timeout, [this] { return !events_.empty(); });
}

void TRNDownloader::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            while (!quit_ && jobs_.empty()) jobsChanged_.wait_for(lock, std::chrono::seconds(1));
            if (quit_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            running_ = job.address;
            // The counters are reset under the lock before each fetch, so the previous job's
            // counts and cancel never carry over.
            progress_.received.store(0);
            progress_.expected.store(-1);
            progress_.cancel.store(false);
        }
        FetchOutcome outcome = fetchIntoCache(job.address, cacheFolder_, limits_, &progress_);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            running_.clear();
            // After stop, no result is posted.
            if (quit_) return;
        }
        if (outcome.path)
            post([result = DownloadResult{job.playlist, *outcome.path}](Delegate& d) {
                d.downloadDidFinish(result);
            });
        else
            post([address = job.address, message = outcome.error](Delegate& d) {
                d.downloadDidFail(address, message);
            });
    }
}

// Runs on the caller's thread without progress reports; a cached file is returned without touching
// the network.
FetchOutcome TRNDownloader::downloadFromHttp(const std::string& address, bool useCache,
                                             const std::string& cacheFolder, const DownloadLimits& limits) {
    if (useCache)
        if (auto cached = cachedDownload(cacheFolder, address)) return {cached, {}};
    return fetchIntoCache(address, cacheFolder, limits);
}

} // namespace tarnolux
