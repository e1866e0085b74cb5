#pragma once

// The list of icon sets behind the icon-set table: the built-in sets first, then the icon files
// the user dropped, each copied into the dock-icons folder.

#include "TRNDockController.h"

#include <string>
#include <vector>

namespace tarnolux {

class DockIconSets {
  public:
    // The built-in sets missing from the list, appended in their order.
    void addBuiltIns();
    // A built-in set of that name, else the file of the name's last part in the dock-icons
    // folder; false when neither has an image or that set is listed already.
    bool addDockImageWithName(const std::string& name);
    // Copies the first file into the dock-icons folder (a file there of that name stays) and adds
    // it. False for no file, a file that is no icon (its new copy is removed again) or a set
    // already listed.
    bool acceptDockIconDrag(const std::vector<std::string>& paths);
    // Removes a set the user added, deleting its copy in the dock-icons folder; false for a
    // built-in row or a row out of range.
    bool removeSet(int row);

    std::vector<DockIconRecord> recordDockIcons;
};

} // namespace tarnolux
