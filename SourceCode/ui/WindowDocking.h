#pragma once

// Docking of the playlist window under the player window. While docked, the playlist window
// follows every move of the player window; moving the playlist window itself undocks it, and
// dropping it near its docked place (see meetsSnapRule) docks it again. A drop is a move
// followed by a short rest, as the window system reports drags as a run of moves.

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>

class QPropertyAnimation;
class QWidget;

namespace tarnolux {

class WindowDock : public QObject {
    Q_OBJECT
  public:
    WindowDock(QWidget* player, QWidget* playlist, QObject* parent = nullptr);

    // The docking-enabled box.
    std::function<bool()> enabled = [] { return true; };
    // The docked flag (checkdock).
    bool docked() const { return checkdock; }
    void setDocked(bool on) { checkdock = on; }

    // Animates a docked, visible playlist window into its place (setdock:).
    void setdock();
    // Puts a docked playlist window into its place at once.
    void followPlayer();
    // Puts the visible playlist window into the docked place at once, docked or not: where it
    // first opens. With docking enabled it counts as dropped there and docks.
    void placeUnderPlayer();
    // Where the playlist window's content goes when docked.
    QPoint dockedTopLeft() const;
    bool isAnimating() const;

    // How long a window rests before its move counts as dropped, in milliseconds.
    static constexpr int kDropRest = 250;
    // The docking animation, in milliseconds.
    static constexpr int kDockTime = 200;

  signals:
    void dockedChanged(bool docked);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool bothVisible() const;
    void movewindow(bool playlistMoved);
    void moveedwindow();
    void diddeminimizeWindow(QWidget* restored);
    void moveTo(QPoint topLeft);

    QWidget* player;
    QWidget* playlist;
    bool checkdock = false;
    QTimer dropped;
    QPropertyAnimation* animation;
};

} // namespace tarnolux
