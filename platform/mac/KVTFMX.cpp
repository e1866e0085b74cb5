/*
 * Plays TFMX songs through the sound output with a TfmxReplay, and finds their lengths in the
 * background. The playing replay is shared between the caller's thread and the output's thread,
 * where render fills each buffer under the lock, so the lock is let go before the output opens or
 * closes. Each LengthFinder runs findLengths on a thread of its own with a replay of its own: it
 * fills its map under the lock and calls the notes after letting the lock go. A finder's thread
 * must be joined before its file changes or the player goes away, and that join is done without
 * the lock, because the thread takes it.
 */
#include "KVTFMX.h"

#include "BackgroundWork.h"
#include "WaveFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace mac {

// A player exists only when a replay can be made; otherwise the caller gets nothing and initError
// gives the reason.
std::unique_ptr<KVTFMX> KVTFMX::init() {
    auto replay = makeTfmxReplay();
    if (!replay) return nullptr;
    return std::unique_ptr<KVTFMX>(new KVTFMX(std::move(replay)));
}

// Builds a replay only to learn whether one can be made, then drops it; an empty text means the
// player works.
std::string KVTFMX::initError() {
    return makeTfmxReplay() ? "" : "no TFMX replay is built in";
}

KVTFMX::KVTFMX(std::unique_ptr<TfmxReplay> r) : replay(std::move(r)) {}

namespace {

// The window's thread plays TFMX: it waits this long for the sound output, then the song waits
// for it (an output that does not open in time says so through outputLost()).
constexpr std::chrono::milliseconds kOpenWait{250};

} // namespace

// Both finder threads run findLengths on this object, so they are joined before any member goes;
// then the output is closed so render stops being called.
KVTFMX::~KVTFMX() {
    stopFinding(songLengths);
    stopFinding(informationLengths);
    output.close();
}

// Stopping play and joining the loaded file's finder happen before the lock is taken: the finder's
// thread takes the lock between songs, so joining under it would wait forever. The old lengths and
// file are cleared so lengthsOf no longer answers for the previous file.
bool KVTFMX::loadFileAtPath(const std::string& file) {
    stop();
    stopFinding(songLengths);
    std::lock_guard guard(lock);
    songLengths.lengths.clear();
    songLengths.file.clear();
    loaded = replay->load(file, lastError);
    // On failure the replay's reason stays in lastError and loaded is false, so play refuses and
    // getTrackInformation gives empty information.
    if (!loaded) return false;
    path = file;
    song = 1;
    replay->startSong(song);
    sounded = false;
    startFinding(songLengths, file, replay->songCount());
    return true;
}

void KVTFMX::setLengthNote(std::function<void()> note) {
    std::lock_guard guard(lock);
    lengthNote = std::move(note);
}

void KVTFMX::setInformationNote(std::function<void(const std::string&)> note) {
    std::lock_guard guard(lock);
    informationNote = std::move(note);
}

// Called only once the finder's thread has been joined or never ran, because that thread reads
// file without the lock.
void KVTFMX::startFinding(LengthFinder& finder, const std::string& file, int songs) {
    finder.file = file;
    finder.stop = false;
    finder.thread = std::thread(&KVTFMX::findLengths, this, std::ref(finder), songs);
}

// Needs no lock: the flag is read through the measure callback, and the join waits for findLengths
// to return.
void KVTFMX::stopFinding(LengthFinder& finder) {
    finder.stop = true;
    if (finder.thread.joinable()) finder.thread.join(); // within a second of rendering
}

// Rendering a long song through takes seconds: the song plays meanwhile, on a core of its own,
// and what shows its length follows once it is found.
void KVTFMX::findLengths(LengthFinder& finder, int songs) {
    becomeBackgroundWork();
    // The measurer is a replay of its own, so measuring leaves the playing replay's position
    // alone; a file that no longer loads ends the thread with no lengths.
    const std::unique_ptr<TfmxReplay> measurer = makeTfmxReplay();
    std::string error;
    if (!measurer || !measurer->load(finder.file, error)) return;
    const auto stopped = [&finder] { return finder.stop.load(); };
    // Only the loaded file's finder follows the playing song and calls the length note; both
    // finders call the information note.
    const bool playing = &finder == &songLengths;
    for (;;) {
        int next = 0;
        {
            // The song that plays first, then the others in order.
            std::lock_guard guard(lock);
            // The playing song is read again each round, so a switch to an unmeasured song gets it
            // measured next. With 3 songs and song 2 playing the order is 2, 1, 3; once every song
            // has a length, next stays 0 and the thread ends.
            if (playing && !finder.lengths.count(song)) next = song;
            for (int candidate = 1; candidate <= songs && next == 0; ++candidate)
                if (!finder.lengths.count(candidate)) next = candidate;
        }
        if (next == 0) return;
        // Runs without the lock for the seconds it may take; nothing back means stop was set, and
        // the thread ends.
        const std::optional<TfmxReplay::Length> length = measurer->measure(next, stopped);
        if (!length) return;
        // The notes are copied under the lock and called after it is let go, so a note may call
        // getters that take the lock.
        std::function<void()> note;
        std::function<void(const std::string&)> shown;
        {
            std::lock_guard guard(lock);
            finder.lengths[next] = *length;
            if (playing) note = lengthNote;
            shown = informationNote;
        }
        if (note) note();
        if (shown) shown(finder.file);
    }
}

