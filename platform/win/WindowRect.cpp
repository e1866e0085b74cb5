/*
 * Holds one process-wide window measure behind a mutex. GetWindowRect copies the measure under the
 * lock and calls the copy outside it.
 */
#include "platform/win/WindowRect.h"

#include <mutex>
#include <utility>

namespace {

std::mutex ProviderMutex;

WindowRectProvider& Provider() {
    static WindowRectProvider provider;
    return provider;
}

} // namespace

WindowRectProvider SetWindowRectProvider(WindowRectProvider provider) {
    std::lock_guard lock(ProviderMutex);
    return std::exchange(Provider(), std::move(provider));
}

bool GetWindowRect(HWND window, RECT* rect) {
    if (rect == nullptr) return false;
    WindowRectProvider provider;
    {
        std::lock_guard lock(ProviderMutex);
        provider = Provider();
    }
    if (!provider) return false;
    // The provider works on a copy, so when it fails *rect stays unchanged.
    RECT measured = *rect;
    if (!provider(window, measured)) return false;
    *rect = measured;
    return true;
}
