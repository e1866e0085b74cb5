#include "winplayer/mainwindow/QtMessageBox.h"

#include "platform/win/AnsiText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// What the box's frame, margins and button row take beside its text, at the most.
constexpr int BoxReserve = 200;
// The text's width when it scrolls, and the narrowest a box wraps its text at.
constexpr int ScrolledWidth = 560, NarrowestWrap = 500;

QScreen* BoxScreen(QWidget* parent) {
    if (parent != nullptr && parent->screen() != nullptr) return parent->screen();
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

// The height of the text wrapped at that width, breaking inside a word that is wider (a path):
// no less than a message box needs for it, which wraps at this width or wider.
int TextHeight(const QString& text, const QFont& font, int width) {
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setTextWidth(width);
    return int(std::ceil(document.documentLayout()->documentSize().height()));
}

// A text too tall for the screen goes into a scrolled area in the box's text place, so that the
// box and its buttons stay on the screen.
void FitToScreen(QMessageBox& box, const QString& text, QWidget* parent) {
    const QScreen* screen = BoxScreen(parent);
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const int room = area.height() - BoxReserve;
    if (TextHeight(text, box.font(), NarrowestWrap) <= room) return;
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (label == nullptr || grid == nullptr) return;
    const int index = grid->indexOf(label);
    if (index < 0) return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    label->hide();
    grid->removeWidget(label);

    auto* scrolled = new QLabel(text);
    scrolled->setObjectName("tiv_msgbox_scrolled_text");
    scrolled->setWordWrap(true);
    scrolled->setTextFormat(Qt::PlainText);
    scrolled->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scrolled->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName("tiv_msgbox_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setWidget(scrolled);
    const int width = std::min(ScrolledWidth, area.width() * 3 / 4);
    const int textWidth = width - scroll->verticalScrollBar()->sizeHint().width();
    const int needed = scrolled->heightForWidth(textWidth);
    scroll->setFixedSize(width, std::max(std::min(needed, room), 4 * box.fontMetrics().height()));
    grid->addWidget(scroll, row, column, rows, columns);
}

} // namespace

int ShowQtMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    const bool yesNo = (type & 0x0F) == MB_YESNO, okCancel = (type & 0x0F) == MB_OKCANCEL;
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != qApp->thread()) {
        std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
        return yesNo ? IDYES : IDOK;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    const QMessageBox::StandardButtons buttons = yesNo      ? QMessageBox::Yes | QMessageBox::No
                                                 : okCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                            : QMessageBox::Ok;
    QMessageBox box(icon, QString::fromStdString(AnsiToUtf8(caption)),
                    QString::fromStdString(AnsiToUtf8(text)), buttons, QApplication::activeWindow());
    if (type & MB_SETFOREGROUND) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    FitToScreen(box, box.text(), QApplication::activeWindow());
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void InstallQtMessageBoxes() {
    SetMessageBoxHandler(ShowQtMessageBox);
}
