// AboutDialog: the small modal About box with the program's icon, its name and version, the
// authors, the maker and two links (the maker's web page and a mail to the maker).
#pragma once

#include <QDialog>
#include <QRect>

class AboutDialog : public QDialog {
  public:
    static constexpr const char* WebAddress = "https://www.brask.example/tiv/";
    static constexpr const char* MailAddress = "tiv@brask.example";
    static constexpr const char* MailLink = "mailto:tiv@brask.example?subject=Tiv%202.0%20Beta";

    explicit AboutDialog(QWidget* parent = nullptr);

    // Puts the box at the main window's top-left corner, pulled left or up so that it lies
    // within the work area; it is never moved right or down.
    void PlaceBeside(const QRect& mainWindow, const QRect& workArea);
    static QPoint Placement(const QRect& mainWindow, const QSize& box, const QRect& workArea);
};
