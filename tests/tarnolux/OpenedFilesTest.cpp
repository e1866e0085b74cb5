// Files opened by the system: handed from a later start to the running player, which adds them
// to the library and plays the last one.

#include "AppSupport.h"
#include "PlaylistStore.h"
#include "TarnoluxApp.h"
#include "platform/desktop/SingleInstance.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <future>

using testsupport::TempFolder;

TEST(OpenedFiles, FileListsSurviveTheHandOver) {
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{}, std::vector<std::string>{"/a b/Grüße.mod"},
          std::vector<std::string>{"/x/line\nbreak.mod", "/y/z.xm", "/w/list.m3u"}})
        EXPECT_EQ(tarnolux::decodeFileList(tarnolux::encodeFileList(files)), files);
}

TEST(OpenedFiles, ALaterStartHandsItsFilesToTheRunningPlayer) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    tarnolux::TarnoluxApp& app = *started.app;
    tarnolux::storePlaylist(app.defaults, "Mine", {});
    app.player.switchToPlaylistWithName("Mine");

    const std::string runtime = folder.file("runtime");
    std::filesystem::create_directories(runtime);
    SingleInstance first(runtime, ":7", "tarnolux", 1 << 20);
    ASSERT_EQ(first.Start(std::nullopt), SingleInstance::Role::First);
    tarnolux::serveOpenedFiles(app, first);

    const std::string module = testsupport::testdata("modules/mod/ponylips.mod");
    const std::string list = folder.write("list.m3u", {});
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second(runtime, ":7.0", "tarnolux", 1 << 20);
        second.ReachLimit = std::chrono::milliseconds(2000);
        return second.Start(tarnolux::encodeFileList({module, list}));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (later.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();
    ASSERT_EQ(later.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(later.get(), SingleInstance::Role::Second);

    EXPECT_EQ(app.player.getActivePlaylist(), "Main Library");
    ASSERT_EQ(app.player.main_record.size(), 1u);
    EXPECT_EQ(app.player.record[0].tbcol1, "ponylips.mod");
    EXPECT_TRUE(app.player.isactivemodFile());
    EXPECT_EQ(app.transport.currentPlayingObj, "ponylips.mod");
    first.Release();
}
