// Window handles and posted window messages.
//
// The player and its plug-ins talk to the main window by posting numbered messages to a handle,
// as they would on Windows. Here a handle is an opaque token that the application registers for
// each of its windows, and a post is queued thread-safely; the application drains the queue on
// its own thread (it installs a wake-up call to learn that something is waiting).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct WindowHandleTag;
using HWND = WindowHandleTag*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

// Message numbers keep their Windows values.
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_USER = 0x0400;

// Activation states carried in WM_ACTIVATE's wParam.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

struct PostedMessage {
    HWND Window;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};

// A new, distinct handle that PostMessage accepts until it is destroyed.
HWND CreateWindowHandle();
void DestroyWindowHandle(HWND window);
bool IsWindow(HWND window);

// Queues the message for the window and returns true; returns false (and queues nothing) when
// the handle is not a live window. Safe to call from any thread.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Removes and returns the queued messages of one window, oldest first.
std::vector<PostedMessage> TakePostedMessages(HWND window);

// Removes the queued messages of one window for which drop returns true; returns how many.
size_t DropPostedMessages(HWND window, const std::function<bool(const PostedMessage&)>& drop);

// Called after every successful post, on the posting thread, so that the application can
// schedule the draining on its own thread. Returns the previous call.
using PostWakeup = std::function<void()>;
PostWakeup SetPostWakeup(PostWakeup wakeup);
