// Downloads against a server on 127.0.0.1: lengths, error answers, redirects, archives, the
// cache and hostile names.

#include "HttpTestServer.h"
#include "KVArchivHelper.h"
#include "StoreSupport.h"
#include "TRNDownloader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace tarnolux;
using testsupport::readAll;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

std::string fileText(const std::string& path) {
    // Reads the whole file into a string for byte-for-byte comparison with downloaded files.
    const auto bytes = readAll(path);
    return {bytes.begin(), bytes.end()};
}

const std::string& moduleBytes() {
    // The function-local static reads the module once, on first use, and every test then shares
    // it.
    static const std::string bytes = fileText(testdata("modules/mod/fairli.mod"));
    return bytes;
}

// A delegate that records every callback. Progress is recorded as the ratio of received to
// expected content length, and only when downloader is set, so a download whose full content has
// arrived reports 1.0.
struct Recorder : TRNDownloader::Delegate {
    std::vector<DownloadResult> finished;
    std::vector<std::pair<std::string, std::string>> failed;
    std::vector<double> progress;
    TRNDownloader* downloader = nullptr;
    void didReceiveData() override {
        if (downloader)
            progress.push_back(downloader->receivedContentLength() / downloader->expectedContentLength());
    }
    void downloadDidFinish(const DownloadResult& r) override { finished.push_back(r); }
    void downloadDidFail(const std::string& a, const std::string& m) override { failed.push_back({a, m}); }
    size_t outcomes() const { return finished.size() + failed.size(); }
};

// Delivers events until n downloads have ended (at most 20 s).
void waitForOutcomes(TRNDownloader& d, Recorder& r, size_t n) {
    // Each round waits up to 100 ms and then delivers the pending events, so delegate callbacks
    // run on this thread inside deliverEvents. The ASSERT at the end returns only from this
    // helper, not from the calling test.
    for (int i = 0; i < 200 && r.outcomes() < n; ++i) {
        d.waitForEvents(std::chrono::milliseconds(100));
        d.deliverEvents();
    }
    ASSERT_EQ(r.outcomes(), n);
}

} // namespace

// Directory parts are dropped, a leading dot is removed, a backslash splits like a slash, and the
// newline is dropped ("a\b\nc.mod" becomes "bc.mod"). A name left empty, or "..", becomes
// "download".
TEST(DownloadNames, SanitizedAndKeyed) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"song.mod", "song.mod"}, {"../../evil.mod", "evil.mod"}, {"..", "download"},
                 {"", "download"},         {".hidden", "hidden"},          {"a\\b\nc.mod", "bc.mod"},
                 {"/etc/passwd", "passwd"}};
    for (const auto& c : cases) EXPECT_EQ(sanitizedFileName(c.in), c.out) << c.in;
    // A 304-character name is cut to 200 characters and keeps its extension: 196 x's, then ".mod".
    EXPECT_EQ(sanitizedFileName(std::string(300, 'x') + ".mod").size(), 200u);
    EXPECT_EQ(sanitizedFileName(std::string(300, 'x') + ".mod").substr(196), ".mod");

    // The same file name from two hosts gets two folders, both under <cache>/downloads/.
    EXPECT_NE(downloadFolderFor("/c", "http://a/x.mod"), downloadFolderFor("/c", "http://b/x.mod"));
    EXPECT_EQ(downloadFolderFor("/c", "http://a/x.mod").rfind("/c/downloads/", 0), 0u);

    // The trn scheme maps to http whatever its case. isFetchableAddress takes HTTPS in any case
    // and refuses ftp, file, the raw trn scheme, javascript and the empty string.
    EXPECT_EQ(addressFromSchemeURL("trn://host/a.mod"), "http://host/a.mod");
    EXPECT_EQ(addressFromSchemeURL("TRN://host/a.mod"), "http://host/a.mod");
    EXPECT_TRUE(isFetchableAddress("HTTPS://x/y"));
    for (const char* refused : {"ftp://x/y.mod", "file:///etc/passwd", "trn://x/y", "javascript:1", ""})
        EXPECT_FALSE(isFetchableAddress(refused)) << refused;
}

