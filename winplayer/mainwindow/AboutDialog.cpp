/*
 * Shows the About box and places it. Placement is a pure computation; PlaceBeside feeds it the
 * box's real frame size once the layout has sized the box.
 */
#include "winplayer/mainwindow/AboutDialog.h"

#include "winplayer/mainwindow/ProgramIcon.h"
#include "winplayer/skin/LinkLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Tiv...");
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    for (const char* line :
         {"Tiv 2.0 Beta", "Replay emulation and player by the Tiv team", "Brask Software 2006"})
        texts->addWidget(new QLabel(line, this));
    auto* web = new LinkLabel(WebAddress, WebAddress, this);
    web->setObjectName("1029");
    auto* mail = new LinkLabel(MailAddress, MailLink, this);
    mail->setObjectName("1030");
    texts->addWidget(web);
    texts->addWidget(mail);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addLayout(texts, 0, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    // The box takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Both links get their targets and their link look.
    web->SetUrl(WebAddress);
    mail->SetUrl(MailLink);
    web->SetUnderline(LinkLabel::UnderlineHover);
    mail->SetUnderline(LinkLabel::UnderlineHover);
}

QPoint AboutDialog::Placement(const QRect& mainWindow, const QSize& box, const QRect& workArea) {
    QPoint place = mainWindow.topLeft();
    const int right = workArea.x() + workArea.width(), bottom = workArea.y() + workArea.height();
    // Example: the main window's left edge at 1800, a box 300 wide and a work area ending at 1920
    // give 2100 > 1920, so x becomes 1620. The left and top edges are not checked.
    if (place.x() + box.width() > right) place.setX(right - box.width());
    if (place.y() + box.height() > bottom) place.setY(bottom - box.height());
    return place;
}

void AboutDialog::PlaceBeside(const QRect& mainWindow, const QRect& workArea) {
    // adjustSize comes first so that frameGeometry holds the laid-out size, frame included;
    // without it the box would be placed by a stale size.
    adjustSize();
    move(Placement(mainWindow, frameGeometry().size(), workArea));
}
