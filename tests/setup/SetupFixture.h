// A setup dialog over an engine on the real SNDH plug-in, with its associations in a scratch
// desktop; controls are found by their ids.
#pragma once

#include "EngineTestSupport.h"

#include "winplayer/setup/SetupDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

struct SetupFixture {
    explicit SetupFixture(const std::string& ini) : setup(ini) {
        setup.Plugin(OSTREL_PLUGIN, "ostrel.tiv");
        setup.Start();
    }
    PlayerEngine& Engine() { return *setup.Engine; }
    AssociationPlaces Places() const {
        return {(setup.Folder / "tiv").string(), (setup.Folder / "data").string(),
                (setup.Folder / "config").string()};
    }
    std::unique_ptr<SetupDialog> Open(int page = 0) {
        return std::make_unique<SetupDialog>(Engine(), Places(), page);
    }
    template <class Control>
    static Control* Find(SetupDialog& dialog, int id) {
        auto* control = dialog.findChild<Control*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    EngineSetup setup;
};
