// Files dropped onto the player's windows from another program (a file manager).
#pragma once

#include "winplayer/engine/PlayerEngine.h"

#include <QDropEvent>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

// The local files and folders a drag brings, in its order.
QStringList DraggedFiles(const QMimeData* data);
// The same paths as the file system names them.
std::vector<std::string> FileSystemPaths(const QStringList& paths);

// Whether something of the files or folders can be added to the playlist.
bool AnyAddable(PlayerEngine& engine, const std::vector<std::string>& paths);

// Lets a drag (entry or move) of local files in, as a copy: the player only reads the files, so
// the program they come from never removes them.
void AcceptFileDrag(QDropEvent* event);

// Answers the drop, then takes its files: the program they come from waits for the answer, and
// taking them may show a box that waits for the user (what could not be added). The drop counts
// as taken, as a copy, when something of it can be added. take runs from the event loop right
// after the answer, unless context is gone by then.
void AnswerFileDrop(QDropEvent* event, bool canAdd, QObject* context, std::function<void()> take);
