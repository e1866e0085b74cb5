// The dialog library of the plug-ins in the fuzz builds (DialogStandIn.cpp): no widgets, but the
// dialogs' effect on a plug-in as a user would have it, with the settings the fuzz target took
// from its input.
#pragma once

#include "plugins/common/PluginDialogs.h"

#include <cstdint>

class PaulaMixer;

struct StandInDialogs {
    // What the SNDH configuration dialog sets when it is closed with OK.
    uint16_t FilterOn = 1;
    uint16_t InterpolationOn = 1;
    float Cutoff = 0.6f;
    float Resonance = 0.72f;
    // The mixer of the Amiga plug-ins' develop window, once PluginInit has opened it (the host
    // announced the plug-in's develop magic); its filter controls set the mixer's filter.
    PaulaMixer* DevelopMixer = nullptr;
};

// The one record of the library.
TIV_DIALOG_EXPORT StandInDialogs* TivStandInDialogs();
