#pragma once

// The module player's TFMX replay: the player's TFMX replay routine on an emulated machine of
// its own, placed as the TFMX plug-in places it, rendered by the Paula mixer at 44100 Hz.

#include "KVTFMX.h"

#include <span>

namespace mac {

// A replay running the given routine image (the built-in one is what makeTfmxReplay gives).
std::unique_ptr<TfmxReplay> makeTfmxMachineReplay(std::span<const uint8_t> routine);

} // namespace mac
