// SkinButton: a flat push button that shows one of four bitmaps by its state, lights up under
// the mouse, can toggle a check state or open a menu, paints the owner's skin behind itself and
// carries a tooltip that follows the program-wide tooltip switch.
//
// Images by index:        normal mode      check mode
//                     0   mouse over       unchecked, mouse over
//                     1   normal           unchecked
//                     2   pressed          checked, mouse over
//                     3   disabled         checked
#pragma once

#include "winplayer/skin/SkinBitmap.h"

#include <QAbstractButton>

#include <array>
#include <functional>

class QMenu;

class SkinButton : public QAbstractButton {
    Q_OBJECT
  public:
    // Image 1 ids that derive the image from image 0 instead of loading it.
    static constexpr int DarkerCopy = -3;
    static constexpr int GreyCopy = -2;

    explicit SkinButton(QWidget* parent = nullptr, bool checkMode = false);
    ~SkinButton() override;

    // The background (owned by the caller) is the owner's skin for transparent drawing. Result 0;
    // 1 when a loaded image is empty (then the button has no images).
    int SetBitmaps(const QImage* background, int image0, uint32_t colour0, int image1 = 0,
                   uint32_t colour1 = 0, int image2 = 0, uint32_t colour2 = 0, int image3 = 0,
                   uint32_t colour3 = 0);
    // 0: no shift when pressed; 1: (0, 2); 2: (1, 1). Other styles give 6 and change nothing.
    int SetPressedStyle(int style, bool redraw = true);
    void SetCheck(int state, bool redraw = true);
    int GetCheck() const { return isChecked() ? 1 : 0; }
    void SetDefaultColors(bool redraw = true);
    void SetDrawBorder(bool draw, bool redraw = true);
    void DrawTransparent(bool redraw = true);
    void SetTooltipText(const QString& text, bool activate = true);
    // The button takes the menu over (null: no menu); a chosen action's data is its command.
    int SetMenu(QMenu* menu);
    // Called with the menu just before it opens, so the receiver can enable or disable items.
    void SetMenuCallback(std::function<void(QMenu*)> callback) { MenuCallback = std::move(callback); }
    void SizeToContent();

    // The program-wide tooltip switch (the setup dialog's "Enable tooltips", inverted).
    static void SetToolTipsOff(bool off);
    static bool ToolTipsOff();

    bool IsCheckMode() const { return CheckMode; }
    bool IsHover() const { return Hover; }
    bool IsMenuShown() const { return MenuShown; }
    QPoint PressOffset() const { return PressShift; }
    // Which image the current state shows (-1: none), and the picture the button paints.
    int ImageIndex() const;
    QImage Render() const;

  signals:
    // A command chosen from the button's menu; delivered after the click itself.
    void MenuCommand(int command);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Image {
        SkinBitmap Bitmap;
        uint32_t Transparent = SkinMagenta;
    };
    bool IsPressed() const;
    void CancelHover();
    void OnClicked();
    void ReleaseImages();
    void DrawBackground(QPainter& painter, bool pressed) const;
    void DrawBorder(QPainter& painter, bool pressed) const;
    void DrawBitmap(QPainter& painter, bool pressed) const;
    void DrawCaption(QPainter& painter, bool pressed) const;

    int HorizontalMargin = 3, VerticalMargin = 3;
    QPoint PressShift{1, 1};
    QString TooltipText;
    bool TooltipActive = false;
    bool Hover = false;
    bool Transparent = false;
    bool CheckMode = false;
    bool DrawBorderOn = true;
    QColor HoverBack, HoverText, NormalBack, NormalText, FocusBack, FocusText;
    bool MenuShown = false;
    QMenu* Menu = nullptr;
    const QImage* Background = nullptr;
    std::array<Image, 4> Images;
    std::function<void(QMenu*)> MenuCallback;
};
