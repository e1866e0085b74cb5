#pragma once

// A started tarnolux on the offscreen platform, with its defaults and cache in a scratch folder.

#include "PlayerSupport.h"
#include "TarnoluxApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace appsupport {

struct StartedApp {
    // files: named on the command line.
    explicit StartedApp(const testsupport::TempFolder& folder, const std::vector<std::string>& files = {}) {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        playersupport::useDummySound();
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        app = std::make_unique<tarnolux::TarnoluxApp>(options);
        EXPECT_TRUE(app->awakeFromNib());
        app->applicationDidFinishLaunching(files);
    }
    ~StartedApp() { app->applicationWillTerminate(); }
    std::unique_ptr<tarnolux::TarnoluxApp> app;
};

using Names = std::vector<std::string>;

// The file names of the records, in their order.
inline Names fileNames(const std::vector<tarnolux::TrackRecord>& records) {
    Names names;
    for (const auto& r : records) names.push_back(r.tbcol1);
    return names;
}

// Runs the event loop until done() holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A stand-in for timidity in the folder: writes "sound" to the file after "-o"; "slow" in the
// input's name makes it only sleep 20 s, as itself, so that ending it leaves nothing behind.
// Returns its path.
inline std::string writeStubTimidity(const testsupport::TempFolder& folder) {
    const std::string program = folder.file("timidity");
    std::ofstream(program) << "#!/bin/sh\n"
                              "for last; do :; done\n"
                              "case \"$last\" in *slow*) exec sleep 20;; esac\n"
                              "while [ \"$1\" != -o ]; do shift; done\n"
                              "echo sound > \"$2\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

} // namespace appsupport
