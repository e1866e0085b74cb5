// The player's reader of its playback process's answers: frames cut from the bytes as they come,
// in pieces of any size, each read as a numbered answer with its running state, a value and a
// load's module description, as a playback process that went wrong might send them.
#include "PlaybackChannel.h"

#include <algorithm>
#include <cstdint>
#include <string>

using namespace tarnolux::playback;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the size of the pieces the bytes come in.
    const size_t piece = size_t(data[0]) + 1;
    FrameInbox inbox;
    std::string payload;
    for (size_t at = 1; at < size; at += piece) {
        inbox.add(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
        for (;;) {
            const FrameInbox::Next next = inbox.next(payload);
            if (next == FrameInbox::Next::Malformed) return 0;
            if (next == FrameInbox::Next::Incomplete) break;
            Reader in(payload);
            in.integer(); // the sequence number
            if (!readRunningState(in)) continue;
            plausibleCount(in.integer());
            in.text();
            readModFileInfo(in);
        }
    }
    return 0;
}
