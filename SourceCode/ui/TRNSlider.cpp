/*
 * Gives a QSlider an image knob through a proxy style installed on that slider alone. The style
 * draws the track through the base style and the knob from one of two images, and sizes the knob
 * from the images. It switches press behaviour by a flag the slider sets only while it handles a
 * press. The slider's pressed and released signals toggle the style's tracking state, which picks
 * the image.
 */
#include "TRNSlider.h"

#include "LookImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace tarnolux {

TRNSliderCell::TRNSliderCell()
    : _knobOff(lookImage("sliderknobnormal")), _knobOn(lookImage("sliderknobblue")) {}

void TRNSliderCell::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || !slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QStyleOptionSlider track = *slider;
    // The track is drawn without the handle so the base style's knob never shows under the image.
    track.subControls &= ~SC_SliderHandle;
    QProxyStyle::drawComplexControl(control, &track, painter, widget);
    if (slider->subControls & SC_SliderHandle)
        drawKnob(*painter, subControlRect(CC_Slider, slider, SC_SliderHandle, widget));
}

// The knob's rectangle is the image with a point to spare on each side.
int TRNSliderCell::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // For a 20 by 18 image the knob is 22 long and 20 thick.
    if (metric == PM_SliderLength) return _knobOff.width() + 2;
    if (metric == PM_SliderThickness) return _knobOff.height() + 2;
    if (metric == PM_SliderControlThickness) return _knobOff.height() + 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int TRNSliderCell::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    // A press on the track moves the knob there; one on the knob grabs it.
    if (hint == SH_Slider_AbsoluteSetButtons) return pressOnKnob ? Qt::NoButton : Qt::LeftButton;
    if (hint == SH_Slider_PageSetButtons) return pressOnKnob ? Qt::LeftButton : Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TRNSliderCell::drawKnob(QPainter& painter, const QRect& knobRect) const {
    const QPixmap& image = b_mouse_down ? _knobOn : _knobOff;
    // The image sits 1 point in from the left and rests on the rectangle's bottom line. A 20-high
    // rectangle at y 0 with an 18-high image draws it at y 1.
    painter.drawPixmap(knobRect.x() + 1, knobRect.y() + knobRect.height() - 1 - image.height(), image);
}

TRNSlider::TRNSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    connect(this, &QSlider::sliderPressed, this, [this] {
        if (TRNSliderCell* c = cell()) c->startTracking();
        update();
    });
    connect(this, &QSlider::sliderReleased, this, [this] {
        if (TRNSliderCell* c = cell()) c->stopTracking();
        update();
    });
    awakeFromNib();
}

void TRNSlider::awakeFromNib() {
    if (cell()) return;
    auto* replacement = new TRNSliderCell;
    // Parenting the style ties its lifetime to the slider. updateGeometry lets the new knob
    // metrics reach the size hint.
    replacement->setParent(this);
    setStyle(replacement);
    updateGeometry();
}

TRNSliderCell* TRNSlider::cell() const {
    return qobject_cast<TRNSliderCell*>(style());
}

void TRNSlider::mousePressEvent(QMouseEvent* event) {
    TRNSliderCell* c = cell();
    // The flag is set only for the base class's press handling, where styleHint reads it, and is
    // cleared right after.
    if (c) c->setPressOnKnob(knobRect().contains(event->position().toPoint()));
    QSlider::mousePressEvent(event);
    if (c) c->setPressOnKnob(false);
}

QRect TRNSlider::knobRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

} // namespace tarnolux