TEST(Download, WithAndWithoutLengthProgressOnlyWithLength) {
    HttpTestServer server;
    // Both answers carry the same body; the third field chooses whether the server sends a content
    // length.
    server.answer("/len/fairli.mod", {200, moduleBytes(), true, {}});
    server.answer("/nolen/fairli.mod", {200, moduleBytes(), false, {}});
    TempFolder cache;
    TRNDownloader downloader(cache.path().string());
    Recorder r;
    r.downloader = &downloader;
    downloader.setDelegate(&r);

    ASSERT_TRUE(downloader.downloadFile(server.url("/len/fairli.mod"), "Mine"));
    waitForOutcomes(downloader, r, 1);
    ASSERT_EQ(r.finished.size(), 1u);
    // The playlist name given to downloadFile comes back unchanged in the result.
    EXPECT_EQ(r.finished[0].Playlist, "Mine");
    EXPECT_EQ(fs::path(r.finished[0].Path).filename(), "fairli.mod");
    EXPECT_EQ(fileText(r.finished[0].Path), moduleBytes());
    ASSERT_FALSE(r.progress.empty());
    EXPECT_DOUBLE_EQ(r.progress.back(), 1.0);
    // Every report must lie in (0, 1], and the last one must be exactly 1.
    for (double p : r.progress) EXPECT_TRUE(p > 0 && p <= 1.0) << p;

    r.progress.clear();
    ASSERT_TRUE(downloader.downloadFile(server.url("/nolen/fairli.mod"), "Mine"));
    waitForOutcomes(downloader, r, 2);
    ASSERT_EQ(r.finished.size(), 2u);
    EXPECT_TRUE(r.progress.empty()); // no length, no progress reports
    EXPECT_EQ(fileText(r.finished[1].Path), moduleBytes());
    // Same name from two addresses: two files.
    EXPECT_NE(r.finished[0].Path, r.finished[1].Path);
    // The first file is still intact after the second download, so the second download did not
    // overwrite it.
    EXPECT_EQ(fileText(r.finished[0].Path), moduleBytes());
}

