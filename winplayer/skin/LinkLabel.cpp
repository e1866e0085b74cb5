/*
 * Shows a label that acts as a web link and opens its target through the desktop's URL handler.
 * Restyle derives the font and colour from three states: Over (pointer on it), Visited and the
 * underline mode. Hover starts on the first mouse move and is ended by a 100 ms timer that checks
 * the last known pointer position. A left click opens the target; GotoUrl returns a code where
 * anything above 32 is success, and a failure beeps and shows HyperlinkErrorMessage's text in a
 * warning box.
 */
#include "winplayer/skin/LinkLabel.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QUrl>

namespace {

// GotoUrl returns these values so that its result can be tested against 32 like the codes in
// HyperlinkErrorMessage.
constexpr int OpenedOk = 33;      // any result above 32 is a success
constexpr int FileNotFound = 2;   // nothing to open
constexpr int NoAssociation = 31; // the desktop has no handler for the target

} // namespace

// Example: 31 gives the prefix and "There is no application associated..."; a code with no case,
// such as 99, gives "Unknown Error (99) occurred.".
std::string HyperlinkErrorMessage(int code) {
    std::string text;
    switch (code) {
    case 0:
        text = "The operating system is out\nof memory or resources.";
        break;
    case 2:
        text = "The specified file was not found.";
        break;
    case 3:
        text = "The specified path was not found.";
        break;
    case 5:
        text = "The operating system denied\naccess to the specified file.";
        break;
    case 8:
        text = "There was not enough memory to complete the operation.";
        break;
    case 11:
        text = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        break;
    case 26:
        text = "A sharing violation occurred. ";
        break;
    case 27:
        text = "The filename association is\nincomplete or invalid.";
        break;
    case 28:
        text = "The DDE transaction could not\nbe completed because the request timed out.";
        break;
    case 29:
        text = "The DDE transaction failed.";
        break;
    case 30:
        text = "The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
               "processed.";
        break;
    case 31:
        text = "There is no application associated\nwith the given filename extension.";
        break;
    case 32:
        text = "The specified dynamic-link library was not found.";
        break;
    default:
        text = "Unknown Error (" + std::to_string(code) + ") occurred.";
        break;
    }
    return "Unable to open hyperlink:\n\n" + text;
}

LinkLabel::LinkLabel(const QString& text, const QString& target, QWidget* parent)
    : QLabel(text, parent), Target(target) {
    // Example: text "Home" with an empty target opens "Home"; an empty text with target "x" shows
    // "x".
    if (Target.isEmpty()) Target = text;
    if (QLabel::text().isEmpty()) setText(Target);
    NormalFont = font();
    UnderlinedFont = NormalFont;
    UnderlinedFont.setUnderline(true);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // The background is filled with the button colour, not the window colour.
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    // Not placed yet: the owner moves the fitted label to its place.
    if (AdjustToFit) resize(FittedSize());
    setToolTip(Target);
    Restyle();
}

QColor LinkLabel::TextColour() const {
    // Hover colour wins over visited, visited over the plain link colour.
    return Over ? HoverColour : Visited ? VisitedColour : LinkColour;
}

void LinkLabel::Restyle() {
    // In hover mode the underline appears only while Over is set.
    bool underline = UnderlineMode == UnderlineAlways || (UnderlineMode == UnderlineHover && Over);
    setFont(underline ? UnderlinedFont : NormalFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, TextColour());
    setPalette(colours);
    update();
}

void LinkLabel::SetUrl(const QString& target) {
    Target = target;
    PositionWindow();
    setToolTip(Target);
}

void LinkLabel::SetVisited(bool visited) {
    Visited = visited;
    Restyle();
}

void LinkLabel::SetUnderline(int mode) {
    if (mode == UnderlineMode) return;
    UnderlineMode = mode;
    Restyle();
}

QSize LinkLabel::FittedSize() const {
    // The size is always measured with the underlined font, whatever font is shown.
    QSize textSize = QFontMetrics(UnderlinedFont).size(Qt::TextSingleLine, text());
    QMargins border = contentsMargins();
    return {textSize.width() + border.left() + border.right() + 2 * frameWidth(),
            textSize.height() + border.top() + border.bottom() + 2 * frameWidth()};
}

void LinkLabel::PositionWindow() {
    if (!AdjustToFit) return;
    QSize fitted = FittedSize();
    int width = fitted.width(), height = fitted.height();
    QRect now = geometry();
    int left = now.left(), top = now.top();
    // Example: a label at left 100, width 80, fitted to width 60: centred, left becomes 100 - (60
    // - 80) / 2 = 110; right-aligned, the right edge 179 stays and left becomes 120. Otherwise the
    // left edge stays.
    if (alignment() & Qt::AlignHCenter)
        left -= (width - now.width()) / 2;
    else if (alignment() & Qt::AlignRight)
        left = now.right() + 1 - width;
    // Without vertical centring the top edge stays.
    if (alignment() & Qt::AlignVCenter) top -= (height - now.height()) / 2;
    setGeometry(left, top, width, height);
}

int LinkLabel::GotoUrl(const QString& target) {
    QUrl url = QUrl::fromUserInput(target);
    // An empty, all-blank or unparsable target returns FileNotFound without asking the desktop.
    if (target.trimmed().isEmpty() || !url.isValid()) return FileNotFound;
    // The desktop's own handler opens it; no command line is ever built from the target.
    return QDesktopServices::openUrl(url) ? OpenedOk : NoAssociation;
}

void LinkLabel::ReportError(int code) {
    // The warning box has no owner window and takes the application name as its title.
    QApplication::beep();
    MessageBox(nullptr, HyperlinkErrorMessage(code),
               Utf8ToAnsi(QApplication::applicationName().toStdString()), MB_ICONWARNING);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    // Kept for the timer, which has no pointer position of its own.
    LastPointer = event->position().toPoint();
    if (!Over) {
        Over = true;
        Restyle();
        // Started once on entry; it fires every 100 ms until the pointer is found outside.
        HoverTimer.start(HoverTimerMs, this);
    }
    QLabel::mouseMoveEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    // (-1, -1) lies outside the label, so the next timer tick ends the hover state.
    LastPointer = QPoint(-1, -1);
    QLabel::leaveEvent(event);
}

void LinkLabel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != HoverTimer.timerId()) return QLabel::timerEvent(event);
    // The hover state therefore ends up to 100 ms after the pointer leaves.
    if (!rect().contains(LastPointer)) {
        Over = false;
        HoverTimer.stop();
        Restyle();
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label, or by another button, opens nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QLabel::mouseReleaseEvent(event);
    Over = false;
    int result = GotoUrl(Target);
    // A failed open marks the link as not visited, even if it was visited before.
    Visited = result > 32;
    Restyle();
    // The error is reported only after the label has been restyled.
    if (!Visited) ReportError(result);
}
