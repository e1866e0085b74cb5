#include "MessageBoxFit.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tarnolux {

namespace {

// Wrapped lines are no wider than this.
constexpr int kReadableWidth = 600;
// Set on a box whose texts were fitted.
constexpr const char* kFitted = "fittedText";

QRect freeArea(const QWidget& widget) {
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}

// The box's own label for that text (the informative one exists once it was set).
QLabel* labelOf(QMessageBox& box, BoxText which) {
    return box.findChild<QLabel*>(which == BoxText::Main ? "qt_msgbox_label" : "qt_msgbox_informativelabel");
}

void setBoxText(QMessageBox& box, BoxText which, const QString& text) {
    if (which == BoxText::Main)
        box.setText(text);
    else
        box.setInformativeText(text);
}

// The label moves into a scroll area in its place in the box's grid.
QScrollArea* scrollAreaFor(QMessageBox& box, QLabel& label, BoxText which) {
    if (auto* area =
            qobject_cast<QScrollArea*>(label.parentWidget() ? label.parentWidget()->parentWidget() : nullptr))
        return area;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int index = grid ? grid->indexOf(&label) : -1;
    if (index < 0) return nullptr;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    delete grid->takeAt(index);
    auto* area = new QScrollArea(&box);
    area->setObjectName(which == BoxText::Main ? "messageText" : "fileList");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(&label);
    grid->addWidget(area, row, column, rows, columns);
    return area;
}

} // namespace

void setFittingText(QMessageBox& box, BoxText which, const QString& text, bool wrap) {
    QLabel* label = labelOf(box, which);
    if (!label) {
        setBoxText(box, which, text);
        label = labelOf(box, which);
        if (!label) return;
    }
    label->setTextFormat(box.textFormat());
    label->setText(text);
    // The text's size: on one line, or wrapped at the readable width.
    const QRect screen = freeArea(box);
    const QSize room(screen.width() * 3 / 4, screen.height() / 2);
    label->setWordWrap(false);
    QSize needed = label->sizeHint();
    if (wrap) {
        label->setWordWrap(true);
        needed.setWidth(std::min({needed.width(), room.width(), kReadableWidth}));
        needed.setHeight(label->heightForWidth(needed.width()));
    }
    const bool scrolled = label->parentWidget() && label->parentWidget() != &box;
    if (scrolled || needed.width() > room.width() || needed.height() > room.height()) {
        if (QScrollArea* area = scrollAreaFor(box, *label, which)) {
            const int bar = area->verticalScrollBar()->sizeHint().width();
            const int width = std::min(needed.width() + bar, room.width());
            const int sideways =
                !wrap && needed.width() + bar > width ? area->horizontalScrollBar()->sizeHint().height() : 0;
            area->setMinimumSize(width, std::min(needed.height() + sideways, room.height()));
        }
    }
    box.setProperty(kFitted, true);
    // The box sizes itself anew for the text. Setting the informative text again would lay the
    // box out anew, with its label back in the box's grid: the main text's setter sizes it as well.
    box.setText(which == BoxText::Main ? text : box.text());
}

namespace {

void moveOnScreen(QWidget& window) {
    const QRect screen = freeArea(window);
    const QRect frame = window.frameGeometry();
    const QPoint place(
        std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() - frame.width() + 1)),
        std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() - frame.height() + 1)));
    if (place != frame.topLeft()) window.move(place);
}

// Moves its window back whenever it grows: a box sizes itself anew as its layout settles.
class ScreenKeeper : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            if (auto* window = qobject_cast<QWidget*>(watched); window && window->isVisible())
                moveOnScreen(*window);
        return false;
    }
};

} // namespace

namespace {

// Fits the texts of each message box that opens without having been fitted.
class MessageBoxWatcher : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || box->property(kFitted).toBool()) return false;
        setFittingText(*box, BoxText::Main, box->text(), true);
        if (labelOf(*box, BoxText::Informative))
            setFittingText(*box, BoxText::Informative, box->informativeText(), true);
        keepOnScreen(*box);
        return false;
    }
};

} // namespace

void keepMessageBoxesOnScreen(QObject& owner) {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(new MessageBoxWatcher(&owner));
}

void keepOnScreen(QWidget& window) {
    if (!window.property("keptOnScreen").toBool()) {
        window.setProperty("keptOnScreen", true);
        window.installEventFilter(new ScreenKeeper(&window));
    }
    if (window.isVisible()) moveOnScreen(window);
}

} // namespace tarnolux