// The caller holds the lock; only the loaded file's lengths are searched.
std::optional<TfmxReplay::Length> KVTFMX::knownLength(int number) const {
    const auto known = songLengths.lengths.find(number);
    if (known == songLengths.lengths.end()) return std::nullopt;
    return known->second;
}

// The loaded file's finder is asked first, so when both finders hold the same file, its lengths
// are the ones given. A file that neither finder has gives null, which callers take as no lengths
// known.
const std::map<int, TfmxReplay::Length>* KVTFMX::lengthsOf(const std::string& file) const {
    if (loaded && file == songLengths.file) return &songLengths.lengths;
    if (file == informationLengths.file) return &informationLengths.lengths;
    return nullptr;
}

namespace {

// A song as the information gives it: its length once known, 0 until then.
KVTFMX::Song songWith(int number, const std::map<int, TfmxReplay::Length>* known) {
    // Length holds the positions count: a song measured at 12 positions gives Start 0, End 11,
    // Length 12, and one not measured yet gives 0, 0, 0.
    int positions = 0;
    if (known != nullptr)
        if (const auto length = known->find(number); length != known->end())
            positions = length->second.positions;
    return {0, std::max(0, positions - 1), positions, number};
}

} // namespace

// Songs are numbered from 1; TrackLength is the text of song 1's Length, or 0 when the file has no
// songs.
KVTFMX::TrackInformation KVTFMX::informationOf(const TfmxReplay& songs, const std::string& file) const {
    TrackInformation info;
    info.Trackname = songs.name();
    info.SongsCount = songs.songCount();
    const auto* known = lengthsOf(file);
    for (int i = 1; i <= info.SongsCount; ++i) info.Songs[i] = songWith(i, known);
    info.TrackLength = std::to_string(info.Songs.empty() ? 0 : info.Songs.begin()->second.Length);
    info.FilePath = file;
    return info;
}

// Lists only the songs already measured, so the map grows as the finders go on.
std::map<int, KVTFMX::Song> KVTFMX::knownSongsAtPath(const std::string& file) const {
    std::lock_guard guard(lock);
    std::map<int, Song> songs;
    if (const auto* known = lengthsOf(file))
        for (const auto& length : *known) songs[length.first] = songWith(length.first, known);
    return songs;
}

// The file is read with a replay of its own, leaving the loaded one alone; a file that does not
// load gives empty information with an empty FilePath.
KVTFMX::TrackInformation KVTFMX::readInformationAtPath(const std::string& file) const {
    auto reader = makeTfmxReplay();
    std::string error;
    if (!reader || !reader->load(file, error)) return {};
    std::lock_guard guard(lock);
    return informationOf(*reader, file);
}

KVTFMX::TrackInformation KVTFMX::loadInformationAtPath(const std::string& file) {
    TrackInformation info = readInformationAtPath(file);
    // An unreadable file starts no finder.
    if (info.FilePath.empty()) return info;
    {
        // Found, or being found.
        std::lock_guard guard(lock);
        if (lengthsOf(file) != nullptr) return info;
    }
    // The previous information finder is joined without the lock, because its thread takes it;
    // only then may its file and lengths be replaced.
    stopFinding(informationLengths);
    std::lock_guard guard(lock);
    informationLengths.lengths.clear();
    startFinding(informationLengths, file, info.SongsCount);
    return info;
}

KVTFMX::TrackInformation KVTFMX::getTrackInformation() const {
    std::lock_guard guard(lock);
    if (!loaded) return {};
    return informationOf(*replay, path);
}

// A call while already playing succeeds and changes nothing. The output options go to the replay
// each time play starts, so setStereo and the like take effect from the next play.
bool KVTFMX::play() {
    {
        std::lock_guard guard(lock);
        if (!loaded) {
            lastError = "no module loaded";
            return false;
        }
        if (playing) return true;
        replay->setOutput(stereo, sixteenBit, loop);
        playing = true;
        paused = false;
        ended = false;
    }
    // The lock is let go before the output starts, because render takes it on the output's thread
    // while start may wait up to kOpenWait.
    std::string failure;
    if (!output.start(
            {44100, 2, false}, [this](void* buffer, uint32_t bytes) { render(buffer, bytes); }, failure,
            kOpenWait)) {
        // playing is reset so that a later play tries again.
        std::lock_guard guard(lock);
        lastError = failure;
        playing = false;
        return false;
    }
    return true;
}

