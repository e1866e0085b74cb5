/*
 * Builds the player window and keeps it in step with the Transport and the modplayer. The
 * constructor lays out the controls and the Controls menu; the Back ends items are added later by
 * buildBackEndMenu. Every button and menu item calls the transport or player and then
 * showTransport, which copies transport.view and the player's menu state into the widgets while
 * blocking slider signals, so the copy never triggers the sliders' own handlers. Alerts and
 * confirmations use message boxes whose text is fitted to the screen and which stay on it.
 */
#include "MainWindow.h"

#include "Localizable.h"
#include "MessageBoxFit.h"
#include "TRNSlider.h"
#include "TRNStatusLine.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>

namespace tarnolux {

namespace {

// The play modes 0-3 under the names the tray menu gives them.
const char* const kPlayActionTitles[] = {"repeatnone", "repeatone", "repeatall", "shuffleplay"};

// The title is both tool tip and accessible name, as the button shows only a drawn symbol; the
// icon takes the parent's button-text colour.
QPushButton* button(QWidget* parent, const char* name, TransportSymbol symbol, const QString& title) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(transportIcon(symbol, parent->palette().color(QPalette::ButtonText)));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(title);
    b->setAccessibleName(title);
    return b;
}

// The status text on one line: a text wider than the window is cut short with an ellipsis (the
// tool tip holds all of it) instead of widening the window. text() keeps the whole text.
class StatusText : public QLabel {
  public:
    using QLabel::QLabel;
    // A minimum width of zero lets a long status text never widen the window; the height stays the
    // label's own.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    // Paints the elided text in place of QLabel's own painting, so text() and the tool tip keep
    // the whole string. For example, a 500-pixel text in a 300-pixel area shows its start and an
    // ellipsis.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

} // namespace

// The transport symbols are drawn here, not taken from a font: the usual desktop fonts lack
// most of the media-control characters and show empty boxes for them.
QIcon transportIcon(TransportSymbol symbol, const QColor& color) {
    // Each size is drawn on a 16-unit grid and scaled. At 48 pixels the scale is 3, so the play
    // triangle runs from x 12 to 39.
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.scale(size / 16.0, size / 16.0);
        // The base is a vertical edge from y 3 to 13 at one x; the tip sits at y 8 at the other.
        // pointsRight picks which of left and right is the tip.
        const auto triangle = [&](qreal left, qreal right, bool pointsRight) {
            const qreal tip = pointsRight ? right : left, base = pointsRight ? left : right;
            painter.drawPolygon(QPolygonF{QPointF(base, 3), QPointF(tip, 8), QPointF(base, 13)});
        };
        switch (symbol) {
        case TransportSymbol::Play:
            triangle(4, 13, true);
            break;
        case TransportSymbol::Pause:
            painter.drawRect(QRectF(4, 3, 3, 10));
            painter.drawRect(QRectF(9, 3, 3, 10));
            break;
        case TransportSymbol::Stop:
            painter.drawRect(QRectF(3.5, 3.5, 9, 9));
            break;
        case TransportSymbol::Previous:
            painter.drawRect(QRectF(3, 3, 2, 10));
            triangle(5, 13, false);
            break;
        case TransportSymbol::Next:
            triangle(3, 11, true);
            painter.drawRect(QRectF(11, 3, 2, 10));
            break;
        }
        // The painter must end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString plainToolTip(const QString& text) {
    // An empty text stays empty, so no tool tip shows. Any other text is escaped and kept in a
    // pre-spaced paragraph, so its spaces and line breaks survive and it is never read as markup.
    return text.isEmpty() ? text : "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}

MainWindow::MainWindow(Transport& transport, modplayer& player, QWidget* parent)
    : QMainWindow(parent), transport(transport), player(player) {
    setObjectName("mainWindow");
    setWindowTitle("Tarnolux");
    // Controls come before menus. The status text and the play icon match the transport only after
    // the first showTransport.
    buildControls();
    buildMenus();
    resize(720, 480);
}

void MainWindow::buildControls() {
    auto* central = new QWidget(this);
    // The central layout holds, in order: the button row, the position slider, the status text and
    // the summary. setPlaylistWidget relies on this order.
    auto* layout = new QVBoxLayout(central);
    auto* row = new QHBoxLayout;
    auto* prev = button(central, "buttonprev", TransportSymbol::Previous, "Previous");
    buttonplay = button(central, "buttonplay", TransportSymbol::Play, "Play");
    auto* stop = button(central, "buttonstop", TransportSymbol::Stop, "Stop");
    auto* next = button(central, "buttonnext", TransportSymbol::Next, "Next");
    // Each button calls the transport and then shows the new state at once.
    connect(prev, &QPushButton::clicked, this, [this] {
        transport.prev();
        showTransport();
    });
    connect(buttonplay, &QPushButton::clicked, this, [this] {
        transport.play();
        showTransport();
    });
    connect(stop, &QPushButton::clicked, this, [this] {
        transport.stop();
        showTransport();
    });
    connect(next, &QPushButton::clicked, this, [this] {
        transport.next();
        showTransport();
    });
    for (QPushButton* b : {prev, buttonplay, stop, next}) row->addWidget(b);

    menuplayaction = new QComboBox(central);
    menuplayaction->setObjectName("menuplayaction");
    for (const char* title : kPlayActionTitles)
        menuplayaction->addItem(QString::fromStdString(localizedString(title)));
    // activated fires only on a user's choice, not on the setCurrentIndex in showTransport, so
    // showing the state never sets the play action again.
    connect(menuplayaction, &QComboBox::activated, this, [this](int index) {
        transport.playaction = index;
        transport.setPlayAction(index);
        showTransport();
    });
    row->addWidget(menuplayaction);

    volumecontrol = new TRNSlider(Qt::Horizontal, central);
    volumecontrol->setObjectName("volumecontrol");
    volumecontrol->setRange(0, 100);
    volumecontrol->setMaximumWidth(140);
    // valueChanged also fires on setValue, which is why showTransport blocks this slider's signals
    // while it copies the volume.
    connect(volumecontrol, &QSlider::valueChanged, this, [this](int value) {
        transport.view.volume = value;
        transport.setvolume();
    });
    row->addWidget(volumecontrol);
    searchField = new QLineEdit(central);
    searchField->setObjectName("searchField");
    searchField->setPlaceholderText("Search");
    searchField->setClearButtonEnabled(true);
    searchField->setMaximumWidth(220);
    // Every edit refilters through the player. setSearchText blocks this signal.
    connect(searchField, &QLineEdit::textChanged, this, [this] { this->player.updateSearch(); });
    row->addWidget(searchField);
    layout->addLayout(row);

    positioncontrol = new TRNSlider(Qt::Horizontal, central);
    positioncontrol->setObjectName("positioncontrol");
    // The minimum of 1 matches showTransport, which never sets the maximum below 1.
    positioncontrol->setMinimum(1);
    // Seeks only on release, so a drag does not seek at every step; showTransport leaves the value
    // alone while the slider is down.
    connect(positioncontrol, &QSlider::sliderReleased, this,
            [this] { player.setposition(positioncontrol->value()); });
    layout->addWidget(positioncontrol);

    textplay = new StatusText(central);
    textplay->setObjectName("textplay");
    textplay->setTextFormat(Qt::PlainText); // track names come from the files
    textplay->setAlignment(Qt::AlignCenter);
    layout->addWidget(textplay);
    summary = new TRNStatusLine(central);
    summary->setDelegate(&player);
    layout->addWidget(summary);
    setCentralWidget(central);
}

void MainWindow::buildMenus() {
    QMenu* controls = menuBar()->addMenu("&Controls");
    controls->setObjectName("menuControls");
    // act is captured by value because the parameter dies when add returns. Every item shows the
    // transport after its action.
    const auto add = [&](const QString& title, const QKeySequence& key, std::function<void()> act) {
        QAction* a = controls->addAction(title);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, act] {
            act();
            showTransport();
        });
        return a;
    };
    add("Play/Pause", Qt::Key_Space, [this] { transport.play(); });
    add("Stop", QKeySequence("Ctrl+."), [this] { transport.stop(); });
    add("Next", QKeySequence("Ctrl+Right"), [this] { transport.next(); });
    add("Previous", QKeySequence("Ctrl+Left"), [this] { transport.prev(); });
    add("Next Position", QKeySequence("Ctrl+Shift+Right"), [this] { transport.patternnext(); });
    add("Previous Position", QKeySequence("Ctrl+Shift+Left"), [this] { transport.patternprev(); });
    controls->addSeparator();
    add("Volume Up", QKeySequence("Ctrl+Up"), [this] { transport.setMenuVolume(1); });
    add("Volume Down", QKeySequence("Ctrl+Down"), [this] { transport.setMenuVolume(2); });
    add("Mute", QKeySequence("Ctrl+Alt+Down"), [this] { transport.setMenuVolume(3); });
    controls->addSeparator();
    const char* const names[] = {"mainMenuNothing", "mainMenuLoopOne", "mainMenuLoopAll", "mainMenuRandom"};
    // The items go in the same order as kPlayActionTitles, so playActionItems[i] is checked when
    // view.checkedPlayAction is i. They share no action group; showTransport sets each check.
    for (int i = 0; i < 4; ++i) {
        QAction* a =
            add(QString::fromStdString(localizedString(kPlayActionTitles[i])), QKeySequence(), [this, i] {
                transport.playaction = i;
                transport.setPlayAction(i);
            });
        a->setObjectName(names[i]);
        a->setCheckable(true);
        playActionItems.push_back(a);
    }
    // Created empty here; buildBackEndMenu fills it once the back ends exist.
    backEndMenu = menuBar()->addMenu("&Back ends");
    backEndMenu->setObjectName("menuControl");
}

