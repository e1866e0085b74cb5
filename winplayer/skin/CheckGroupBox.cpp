/*
 * Makes a group box whose caption is a real check box laid over the frame's title. The frame's own
 * title is replaced by blanks so its line leaves room for the check box. Checking, unchecking or
 * enabling the group box enables or disables every sibling widget whose rectangle overlaps the
 * box, and a click is passed on as the group box's own clicked signal.
 */
#include "winplayer/skin/CheckGroupBox.h"

#include <QCheckBox>
#include <QEvent>

CheckGroupBox::CheckGroupBox(const QString& caption, QWidget* parent) : QGroupBox(parent) {
    // The frame's own caption becomes blanks wide enough to keep its line clear behind the box.
    QFontMetrics metrics(font());
    int textWidth = metrics.horizontalAdvance(caption);
    QString blanks;
    while (metrics.horizontalAdvance(blanks) < textWidth + 21) blanks.prepend(' ');
    setTitle(blanks);
    setFocusPolicy(Qt::TabFocus);

    Box = new QCheckBox(caption, this);
    Box->setObjectName(QString::number(CheckBoxId));
    Box->setGeometry(12, 0, textWidth + 16, 16);
    Box->setFont(font());
    Box->show();
    // Tabbing onto the group box focuses the check box.
    setFocusProxy(Box);
    connect(Box, &QCheckBox::clicked, this, &CheckGroupBox::OnBoxClicked);
}

void CheckGroupBox::SetCheck(int state) {
    Box->setChecked(state != 0);
    EnableInnerControls(state != 0);
}

int CheckGroupBox::GetCheck() const {
    return Box->isChecked() ? 1 : 0;
}

void CheckGroupBox::EnableInnerControls(bool enable) {
    QWidget* owner = parentWidget();
    if (owner == nullptr) return;
    for (QWidget* sibling : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Rectangles are compared in the owner's coordinates; controls that are children of the
        // group box itself are not touched.
        if (sibling != this && sibling->geometry().intersects(geometry())) sibling->setEnabled(enable);
    }
}

void CheckGroupBox::OnBoxClicked() {
    EnableInnerControls(GetCheck() != 0);
    // The owner hears of it as a click of the group box itself.
    emit clicked(GetCheck() != 0);
}

void CheckGroupBox::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    // A disabled box disables its inner controls; enabling it again brings them back only if the
    // box is checked.
    if (event->type() == QEvent::EnabledChange) EnableInnerControls(isEnabled() && GetCheck() != 0);
}