// Runs on the output's thread. The buffer is cleared first, so a pause, an ended song or a short
// last block gives silence; a frame is 4 bytes, two channels of 16 bits.
void KVTFMX::render(void* buffer, uint32_t bytes) {
    std::lock_guard guard(lock);
    std::memset(buffer, 0, bytes);
    if (!playing || paused || ended) return;
    auto* samples = static_cast<int16_t*>(buffer);
    const size_t frames = bytes / 4;
    const size_t got = replay->render(samples, frames);
    // Silence is judged before the volume is applied, so a song played at volume 0 still counts as
    // sounded.
    if (!sounded)
        sounded = std::any_of(samples, samples + got * 2, [](int16_t sample) { return sample != 0; });
    // volume is 0 to 100, so a sample of 1000 at volume 50 becomes 500; the product is computed in
    // int and does not overflow.
    for (size_t i = 0; i < got * 2; ++i) samples[i] = static_cast<int16_t>(samples[i] * volume / 100);
    // A short block means the song has ended: ended keeps later buffers silent and makes isPlaying
    // false.
    if (got < frames) ended = true;
}

void KVTFMX::togglePause() {
    std::lock_guard guard(lock);
    if (playing) paused = !paused;
}

// The output is closed outside the lock, because render takes it. The song starts again so the
// next play begins at its start, and sounded is cleared with it.
bool KVTFMX::stop() {
    output.close();
    std::lock_guard guard(lock);
    playing = paused = false;
    if (loaded) replay->startSong(song);
    sounded = false;
    return true;
}

// A song that ended by itself no longer counts as playing, although playing stays set until stop.
bool KVTFMX::isPlaying() const {
    std::lock_guard guard(lock);
    return playing && !ended;
}

bool KVTFMX::isPaused() const {
    std::lock_guard guard(lock);
    return playing && paused;
}

void KVTFMX::setVolume(int value) {
    std::lock_guard guard(lock);
    volume = std::clamp(value, 0, 100);
}

int KVTFMX::getCurrentSong() const {
    std::lock_guard guard(lock);
    return song;
}

int KVTFMX::getSongLength() const {
    std::lock_guard guard(lock);
    return loaded ? knownLength(song).value_or(TfmxReplay::Length{}).positions : 0;
}

int KVTFMX::getCurrentPositionInSong() const {
    std::lock_guard guard(lock);
    return loaded ? replay->position() : 0;
}

int64_t KVTFMX::getElapsedTime() const {
    std::lock_guard guard(lock);
    // Frames at 44100 per second become 1/1024 s: 44100 frames give 1024.
    return loaded ? int64_t(replay->elapsedFrames() * 1024 / 44100) : 0;
}

int KVTFMX::getSongSeconds() const {
    std::lock_guard guard(lock);
    const std::optional<TfmxReplay::Length> length = loaded ? knownLength(song) : std::nullopt;
    return length && length->ends ? length->positions : 0;
}

bool KVTFMX::hasSounded() const {
    std::lock_guard guard(lock);
    return sounded;
}

// Numbers out of range, and calls with nothing loaded, are ignored. The new song starts in the
// playing replay at once, and playing or paused stays as it was.
void KVTFMX::switchToTFMXSong(int next) {
    std::lock_guard guard(lock);
    if (!loaded || next < 1 || next > replay->songCount()) return;
    song = next;
    ended = sounded = false;
    replay->startSong(song);
}

// Renders with a replay of its own, so the playing song is untouched. error starts with the reason
// for a missing replay, and load's reason replaces it when loading fails.
int KVTFMX::writeTrack(const std::string& modulePath, const std::string& wavPath, int subSong) {
    auto writer = makeTfmxReplay();
    std::string error = "no TFMX replay is built in";
    if (!writer || !writer->load(modulePath, error)) {
        std::lock_guard guard(lock);
        lastError = error;
        return 0;
    }
    // Stereo 16-bit without looping, to match the file's two channels.
    writer->setOutput(true, true, false);
    writer->startSong(subSong);
    // An unfinished file is removed by the writer; a finished one only here.
    const auto fail = [&](const char* reason) {
        std::lock_guard guard(lock);
        lastError = reason;
        return 0;
    };
    WaveFile wave;
    if (!wave.create(wavPath, 44100, 2)) return fail("can't create the file");
    std::vector<int16_t> block(2 * 4096);
    // got starts at a full block, so the loop runs at least once; it ends after the first block
    // shorter than 4096 frames, which is still written and may be empty.
    for (size_t got = 4096; got == 4096;) {
        got = writer->render(block.data(), 4096);
        if (!wave.write(block.data(), got * 2)) return fail("can't write the file");
    }
    // One second is 176400 bytes, 44100 frames of 4 bytes: 352800 bytes give 2, and 100000 bytes
    // give 1 by the max below.
    const uint64_t bytes = wave.dataBytes();
    if (!wave.finish()) return fail("can't write the file");
    // A song that gave no frames leaves a finished but empty file, which is removed here.
    if (bytes == 0) {
        std::remove(wavPath.c_str());
        return fail("the song ends before it sounds");
    }
    // At least one: a song shorter than a second is written too.
    return std::max(1, static_cast<int>(bytes / 176400));
}

std::string KVTFMX::getLastError() const {
    std::lock_guard guard(lock);
    return lastError;
}

std::string KVTFMX::getLibraryVersion() const {
    return replay->version();
}

std::string KVTFMX::getDriverVersion() const {
    return "SDL audio";
}

} // namespace mac
