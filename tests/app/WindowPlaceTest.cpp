// Where the main window is written at the end, on a real X display, with a window manager (which
// takes the window into its frame and places that) and without one: whenever the program ends,
// the place written is where the window stands, or where it was asked to go while the window
// manager has not shown it yet.
#include "X11Support.h"

#include <csignal>

namespace {

constexpr QPoint Stored(200, 150);
constexpr QPoint MovedTo(300, 260);
constexpr QPoint CloseButton(318 + 6, 5 + 6); // the middle of the skin's Close button

std::optional<QPoint> WrittenPlace(const fs::path& settings) {
    const std::string ini = ReadText(settings);
    const auto value = [&](const std::string& key) -> std::optional<int> {
        const size_t at = ini.find("\n" + key + "=");
        if (at == std::string::npos) return std::nullopt;
        return std::atoi(ini.c_str() + at + key.size() + 2);
    };
    const auto left = value("WindowLeft"), top = value("WindowTop");
    if (!left || !top) return std::nullopt;
    return QPoint(*left, *top);
}

enum class Ending { SignalOnceCreated, SignalOnceShown, CloseButton, SignalAfterAMove };

void ExpectPlaceWrittenAtEveryEnd(bool windowManager) {
    X11Display display;
    ASSERT_TRUE(display.Open());
    ScratchFolder wmHome;
    std::unique_ptr<WindowManager> manager;
    if (windowManager) {
        manager = std::make_unique<WindowManager>(display, wmHome.Path);
        ASSERT_TRUE(manager->Running);
    }
    const struct {
        const char* Name;
        Ending End;
        int DelayMs; // after the window exists or shows
    } endings[] = {
        // The first ending of a first start sees where the window shows.
        {"SIGTERM as soon as the window shows", Ending::SignalOnceShown, 0},
        {"SIGTERM a second after the window shows", Ending::SignalOnceShown, 1000},
        {"SIGTERM as soon as the window exists", Ending::SignalOnceCreated, 0},
        {"SIGTERM 50 ms after the window exists", Ending::SignalOnceCreated, 50},
        {"SIGTERM 200 ms after the window exists", Ending::SignalOnceCreated, 200},
        {"the Close button as soon as the window shows", Ending::CloseButton, 0},
        {"the Close button a second after the window shows", Ending::CloseButton, 1000},
        {"SIGTERM after the window was moved", Ending::SignalAfterAMove, 0},
    };
    for (const bool stored : {true, false}) {
        // Without a stored place the window starts in the middle of the screen: where the first
        // run shows it.
        std::optional<QPoint> asked;
        if (stored) asked = Stored;
        for (const auto& end : endings) {
            SCOPED_TRACE(std::string(end.Name) + (stored ? ", place stored" : ", first start"));
            InstalledPlayer installed(stored ? "[MainWindow]\nWindowTop=150\nWindowLeft=200\n" : "");
            const auto tiv = installed.Start(display);
            std::optional<xcb_window_t> window;
            ASSERT_TRUE(WaitUntil([&] { return (window = display.Find("TIV", false)).has_value(); }));
            std::optional<QPoint> stands;
            if (end.End != Ending::SignalOnceCreated) {
                ASSERT_TRUE(WaitUntil([&] { return display.Viewable(*window); }));
                stands = display.Place(*window);
                if (!asked) asked = stands;
                EXPECT_EQ(stands, asked);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(end.DelayMs));
            if (end.End == Ending::SignalAfterAMove) {
                display.Move(*window, MovedTo);
                ASSERT_TRUE(WaitUntil([&] { return display.Place(*window) == MovedTo; }));
                stands = MovedTo;
            }
            if (end.End == Ending::CloseButton) {
                ASSERT_TRUE(display.ClickAt(*stands + CloseButton));
                ASSERT_TRUE(tiv->Finished());
            } else {
                ASSERT_TRUE(tiv->Terminate());
            }
            EXPECT_EQ(tiv->ExitCode(), 0);
            const std::optional<QPoint> written = WrittenPlace(installed.Settings());
            EXPECT_EQ(written, stands ? stands : asked);
        }
    }
}

TEST(PlayerWindowPlace, IsWrittenWhereTheWindowStandsUnderAWindowManager) {
    ExpectPlaceWrittenAtEveryEnd(true);
}

TEST(PlayerWindowPlace, IsWrittenWhereTheWindowStandsWithoutAWindowManager) {
    ExpectPlaceWrittenAtEveryEnd(false);
}

} // namespace
