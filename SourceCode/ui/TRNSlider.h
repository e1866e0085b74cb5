#pragma once

// A slider whose knob is drawn from two images: "sliderknobnormal" at rest and "sliderknobblue"
// while it is dragged. The knob's area is the image's size, so that is where a press grabs it; a
// press elsewhere on the track moves the knob there.

#include <QPixmap>
#include <QProxyStyle>
#include <QSlider>

namespace tarnolux {

// Draws the slider's track through the application's style and the knob from the images.
class TRNSliderCell : public QProxyStyle {
    Q_OBJECT
  public:
    TRNSliderCell();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    void drawKnob(QPainter& painter, const QRect& knobRect) const;
    void startTracking() { b_mouse_down = true; }
    void stopTracking() { b_mouse_down = false; }
    bool tracking() const { return b_mouse_down; }
    // Set while a press on the knob is handled: it grabs the knob instead of moving it.
    void setPressOnKnob(bool onKnob) { pressOnKnob = onKnob; }

  private:
    QPixmap _knobOff, _knobOn;
    bool b_mouse_down = false;
    bool pressOnKnob = false;
};

class TRNSlider : public QSlider {
    Q_OBJECT
  public:
    explicit TRNSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Gives the slider the image knob unless it has it already; range, value, tick marks and
    // connections stay as they are.
    void awakeFromNib();
    TRNSliderCell* cell() const;
    // Where the knob is, in the slider's coordinates.
    QRect knobRect() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace tarnolux
