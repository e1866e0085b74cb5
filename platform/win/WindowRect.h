// Window rectangles in screen pixels.
//
// Dialogs place themselves relative to the player's main window, which they know only by its
// handle. The application tells this layer how to measure its windows; tests install their own
// measure.
#pragma once

#include "platform/win/Window.h"

#include <cstdint>
#include <functional>

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;  // exclusive
    int32_t bottom; // exclusive
};

using WindowRectProvider = std::function<bool(HWND window, RECT& rect)>;

// Installs the measure of the application's windows; returns the previous one.
WindowRectProvider SetWindowRectProvider(WindowRectProvider provider);

// The window's frame rectangle in screen coordinates; false (rect unchanged) when the window is
// unknown or nothing measures windows.
bool GetWindowRect(HWND window, RECT* rect);
