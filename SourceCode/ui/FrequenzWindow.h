#pragma once

// The spectrum window: the bars, the bar count field and the two colour wells (background and
// bars). It tells the controller whether it is visible, as the controller only gathers levels for
// a visible spectrum.

#include <QToolButton>
#include <QWidget>

class QSpinBox;

namespace tarnolux {

class modplayer;
class TRNFrequenzView;

// A button that shows a colour and lets the user pick another, alpha included.
class ColorWell : public QToolButton {
    Q_OBJECT
  public:
    explicit ColorWell(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return current; }
    void setColor(const QColor& color);
    // The colour as stored in the settings ("#AARRGGBB"), and back; an unreadable text keeps the
    // colour.
    QString storedColor() const;
    void restoreColor(const QString& stored);

  signals:
    void colorChanged(const QColor& color);

  private:
    void choose();
    QColor current;
};

class FrequenzWindow : public QWidget {
    Q_OBJECT
  public:
    explicit FrequenzWindow(modplayer& controller, QWidget* parent = nullptr);

    // Closes the window when it is visible, else brings it to the front.
    void showFrequenz();
    // The width of the content, for the window layout.
    int contentWidth() const { return width(); }

    TRNFrequenzView* view() const { return bars; }
    QSpinBox* freqSteps = nullptr;
    ColorWell* colorBack = nullptr;
    ColorWell* colorBars = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    modplayer& controller;
    TRNFrequenzView* bars = nullptr;
};

} // namespace tarnolux
