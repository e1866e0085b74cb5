#pragma once

// The application's user defaults: one dictionary of keys, kept as an XML property list in the
// user's configuration folder. Values are read and written through the dictionary's typed
// accessors; synchronize() stores them. A save never leaves a half-written file behind: it is
// written beside the old one and renamed over it.

#include "PropertyList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace mac {

// $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or not absolute.
std::string configFolder();

class UserDefaults : public PropertyList {
  public:
    // The defaults stored in file path, read at once. A missing file gives empty defaults; so does
    // a damaged one, which is copied aside at once (path + ".damaged", numbered when that name
    // is taken) so that the first save cannot lose it.
    explicit UserDefaults(std::string path);
    // Where the program's own defaults live: configFolder() + "/tarnolux/tarnolux.plist".
    static std::string standardPath();

    const std::string& path() const { return file; }
    // The file could not be read: where its copy was kept (empty when it could not be copied).
    bool wasDamaged() const { return foundDamaged; }
    const std::string& damagedCopy() const { return keptCopy; }
    // Writes every key; false (and the old file untouched) when the file cannot be written. When
    // nothing changed since the file was read or written, there is nothing to write.
    bool synchronize();
    // While held, synchronize() writes nothing (and answers true): a sequence of saves that ends
    // with one synchronize() after the hold writes the file once instead of at every step.
    void holdWrites(bool hold) { held = hold; }

    // Called when synchronize() has left the file holding every key as it is in memory (written,
    // or unchanged since it was read or written); not while writes are held.
    std::function<void()> afterSave;
    // Called after the new contents are on disk and before they replace the old file (tests
    // interrupt the save here).
    std::function<void()> beforeReplace;

  private:
    std::string file;
    bool damaged = false;
    bool held = false;
    bool foundDamaged = false;
    uint64_t savedRevision = ~uint64_t(0); // revision() the file holds; none yet
    std::string keptCopy;
};

} // namespace mac
