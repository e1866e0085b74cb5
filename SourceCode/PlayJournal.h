#pragma once

// Counted plays kept between full saves of the settings. Writing the whole settings file for
// every song that ends costs as much as the library is large; instead each counted play is
// appended as one small record to a file beside the settings, which the next start folds into
// the stored playlists before anything reads them. The file goes once a save of the settings
// that holds all its plays has replaced the old settings file.
//
// A record is self-delimiting and checked: a magic word, the payload's length, the payload (file
// name, folder, play count text, date of the play) and a CRC-32 of length and payload. A record
// torn by a kill, or damaged, is passed over; the reader finds the next whole one after it.
//
// Several programs may share one settings folder: each running program appends to a file of its
// own (settings + ".plays", or settings + ".plays-N" while that name is another's) and holds an
// exclusive lock on it while it runs. A start folds in every such file; it takes over (and later
// removes) only those whose program is gone, so that a save never removes plays another running
// program has not saved yet.
//
// Only regular files of the user's are read or written: a folder, pipe, device, symbolic link, a
// file of another user or one far too large for plays at a journal's name is moved aside (name +
// ".set-aside") with one message and never opened through; opening never waits.

#include "PlayerRecords.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mac {
class PropertyList;
}

namespace tarnolux {

struct CountedPlay {
    std::string name;   // tbcol1
    std::string folder; // tbcol3
    std::string count;  // tbcol4, as the record holds it after the play
    TrackRecord::Date date;
    bool operator==(const CountedPlay&) const = default;
};

class PlayJournal {
  public:
    // The journals of the settings file at settingsPath, named after pathFor(settingsPath).
    explicit PlayJournal(const std::string& settingsPath);
    // Waits until every appended record reached the disk.
    ~PlayJournal();
    PlayJournal(const PlayJournal&) = delete;
    PlayJournal& operator=(const PlayJournal&) = delete;

    static std::string pathFor(const std::string& settingsPath) { return settingsPath + ".plays"; }
    // The journals beside the settings file at settingsPath that exist now, of any program.
    static std::vector<std::string> pathsFor(const std::string& settingsPath);
    // The file this program appends to; pathFor(settings) until it has one.
    const std::string& path() const { return own.fd >= 0 ? own.path : base; }

    // One record, one write. The file's contents reach the disk in the background (the window
    // never waits for the disk); a kill of the program cannot lose what was written. False when
    // the record could not be written; lastError() says why.
    bool append(const TrackRecord& played);
    const std::string& lastError() const { return error; }
    // The records of the journal at path in the order they were appended; torn or damaged ones
    // are left out, and so is everything of a path that is not a regular file of the user's.
    static std::vector<CountedPlay> read(const std::string& path);
    // The bytes of one record.
    static std::string encode(const CountedPlay& play);

    // Applies the plays of the journal to the stored playlists of defaults: each record that
    // holds the file gets the highest count and the latest date of the plays and itself. Plays
    // of files no longer in the library are dropped. Returns how many of the tracks played are in
    // the library.
    static size_t foldInto(mac::PropertyList& defaults, const std::vector<CountedPlay>& plays);
    // At start, before anything reads the playlists: the journals left by earlier runs (killed,
    // or their last save failed) and those of programs running now are folded into defaults.
    // Those of runs that are gone are taken over: they go with this program's own once a save
    // holds them.
    size_t foldIntoAtStart(mac::PropertyList& defaults);
    // The settings could not be read: the journals of runs that are gone belong to the damaged
    // file, kept as keptAs, and go beside it (as pathFor(keptAs)) instead of being folded into
    // nothing.
    void setAside(const std::string& keptAs);
    // What was found and done about the journals' files that the user is to be told (a file set
    // aside, one that could not be read), once each; taking them empties the list.
    std::vector<std::string> takeMessages();

    // The library with every play appended so far was put into the defaults in memory.
    void libraryStored() { storedPlays = appendedPlays; }
    // The settings file on disk now holds the defaults in memory: when those hold every play of
    // this program's journals, they are removed.
    void settingsSaved();
    // Whether there is a journal of this program's that a save is still to take in.
    bool pending() const { return own.fd >= 0 || !takenOver.empty(); }

  private:
    struct Held {
        std::string path;
        int fd = -1; // open and locked while this program holds the file
    };
    // Makes a new journal of this program's to append to.
    bool createOwn();
    // A path at a journal's name that is not a regular file of the user's goes aside; why says
    // what it is. The message tells the user.
    void moveAside(const std::string& path, const std::string& why);
    // Hands a descriptor to the thread that makes its file's contents durable and closes it.
    void syncInBackground(int descriptor);

    std::string settings;
    std::string base;            // pathFor(settings)
    Held own;                    // appended to by this program
    std::vector<Held> takenOver; // of runs that are gone, folded at start
    uint64_t appendedPlays = 0;  // appended by this run since its journal was last removed
    uint64_t storedPlays = 0;    // of those, put into the defaults in memory
    std::string error;
    std::vector<std::string> messages;

    std::mutex lock;
    std::condition_variable wake;
    std::vector<int> toSync;
    bool stopping = false;
    std::thread syncer;
};

} // namespace tarnolux
