// The update check against a server on 127.0.0.1, and the links handed to the desktop.

#include "HttpTestServer.h"
#include "TestSupport.h"
#include "UpdateCheck.h"
#include "Workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tarnolux;
using testsupport::TempFolder;

namespace {

// Builds a property list whose one key "Tarnolux" holds version as a string, the shape the check
// is expected to read; the nokey and plain-text answers below each break this shape.
std::string versionFile(const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>Tarnolux</key><string>" +
           version + "</string></dict></plist>\n";
}

// A port nothing listens on: one a server had a moment ago.
std::string deadAddress() {
    HttpTestServer server;
    // The URL is taken while the server is still alive; the server is destroyed when the function
    // returns, which leaves the port free.
    return server.url("/modplayer/version.xml");
}

} // namespace

TEST(UpdateCheck, ComparesTheServersVersionNumerically) {
    HttpTestServer server;
    struct Case {
        const char* remote;
        const char* current;
        UpdateCheckResult::Outcome outcome;
    };
    // "0.4.10" beats "0.4.9" because parts compare as numbers; "0.9" against "0.10" is UpToDate
    // because 9 < 10, where a text comparison would answer Newer.
    const Case cases[] = {
        {"0.4.10", "0.4.9", UpdateCheckResult::Newer},   {"0.5", "0.4.9", UpdateCheckResult::Newer},
        {"0.4.9", "0.4.9", UpdateCheckResult::UpToDate}, {"0.4.8", "0.4.9", UpdateCheckResult::UpToDate},
        {"0.9", "0.10", UpdateCheckResult::UpToDate},
    };
    for (const Case& c : cases) {
        // The answer for the same path is replaced before each check, so one server covers every
        // case.
        server.answer("/modplayer/version.xml", {200, versionFile(c.remote), true, {}});
        const auto result = checkForUpdate(server.url("/modplayer/version.xml"), c.current);
        EXPECT_EQ(result.outcome, c.outcome) << c.remote << " against " << c.current;
        // remoteVersion keeps the server's string even when the outcome is UpToDate.
        EXPECT_EQ(result.remoteVersion, c.remote);
    }
    // The check requested exactly the path in the address.
    EXPECT_EQ(server.paths().back(), "/modplayer/version.xml");
}

TEST(UpdateCheck, SaysWhyNoVersionWasRead) {
    HttpTestServer server;
    server.answer(
        "/nokey.xml",
        {200, "<plist version=\"1.0\"><dict><key>Other</key><string>9</string></dict></plist>", true, {}});
    server.answer("/text.xml", {200, "9.9.9", true, {}});
    server.answer("/gone.xml", {404, versionFile("9.9"), true, {}});
    // The 404 answer carries a valid version file, so the status alone must cause the refusal; the
    // dead port and the ftp scheme must fail without any usable answer. Each case needs an error
    // text.
    for (const std::string& address :
         {server.url("/nokey.xml"), server.url("/text.xml"), server.url("/gone.xml"), deadAddress(),
          std::string("ftp://127.0.0.1/version.xml")}) {
        const auto result = checkForUpdate(address, "1.0");
        EXPECT_EQ(result.outcome, UpdateCheckResult::Unreadable) << address;
        EXPECT_FALSE(result.error.empty()) << address;
    }
    // Counts requests so far, so the blank addresses below can be shown to contact nothing.
    const int before = server.requests();
    // An empty or whitespace-only address gives NoAddress rather than Unreadable, and the
    // unchanged count shows that no request was made.
    for (const char* none : {"", "   "})
        EXPECT_EQ(checkForUpdate(none, "1.0").outcome, UpdateCheckResult::NoAddress);
    EXPECT_EQ(server.requests(), before);
}

TEST(UpdateCheck, MessageTakesTheVersionAtEveryPlaceholder) {
    // Every "%s" is replaced, not only the first.
    EXPECT_EQ(fillVersionMessage("Get %s now: %s is out", "0.4.10"), "Get 0.4.10 now: 0.4.10 is out");
    // "%%" stays as two percent signs, so the message is not run through printf-style formatting.
    EXPECT_EQ(fillVersionMessage("100%% sure", "1"), "100%% sure");
    // A version that itself contains "%s" is inserted once and not expanded again.
    EXPECT_EQ(fillVersionMessage("%s", "%s"), "%s");
}

TEST(Links, OnlyWellFormedWebAndMailAddressesAreOpened) {
    // Accepted: http and https with a host, in any letter case, and mailto with one address and an
    // optional query.
    const char* good[] = {"http://example.org/", "https://example.org/modplayer/",
                          "HTTPS://Example.org/a?b=c", "mailto:support@example.org",
                          "mailto:support@example.org?subject=Tarnolux_1.0"};
    // Refused: no scheme, other schemes, an empty host, a space or newline inside, a leading dash
    // that a command-line handler could read as an option, and mailto with no address, no "@", two
    // "@" or a "//" form.
    const char* bad[] = {"",
                         "example.org",
                         "file:///etc/passwd",
                         "javascript:alert(1)",
                         "http://",
                         "https:///path",
                         "http://exa mple.org/",
                         "http://example.org/\nX",
                         "-http://example.org",
                         "--help",
                         "mailto:",
                         "mailto:nobody",
                         "mailto:a@b@c",
                         "mailto://host/x@y",
                         "ftp://example.org/"};
    for (const char* link : good) EXPECT_TRUE(mac::isWellFormedLink(link)) << link;
    for (const char* link : bad) EXPECT_FALSE(mac::isWellFormedLink(link)) << link;
    // The subject is percent-encoded, space as %20 and "&" as %26, so it cannot start another
    // query field; underscore and dot stay.
    EXPECT_EQ(mac::mailtoLink("support@example.org", "Tarnolux_1.0 beta&x"),
              "mailto:support@example.org?subject=Tarnolux_1.0%20beta%26x");
    // A link built by mailtoLink must itself pass isWellFormedLink.
    EXPECT_TRUE(mac::isWellFormedLink(mac::mailtoLink("support@example.org", "Tarnolux_1.0 beta&x")));
}

TEST(Links, TheDesktopsHandlerGetsTheLinkAsOneArgument) {
    TempFolder folder;
    const std::string log = folder.file("opened");
    const std::string stub = folder.file("xdg-open");
    // The stub takes the place of xdg-open: it appends its argument count and first argument,
    // joined by "|", to the log, so a link split into several words would show a count above 1.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log << "'\n";
    // owner_all makes the stub executable; otherwise it could not be run through PATH.
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    // Puts the temporary folder first in PATH so the stub is found before any real xdg-open; PATH
    // is restored right after the two calls.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.file("") + ":" + oldPath).c_str(), 1);
    // A malformed link is refused; had it reached the handler, it would be the log's first line
    // instead of the https one.
    EXPECT_FALSE(mac::openURL("javascript:alert(1)"));
    EXPECT_TRUE(mac::openURL("https://example.org/modplayer/"));
    ::setenv("PATH", oldPath.c_str(), 1);
    std::string line;
    // openURL may return before the handler has written, so the log is polled every 20 ms, up to
    // 100 times or about two seconds, until a first line appears.
    for (int i = 0; i < 100 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(log);
        std::getline(in, line);
    }
    // "1|" means the handler got exactly one argument: the whole link.
    EXPECT_EQ(line, "1|https://example.org/modplayer/");
}
