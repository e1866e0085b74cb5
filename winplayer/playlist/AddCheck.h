// Whether the files the user names himself (dropped, handed over by a later start, given at the
// start) can give the playlist entries, and what he is told of those that cannot.
#pragma once

#include "winplayer/engine/PlayerEngine.h"

#include <string>
#include <vector>

// Why nothing of the file, folder or playlist file can be added, as a sentence that names it;
// empty when something can.
std::string WhyNotAdded(PlayerEngine& engine, const std::string& path);

// The paths of which something can be added, in their order; a sentence of WhyNotAdded for
// each of the others goes to notAdded.
std::vector<std::string> AddablePaths(PlayerEngine& engine, const std::vector<std::string>& paths,
                                      std::vector<std::string>& notAdded);

// The sentences in one text for one box, a line each; the first MaxNamed are given, the rest
// counted.
constexpr size_t MaxNamed = 20;
std::string NotAddedText(const std::vector<std::string>& sentences);

// That text in the one "Load error" box of the add.
void ShowNotAdded(HWND owner, const std::string& text);
