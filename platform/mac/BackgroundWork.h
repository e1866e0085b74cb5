#pragma once

// Work that may take seconds of the processor beside a playing song (finding a song's length,
// converting a track) runs on a thread of its own at a lower priority, so that the sound output's
// thread is never kept waiting for the processor by it.

#include <sys/resource.h>
#include <unistd.h>

namespace mac {

// Lowers the calling thread's priority for good (a thread of its own: the others keep theirs).
inline void becomeBackgroundWork() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

} // namespace mac
