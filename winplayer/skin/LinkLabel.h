// LinkLabel: a static text that behaves like a web link. It is coloured (red under the pointer,
// purple once opened), underlined as its mode says, shows a hand cursor and its target as a
// tooltip, and opens the target with the desktop's handler when clicked.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QLabel>

#include <string>

class LinkLabel : public QLabel {
  public:
    enum Underline { UnderlineHover = -1, UnderlineNever = 0, UnderlineAlways = 1 };
    static constexpr int HoverTimerMs = 100;

    // An empty target takes the text, and an empty text shows the target.
    LinkLabel(const QString& text, const QString& target, QWidget* parent);

    void SetUrl(const QString& target);
    void SetVisited(bool visited);
    void SetUnderline(int mode);
    // Opens the target; a result above 32 means success, else one of the error codes below.
    int GotoUrl(const QString& target);

    QString Url() const { return Target; }
    bool IsVisited() const { return Visited; }
    bool IsOver() const { return Over; }
    QColor TextColour() const;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    QSize FittedSize() const;
    // Fits the label around its text; its alignment says which edges stay.
    void PositionWindow();
    void Restyle();
    void ReportError(int code);

    QColor LinkColour{0, 0, 238};
    QColor VisitedColour{85, 26, 139};
    QColor HoverColour{255, 0, 0};
    bool Over = false;
    bool Visited = false;
    int UnderlineMode = UnderlineHover;
    bool AdjustToFit = true;
    QString Target;
    QFont NormalFont, UnderlinedFont;
    QPoint LastPointer{-1, -1};
    QBasicTimer HoverTimer;
};

// The message for a failed open: "Unable to open hyperlink:" and the text of the result code.
std::string HyperlinkErrorMessage(int code);
