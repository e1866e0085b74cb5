// Modal message boxes.
//
// Code calls MessageBox as it would on Windows; the application routes the call to a real
// dialog, and tests install a sink that records the call. The call returns once the box is
// closed, with the id of the button that closed it.
#pragma once

#include "platform/win/Window.h"

#include <functional>
#include <string>

// Button sets and icons (values as on Windows).
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_SETFOREGROUND = 0x00010000; // bring the box to the foreground

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Texts are 8-bit Windows-1252, as the callers hold them.
using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

// Installs the handler that shows (or records) every message box; returns the previous one.
// Without a handler a box is written to standard error and answered with its first button.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
