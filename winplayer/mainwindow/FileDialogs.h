// The player's file dialogs: choosing tunes to load and the WAV file to record into.
#pragma once

#include "winplayer/engine/PlayerEngine.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

// The plug-in host's filter (description and patterns, each ended by a zero) as Qt name
// filters; extensions match in either letter case.
QStringList NameFilters(const std::string& filter);

// Several existing files, in the plug-ins' filter; none when cancelled. filterIndex is the
// filter shown first and becomes the one chosen; LastSearchdir is the starting folder.
std::vector<std::string> ChooseTuneFiles(QWidget* parent, PlayerEngine& engine, int& filterIndex);

// A WAV file to write, starting beside the last one; empty when cancelled.
std::string ChooseRecordFile(QWidget* parent, const std::string& lastRecordFile);
