/*
 * Routes message boxes through one replaceable handler held under a mutex, and writes them to
 * standard error when no handler is set.
 */
#include "platform/win/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex HandlerMutex;

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

// The low four bits hold the button set. MB_YESNO answers IDYES; every other set, MB_OKCANCEL
// included, answers IDOK.
int FirstButton(UINT type) {
    switch (type & 0x0F) {
    case MB_YESNO:
        return IDYES;
    default:
        return IDOK;
    }
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(HandlerMutex);
    return std::exchange(Handler(), std::move(handler));
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(HandlerMutex);
        handler = Handler();
    }
    // The handler is called without the mutex held: it may block until the user answers.
    if (handler) return handler(owner, text, caption, type);
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    return FirstButton(type);
}
