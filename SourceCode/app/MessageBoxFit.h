#pragma once

// Message boxes that stay on the screen whatever they say: a text too tall or too wide for a part
// of the screen scrolls there, so that neither the box nor its buttons leave the screen.

class QMessageBox;
class QString;
class QWidget;

namespace tarnolux {

enum class BoxText { Main, Informative };

// Sets that text of the box. Wrapped, its lines break at a readable width; else long lines scroll
// sideways (lists of paths). Call again when the text changes, also while the box is shown.
void setFittingText(QMessageBox& box, BoxText which, const QString& text, bool wrap);

// Keeps the window within the free area of its screen, now and whenever it grows.
void keepOnScreen(QWidget& window);

} // namespace tarnolux
