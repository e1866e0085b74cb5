#pragma once

// A started tarnolux on the offscreen platform, with its defaults and cache in a scratch folder.

#include "PlayerSupport.h"
#include "TarnoluxApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace appsupport {

struct StartedApp {
    explicit StartedApp(const testsupport::TempFolder& folder) {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        playersupport::useDummySound();
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        app = std::make_unique<tarnolux::TarnoluxApp>(options);
        EXPECT_TRUE(app->awakeFromNib());
        app->applicationDidFinishLaunching();
    }
    ~StartedApp() { app->applicationWillTerminate(); }
    std::unique_ptr<tarnolux::TarnoluxApp> app;
};

} // namespace appsupport
