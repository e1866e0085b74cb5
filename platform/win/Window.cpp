/*
 * Keeps one registry, guarded by one mutex, of live window handles, a single queue of posted
 * messages for all windows, and the wake-up call. Creating a handle allocates a tag and records it
 * as live. Posting checks liveness, queues the message and then calls the wake-up. Destroying a
 * handle drops its queued messages and frees the tag.
 */
#include "platform/win/Window.h"

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace {

struct WindowRegistry {
    std::mutex Mutex;
    std::set<HWND> Live;
    std::deque<PostedMessage> Queue;
    PostWakeup Wakeup;
};

WindowRegistry& Registry() {
    static WindowRegistry registry;
    return registry;
}

} // namespace

// A handle is the address of a small heap object, so handles never repeat while they live.
struct WindowHandleTag {};

// The Live set takes ownership of the released tag; only DestroyWindowHandle deletes it.
HWND CreateWindowHandle() {
    auto handle = std::make_unique<WindowHandleTag>();
    auto& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    return *registry.Live.insert(handle.release()).first;
}

void DestroyWindowHandle(HWND window) {
    auto& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    // An unknown or already destroyed handle returns here, so a second destroy deletes nothing.
    if (registry.Live.erase(window) == 0) return;
    // Queued messages for the handle are removed first, so none is drained after its tag is freed.
    std::erase_if(registry.Queue, [window](const PostedMessage& m) { return m.Window == window; });
    delete window;
}

bool IsWindow(HWND window) {
    auto& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    return registry.Live.contains(window);
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& registry = Registry();
    PostWakeup wakeup;
    {
        std::lock_guard lock(registry.Mutex);
        if (!registry.Live.contains(window)) return false;
        registry.Queue.push_back({window, message, wParam, lParam});
        // The wake-up is copied under the lock and called after the lock is released, so it can
        // post or take messages without deadlocking on the same mutex.
        wakeup = registry.Wakeup;
    }
    if (wakeup) wakeup();
    return true;
}

std::vector<PostedMessage> TakePostedMessages(HWND window) {
    auto& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    std::vector<PostedMessage> taken;
    // erase_if visits the queue from the front and keeps the order of what remains, so taken is
    // oldest first.
    std::erase_if(registry.Queue, [&](const PostedMessage& m) {
        if (m.Window != window) return false;
        taken.push_back(m);
        return true;
    });
    return taken;
}

size_t DropPostedMessages(HWND window, const std::function<bool(const PostedMessage&)>& drop) {
    auto& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    return std::erase_if(registry.Queue,
                         [&](const PostedMessage& m) { return m.Window == window && drop(m); });
}

PostWakeup SetPostWakeup(PostWakeup wakeup) {
    auto& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    return std::exchange(registry.Wakeup, std::move(wakeup));
}
