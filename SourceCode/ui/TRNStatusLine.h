#pragma once

// The line under the playlist table with the shown playlist's summary. A click switches the
// summary's time between the clock form (tag 1) and words (tag 2) and has the controller write
// the summary anew.

#include <QLabel>

namespace tarnolux {

class modplayer;

class TRNStatusLine : public QLabel {
    Q_OBJECT
  public:
    explicit TRNStatusLine(QWidget* parent = nullptr);

    int tag() const;
    void setTag(int tag);
    // The controller, which then keeps the tag for its summary and saves it.
    void setDelegate(modplayer* controller);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    int tagValue = 1;
    modplayer* delegate = nullptr;
};

} // namespace tarnolux