void MainWindow::buildBackEndMenu() {
    // May run again: the menu's old actions are cleared and the old group deleted before a new
    // one, so no stale items stay.
    backEndMenu->clear();
    delete backEndGroup;
    backEndGroup = new QActionGroup(this);
    for (const std::string& name : player.menuControl) {
        QAction* a = backEndMenu->addAction(QString::fromStdString(name));
        a->setCheckable(true);
        backEndGroup->addAction(a);
        // name is captured by value for each item. The player first selects the back end by its
        // menu name, then makes it active.
        connect(a, &QAction::triggered, this, [this, name] {
            player.selectLibFromMenu(name);
            player.setActiveLib();
            showTransport();
        });
    }
    backEndMenu->addSeparator();
    menuAutoLibChange = backEndMenu->addAction("Choose automatically");
    menuAutoLibChange->setObjectName("menuAutoLibChange");
    menuAutoLibChange->setCheckable(true);
    connect(menuAutoLibChange, &QAction::triggered, this, [this] {
        player.setAutoLibChange(1);
        showTransport();
    });
    // Brings the new items' checks and enabled state in line with the player.
    showTransport();
}

void MainWindow::setPlaylistWidget(QWidget* table) {
    // Index 1 puts the table between the button row and the position slider, with stretch 1 so it
    // takes the spare height. The cast needs the layout made in buildControls.
    static_cast<QVBoxLayout*>(centralWidget()->layout())->insertWidget(1, table, 1);
}

