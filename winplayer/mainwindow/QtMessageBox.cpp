#include "winplayer/mainwindow/QtMessageBox.h"

#include "platform/win/AnsiText.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

int ShowQtMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    const bool yesNo = (type & 0x0F) == MB_YESNO, okCancel = (type & 0x0F) == MB_OKCANCEL;
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != qApp->thread()) {
        std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
        return yesNo ? IDYES : IDOK;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    const QMessageBox::StandardButtons buttons = yesNo      ? QMessageBox::Yes | QMessageBox::No
                                                 : okCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                            : QMessageBox::Ok;
    QMessageBox box(icon, QString::fromStdString(AnsiToUtf8(caption)),
                    QString::fromStdString(AnsiToUtf8(text)), buttons, QApplication::activeWindow());
    if (type & MB_SETFOREGROUND) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void InstallQtMessageBoxes() {
    SetMessageBoxHandler(ShowQtMessageBox);
}
