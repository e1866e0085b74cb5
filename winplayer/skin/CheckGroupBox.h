// CheckGroupBox: a group box whose caption is a check box. Checking it enables the controls that
// lie inside the box (its siblings whose rectangles overlap it), unchecking disables them.
#pragma once

#include <QGroupBox>

class QCheckBox;

class CheckGroupBox : public QGroupBox {
    Q_OBJECT
  public:
    static constexpr int CheckBoxId = 65534;

    CheckGroupBox(const QString& caption, QWidget* parent);

    void SetCheck(int state);
    int GetCheck() const;
    void EnableInnerControls(bool enable);
    QCheckBox* CheckBox() const { return Box; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void OnBoxClicked();

    QCheckBox* Box;
};
