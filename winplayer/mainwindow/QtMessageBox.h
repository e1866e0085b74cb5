// Message boxes shown as Qt dialogs: texts arrive in the records' 8-bit code and are shown as
// UTF-8; the box is modal to the active window. A text too tall for the screen scrolls inside
// the box, which keeps within the screen with its buttons.
#pragma once

#include "platform/win/MessageBox.h"

// Shows one box and returns the id of the button that closed it. Called off the interface
// thread it shows nothing (the text goes to standard error) and returns the first button.
int ShowQtMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// Routes every MessageBox call of the process to ShowQtMessageBox.
void InstallQtMessageBoxes();
