// What the setup pages share: positions in dialog units, controls named by their ids, and the
// sliders with ticks of the pages.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;

// Dialog units of a font: a quarter of the average character width across, an eighth of the
// character height down.
class DialogUnits {
  public:
    explicit DialogUnits(const QWidget& widget);
    QRect Rect(int x, int y, int width, int height) const;

  private:
    int CharWidth;
    int CharHeight;
};

// Names the control by its id, places it at the rectangle (dialog units) and returns it.
template <class Control>
Control* Placed(Control* control, const DialogUnits& units, int id, int x, int y, int width, int height) {
    if (id != 0) control->setObjectName(QString::number(id));
    control->setGeometry(units.Rect(x, y, width, height));
    return control;
}

// A check box as wide as its text needs (nothing lies to the right of the page's boxes).
QCheckBox* FittedCheckBox(QCheckBox* box);
// A horizontal slider with ticks below it.
QSlider* TickSlider(QWidget* parent, int minimum, int maximum, int tickEvery, int step);
// A label with centred text.
QLabel* CentredLabel(const QString& text, QWidget* parent);
// A page of the dialog: it carries a pair of buttons that are never shown ("OK" and "Abbrechen"),
// and Enter and Escape inside it do nothing.
class SetupPage : public QWidget {
  protected:
    explicit SetupPage(QWidget* parent);
    void keyPressEvent(QKeyEvent* event) override;
};
