// Downloads in the running program: a "trn:" link lands in "Downloads" and plays; a web record
// plays from the cache without asking the server again.

#include "AppSupport.h"
#include "Downloads.h"
#include "HttpTestServer.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

using namespace tarnolux;

namespace {

// The bytes of a test module, used as the server's response body.
std::string moduleBytes() {
    const auto bytes = testsupport::readAll(testsupport::testdata("modules/mod/fairli.mod"));
    return {bytes.begin(), bytes.end()};
}

// Runs the event loop until the condition holds (at most 10 s).
template <typename Condition>
bool pumpUntil(Condition condition) {
    // Up to 500 rounds of 20 ms, about 10 s. The condition is checked once more after the loop, so
    // the result reflects the state after the last round.
    for (int i = 0; i < 500 && !condition(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace

TEST(AppDownload, SchemeLinkJoinsDownloadsAndPlays) {
    HttpTestServer server;
    server.answer("/m/fairli.mod", {200, moduleBytes(), true, {}});
    testsupport::TempFolder folder;
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;

    const std::string link = "TRN" + server.url("/m/fairli.mod").substr(4); // "TRN://127.0.0.1:port/..."
    app.openFiles({link});
    ASSERT_TRUE(pumpUntil([&] { return app.player.isactivemodFile(); }));
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/m/fairli.mod"});
    EXPECT_EQ(app.player.getActivePlaylist(), "Downloads");
    ASSERT_EQ(app.player.record.size(), 1u);
    EXPECT_EQ(app.player.record[0].tbcol1, "fairli.mod");
    EXPECT_EQ(app.transport.currentPlayingObj, "fairli.mod");
    // The stored path begins with the downloads folder under the test's cache folder.
    EXPECT_EQ(app.player.record[0].tbcol3.rfind(folder.file("cache/Tarnolux/downloads/"), 0), 0u);
}

TEST(AppDownload, WebRecordPlaysFromTheCacheWithoutARequest) {
    HttpTestServer server;
    server.answer("/w/fairli.mod", {200, moduleBytes(), false, {}});
    testsupport::TempFolder folder;
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;

    ASSERT_EQ(app.player.addeintragtotable(server.url("/w/fairli.mod"), -1, ""), 0);
    // The cache is turned on before the first play, so the replay below is served from it and the
    // request count stays at 1.
    app.transport.useCache = true;
    app.selectRow(0);
    app.transport.play();
    EXPECT_TRUE(app.player.isactivemodFile());
    EXPECT_EQ(app.transport.currentPlayingObj, "fairli.mod");
    EXPECT_EQ(server.requests(), 1);
    app.transport.stop();
    app.selectRow(0);
    app.transport.play();
    EXPECT_TRUE(app.player.isactivemodFile());
    EXPECT_EQ(server.requests(), 1);

    // A failing address says so and plays nothing.
    app.transport.stop();
    // The second record is index 1; the server has no answer for this path, so playing it fails.
    ASSERT_EQ(app.player.addeintragtotable(server.url("/w/gone.mod"), -1, ""), 1);
    app.selectRow(1);
    app.transport.play();
    EXPECT_FALSE(app.player.isactivemodFile());
    EXPECT_EQ(app.transport.view.statusLine, "Error by downloading " + server.url("/w/gone.mod"));
}
