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
    // The journal of the settings file at settingsPath: settingsPath + ".plays".
    explicit PlayJournal(const std::string& settingsPath);
    // Waits until every appended record reached the disk.
    ~PlayJournal();
    PlayJournal(const PlayJournal&) = delete;
    PlayJournal& operator=(const PlayJournal&) = delete;

    static std::string pathFor(const std::string& settingsPath) { return settingsPath + ".plays"; }
    const std::string& path() const { return file; }

    // One record, one write. The file's contents reach the disk in the background (the window
    // never waits for the disk); a kill of the program cannot lose what was written. False when
    // the file cannot be written.
    bool append(const TrackRecord& played);
    // The records in the order they were appended; torn or damaged ones are left out.
    static std::vector<CountedPlay> read(const std::string& path);
    // The bytes of one record.
    static std::string encode(const CountedPlay& play);

    // Applies the plays of the journal to the stored playlists of defaults: each record that
    // holds the file gets the play's count and date, unless it was played later than that.
    // Plays of files no longer in the library are dropped. Returns how many of the tracks played
    // are in the library.
    static size_t foldInto(mac::PropertyList& defaults, const std::vector<CountedPlay>& plays);
    // At start, before anything reads the playlists: the journal left by an earlier run (killed,
    // or its last save failed) is folded into defaults; it stays until a save holds it.
    size_t foldIntoAtStart(mac::PropertyList& defaults);
    // The settings could not be read: the journal belongs to the damaged file, kept as keptAs, and
    // goes beside it (as pathFor(keptAs)) instead of being folded into nothing.
    void setAside(const std::string& keptAs);

    // The library with every play appended so far was put into the defaults in memory.
    void libraryStored() { storedPlays = appendedPlays; }
    // The settings file on disk now holds the defaults in memory: when those hold every play of
    // the journal, it is removed.
    void settingsSaved();
    // Whether there is a journal that a save is still to take in.
    bool pending() const { return present; }

  private:
    // Hands a descriptor to the thread that makes its file's contents durable and closes it.
    void syncInBackground(int descriptor);

    std::string file;
    bool present = false;       // the file may exist
    uint64_t appendedPlays = 0; // appended by this run since the file was last removed
    uint64_t storedPlays = 0;   // of those, put into the defaults in memory

    std::mutex lock;
    std::condition_variable wake;
    std::vector<int> toSync;
    bool stopping = false;
    std::thread syncer;
};

} // namespace tarnolux