// With maxBytes at 1000, both 4096-byte bodies must fail, whether or not their length is announced
// in advance.
TEST(Download, ErrorAnswersAndRefusalsSaveNothing) {
    HttpTestServer server;
    server.answer("/big.mod", {200, std::string(4096, 'x'), true, {}});
    server.answer("/bignolen.mod", {200, std::string(4096, 'x'), false, {}});
    TempFolder cache;
    DownloadLimits limits;
    limits.maxBytes = 1000;
    TRNDownloader downloader(cache.path().string(), limits);
    Recorder r;
    r.downloader = &downloader;
    downloader.setDelegate(&r);

    std::string error;
    // Unsupported schemes fail at once, with error text and without any request.
    EXPECT_FALSE(downloader.downloadFile("ftp://127.0.0.1/x.mod", "Downloads", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(downloader.downloadFile("file:///etc/passwd", "Downloads"));

    for (const char* path : {"/missing.mod", "/big.mod", "/bignolen.mod"})
        ASSERT_TRUE(downloader.downloadFile(server.url(path), "Downloads"));
    waitForOutcomes(downloader, r, 3); // queued behind each other, none dropped
    EXPECT_TRUE(r.finished.empty());
    ASSERT_EQ(r.failed.size(), 3u);
    EXPECT_NE(r.failed[0].second.find("404"), std::string::npos) << r.failed[0].second;
    EXPECT_NE(r.failed[1].second.find("larger"), std::string::npos) << r.failed[1].second;
    EXPECT_NE(r.failed[2].second.find("larger"), std::string::npos) << r.failed[2].second;
    // Exactly three requests: the two refused schemes never reached the server.
    EXPECT_EQ(server.requests(), 3);
    // Directories may remain, but no regular file may, so a refused or failed body leaves no
    // partial file.
    for (const auto& entry : fs::recursive_directory_iterator(cache.path()))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST(Download, RedirectNamesTheFileWrittenAndHostileNamesStayInside) {
    HttpTestServer server;
    // The redirect target's percent-encoded path names the file that is written, decoded to "real
    // name.mod".
    server.answer("/get?id=7", {302, "", true, {"Location: /files/real%20name.mod"}});
    server.answer("/files/real%20name.mod", {200, moduleBytes(), true, {}});
    server.answer("/a/..%2F..%2F..%2Fevil.mod", {200, "evil", true, {}});
    server.answer("/disp",
                  {200, "given", true, {"Content-Disposition: attachment; filename=\"../../x/.bad.mod\""}});
    server.answer("/toftp", {302, "", true, {"Location: ftp://127.0.0.1/x.mod"}});
    TempFolder cache;
    const std::string folder = cache.path().string();

    const FetchOutcome redirected = fetchIntoCache(server.url("/get?id=7"), folder, {});
    ASSERT_TRUE(redirected.path) << redirected.error;
    EXPECT_EQ(fs::path(*redirected.path).filename(), "real name.mod");
    EXPECT_EQ(fileText(*redirected.path), moduleBytes());

    // An encoded path traversal and a Content-Disposition name with parent folders and a leading
    // dot must both land in the address's own download folder, under the reduced names evil.mod
    // and bad.mod.
    for (const char* path : {"/a/..%2F..%2F..%2Fevil.mod", "/disp"}) {
        const FetchOutcome hostile = fetchIntoCache(server.url(path), folder, {});
        ASSERT_TRUE(hostile.path) << hostile.error;
        EXPECT_EQ(fs::path(*hostile.path).parent_path(),
                  fs::path(downloadFolderFor(folder, server.url(path))));
    }
    EXPECT_EQ(fs::path(*cachedDownload(folder, server.url("/a/..%2F..%2F..%2Fevil.mod"))).filename(),
              "evil.mod");
    EXPECT_EQ(fs::path(*cachedDownload(folder, server.url("/disp"))).filename(), "bad.mod");

    // A redirect to ftp fails, and nothing is cached under the original address.
    const FetchOutcome toFtp = fetchIntoCache(server.url("/toftp"), folder, {});
    EXPECT_FALSE(toFtp.path);
    EXPECT_FALSE(cachedDownload(folder, server.url("/toftp")));
}

TEST(Download, CacheHitMakesNoRequest) {
    HttpTestServer server;
    server.answer("/fairli.mod", {200, moduleBytes(), true, {}});
    TempFolder cache;
    const std::string folder = cache.path().string();
    const std::string address = server.url("/fairli.mod");

    // With the cache flag true, the second call returns the same path without a request. With
    // false it fetches again into the same path. A missing address gives no path even with the
    // cache on.
    const FetchOutcome first = TRNDownloader::downloadFromHttp(address, true, folder);
    ASSERT_TRUE(first.path) << first.error;
    EXPECT_EQ(server.requests(), 1);
    const FetchOutcome second = TRNDownloader::downloadFromHttp(address, true, folder);
    EXPECT_EQ(second.path, first.path);
    EXPECT_EQ(server.requests(), 1);
    // Without the cache the address is fetched again and replaces the old file.
    const FetchOutcome third = TRNDownloader::downloadFromHttp(address, false, folder);
    EXPECT_EQ(third.path, first.path);
    EXPECT_EQ(server.requests(), 2);
    EXPECT_FALSE(TRNDownloader::downloadFromHttp(server.url("/gone.mod"), true, folder).path);
}

TEST(Download, ZipHoldingAModuleJoinsThePlaylistAndPlays) {
    HttpTestServer server;
    server.answer("/pack/ponylips.64.zip", {200, fileText(testdata("archives/ponylips.64.zip")), true, {}});
    TempFolder cache;
    TRNDownloader downloader(cache.path().string());
    Recorder r;
    downloader.setDelegate(&r);
    // The playlist name is empty; after unpacking, the module joins "Downloads".
    ASSERT_TRUE(downloader.downloadFile(server.url("/pack/ponylips.64.zip"), ""));
    waitForOutcomes(downloader, r, 1);
    ASSERT_EQ(r.finished.size(), 1u);

    storesupport::Library library;
    modplayer& player = library.player;
    player.checkunzip = player.checkusemusic = true;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1); // where the archive unpacks
    std::vector<std::string> unpackedFrom;
    // The hooks replace unpacking and playback so the test sees each call. An archive that fails
    // to unpack yields an empty list.
    player.unpackArchive = [&](const std::string& path) {
        unpackedFrom.push_back(path);
        return KVArchivHelper::entpacke(path).value_or(std::vector<std::string>{});
    };
    int played = 0;
    player.startPlayback = [&] { ++played; };
    // 0 means the download was taken. The archive is unpacked once, from the downloaded path, and
    // the single row holds the module's name in tbcol1 and its folder in tbcol3.
    EXPECT_EQ(player.downloadDidFinish(r.finished[0]), 0);
    EXPECT_EQ(unpackedFrom, std::vector<std::string>{r.finished[0].Path});
    EXPECT_EQ(player.getActivePlaylist(), "Downloads");
    ASSERT_EQ(player.record.size(), 1u);
    EXPECT_EQ(player.record[0].tbcol1, "ponylips.mod");
    EXPECT_EQ(fileText(player.record[0].tbcol3 + "/ponylips.mod"),
              fileText(testdata("modules/mod/ponylips.mod")));
    EXPECT_EQ(library.ui.selectedRow(), 0);
    EXPECT_EQ(played, 1);

    // No result, an empty path and a missing file each return -1 without playing. Only the missing
    // file raises an alert.
    EXPECT_EQ(player.downloadDidFinish(std::nullopt), -1);
    EXPECT_EQ(player.downloadDidFinish(DownloadResult{"Downloads", ""}), -1);
    EXPECT_EQ(player.downloadDidFinish(DownloadResult{"Downloads", cache.file("gone.mod")}), -1);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(library.ui.alerts.size(), 1u); // the file that is gone
}
