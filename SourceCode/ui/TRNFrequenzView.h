#pragma once

// The spectrum bars: every 0.1 s the playing module's channel levels are fetched from the
// controller, every 0.05 s each bar falls by 10 level units while its level stays the same and the
// view redraws. A bar jumps back to its level when the level changes. A level of 300 is a bar of
// 100 points. Nothing is fetched or drawn while the view's window is hidden.

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

namespace tarnolux {

class modplayer;

class TRNFrequenzView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kEntries = 101;
    // The drawing width the bars share and the highest scan line.
    static constexpr int kWidth = 295;
    static constexpr int kScanTop = 100;
    using Levels = std::array<std::string, 1001>;

    explicit TRNFrequenzView(QWidget* parent = nullptr);

    // The controller: its spectrum values and its bar count (the steps field).
    void setController3(modplayer* controller);
    // Where the levels come from, none when the back end gives none; the controller by default.
    std::function<const Levels*()> levelSource;
    // The colour wells, read at every fetch; unset keeps the colours.
    std::function<QColor()> colorBack, colorBars;

    // Starts the fetch and fall timers.
    void awakeFromNib();
    void setFreqenz();
    void drawFreqenz();

    // The bar count in use: the steps field kept within 1-100, as the arrays hold 101 bars.
    int stepAnz() const { return steps; }
    int step() const { return kWidth / steps; }
    // Bar i's rectangle with y counted up from the view's bottom edge.
    QRectF barRect(int i) const;
    int barHeight(int i) const { return drawArray[size_t(i)]; }
    QColor myColorBack{Qt::black};
    QColor myColorBars{QColor::fromRgbF(0.2f, 0.8f, 0.5f, 0.5f)};

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool shown() const;

    modplayer* mainprogramm3 = nullptr;
    std::array<std::string, kEntries> freqArray;
    std::array<int, kEntries> fallArray{};
    std::array<int, kEntries> drawArray{};
    int steps = 1;
    QTimer timer, timer2;
};

} // namespace tarnolux
