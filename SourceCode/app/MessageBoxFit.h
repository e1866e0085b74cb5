#pragma once

// Message boxes that stay on the screen whatever they say: a text too tall or too wide for a part
// of the screen scrolls there, so that neither the box nor its buttons leave the screen.

class QMessageBox;
class QObject;
class QString;
class QWidget;

namespace tarnolux {

enum class BoxText { Main, Informative };

// Sets that text of the box. Wrapped, its lines break at a readable width; else long lines scroll
// sideways (lists of paths). Call again when the text changes, also while the box is shown.
void setFittingText(QMessageBox& box, BoxText which, const QString& text, bool wrap);

// Every message box of the application that opens with a text too large for part of the screen
// shows it scrolling there, and stays on the screen; while the owner lives.
void keepMessageBoxesOnScreen(QObject& owner);

// Keeps the window within the free area of its screen, now and whenever it grows.
void keepOnScreen(QWidget& window);

} // namespace tarnolux
