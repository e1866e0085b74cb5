// What the hosts tell the user about a plug-in's results.
//
// PluginFileTooLarge covers, per plug-in, every way a file can fail to be a tune of its format:
// too large for the plug-in's memory, but also empty, too short, without its tag, damaged or not
// recognised. Read plainly as "too large" that misleads, so the hosts say what it means for the
// plug-in that gave it (told by its name), and where the file's size is beyond the plug-in's
// limit they say that instead. Where the plug-in's own check of the file can tell the one reason
// that applies (SNDH: empty, damaged packed data, unpacks too large, too short, an entry outside
// the tune), that reason is told.
#pragma once

#include "plugins/common/PluginInterface.h"

#include <cstdint>
#include <string>

// The entry point that gave the result: the two take files of different sizes in some plug-ins.
enum class TuneCall { GetTuneInfo, InitTune };

// PluginFileTooLarge from the plug-in for the file at path, in words, lower case:
// "not a TFMX song file: no tag, damaged or too short", or
// "too large for a TSD tune file: 786432 bytes, at most 786431".
std::string PluginFileTooLargeText(const PluginInfo& plugin, TuneCall call, const std::string& path);