void MainWindow::setStatusText(const QString& text) {
    textplay->setText(text);
    textplay->setToolTip(plainToolTip(text));
    // repaint paints at once, so the text shows even before control returns to the event loop.
    textplay->repaint();
}

void MainWindow::showTransport() {
    const TransportView& view = transport.view;
    // The program's own line is centred, whatever progress text (a move, an add, a download) left
    // the line left-aligned before it.
    if (view.statusLine == versionStatusText()) textplay->setAlignment(Qt::AlignCenter);
    setStatusText(QString::fromStdString(view.statusLine));
    // Replaces the tool tip setStatusText just set with the view's own tool tip text.
    textplay->setToolTip(plainToolTip(QString::fromStdString(view.statusToolTip)));
    // A play-button image whose name contains "pause" means playing, so the button then offers
    // Pause.
    const bool playing = view.playButtonImage.find("pause") != std::string::npos;
    // The icon is redrawn only when that state flips or no icon is set.
    if (playing != buttonShowsPause || buttonplay->icon().isNull()) {
        buttonShowsPause = playing;
        buttonplay->setIcon(transportIcon(playing ? TransportSymbol::Pause : TransportSymbol::Play,
                                          buttonplay->palette().color(QPalette::ButtonText)));
        buttonplay->setToolTip(playing ? "Pause" : "Play");
        buttonplay->setAccessibleName(buttonplay->toolTip());
    }
    // Without the blockers, setValue would run the volume handler and call setvolume again.
    QSignalBlocker volumeQuiet(volumecontrol), positionQuiet(positioncontrol);
    volumecontrol->setValue(view.volume);
    positioncontrol->setEnabled(view.positionEnabled);
    // With a positionMax of 0 the range becomes 1 to 1.
    positioncontrol->setMaximum(std::max(1, player.positionMax));
    if (!positioncontrol->isSliderDown()) positioncontrol->setValue(view.position);
    // An index outside 0 to 3 clears the pop-up's selection.
    menuplayaction->setCurrentIndex(view.playMenuIndex >= 0 && view.playMenuIndex < 4 ? view.playMenuIndex
                                                                                      : -1);
    for (int i = 0; i < int(playActionItems.size()); ++i)
        playActionItems[size_t(i)]->setChecked(view.checkedPlayAction == i);
    if (menuAutoLibChange) menuAutoLibChange->setChecked(player.menuAutoLibChange);
    // With the automatic choice on, every track tries the back ends in the table's order: one
    // chosen here would not be used, so they are shown unavailable (the one in use keeps its mark).
    if (backEndGroup)
        for (QAction* a : backEndGroup->actions()) {
            // Items are matched by their shown text; none is checked while the player has no
            // checked item.
            a->setChecked(player.checkedMenuItem && a->text().toStdString() == *player.checkedMenuItem);
            a->setEnabled(!player.menuAutoLibChange);
        }
    emit transportShown();
}

void MainWindow::setStatusText(const std::string& text, bool leftAligned) {
    // Progress texts are left-aligned; showTransport recentres only for the program's version
    // line.
    textplay->setAlignment(leftAligned ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    setStatusText(QString::fromStdString(text));
}

void MainWindow::setProgress(bool running) {
    // Qt stacks override cursors, so only one is pushed while running. On stop, the loop pops
    // every one, including any pushed elsewhere.
    if (running && !QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::BusyCursor);
    if (!running)
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void MainWindow::setSummary(const std::string& text) {
    summary->setText(QString::fromStdString(text));
}

std::string MainWindow::searchText() const {
    return searchField->text().toStdString();
}

// Set by the player itself, which then filters when it needs to.
void MainWindow::setSearchText(const std::string& text) {
    // Blocks textChanged so the player's own change does not run updateSearch.
    QSignalBlocker quiet(searchField);
    searchField->setText(QString::fromStdString(text));
}

void MainWindow::alert(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString(), QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText); // messages quote addresses and server texts
    setFittingText(box, BoxText::Main, QString::fromStdString(message), true);
    // The Ok button takes the localized text for "Ok".
    box.button(QMessageBox::Ok)->setText(QString::fromStdString(localizedString("Ok")));
    keepOnScreen(box);
    box.exec();
}

bool MainWindow::confirm(const std::string& title, const std::string& message, const std::string& keep,
                         const std::string& remove) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString(), QMessageBox::NoButton,
                    this);
    box.setTextFormat(Qt::PlainText);
    setFittingText(box, BoxText::Main, QString::fromStdString(message), true);
    // Keeping is the default and escape button, so Return, Esc or closing the box keeps. Only a
    // click on removing returns true.
    QPushButton* keeping = box.addButton(QString::fromStdString(keep), QMessageBox::RejectRole);
    QPushButton* removing = box.addButton(QString::fromStdString(remove), QMessageBox::DestructiveRole);
    box.setDefaultButton(keeping);
    box.setEscapeButton(keeping);
    keepOnScreen(box);
    box.exec();
    return box.clickedButton() == removing;
}

void MainWindow::setStatusLineVisible(bool visible) {
    summary->setVisible(visible);
}

QMenu* MainWindow::windowMenu() {
    // Found by object name, so every call after the first returns the same menu.
    if (auto* menu = menuBar()->findChild<QMenu*>("menuWindow")) return menu;
    QMenu* menu = menuBar()->addMenu("&Window");
    menu->setObjectName("menuWindow");
    return menu;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Listeners hear of the close before the window accepts it.
    emit closing();
    event->accept();
}

} // namespace tarnolux
