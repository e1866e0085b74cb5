#include "winplayer/mainwindow/ScreenPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <class Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
    return {reply, &std::free};
}

xcb_connection_t* ServerOf(const QWidget& window) {
    // The offscreen platform offers an X11 interface too, without a server behind it.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr || window.windowHandle() == nullptr ||
        window.internalWinId() == 0)
        return nullptr;
    return x11->connection();
}

// The window's own rectangle (inside any frame) on the screen in the server's pixels, while it is
// on the screen.
std::optional<xcb_rectangle_t> ServerRect(xcb_connection_t* connection, xcb_window_t id) {
    const auto attributes = Owned(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    const auto geometry =
        Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry) return std::nullopt;
    const auto origin = Owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!origin) return std::nullopt;
    return xcb_rectangle_t{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

// The corner of the window's frame in Qt's coordinates. A screen keeps its corner in both Qt's
// and the server's pixels; only distances scale.
QPoint FramePlace(const QWindow& handle, const xcb_rectangle_t& rect) {
    QPoint place(rect.x, rect.y);
    if (const QScreen* screen = handle.screen(); screen != nullptr && handle.devicePixelRatio() != 1.0) {
        const QPoint corner = screen->geometry().topLeft();
        place = corner + (place - corner) / handle.devicePixelRatio();
    }
    const QMargins frame = handle.frameMargins();
    return place - QPoint(frame.left(), frame.top());
}

} // namespace

std::optional<QPoint> ScreenPlace(const QWidget& window) {
    xcb_connection_t* connection = ServerOf(window);
    if (connection == nullptr) return window.pos();
    const std::optional<xcb_rectangle_t> rect = ServerRect(connection, window.internalWinId());
    if (!rect) return std::nullopt;
    return FramePlace(*window.windowHandle(), *rect);
}

void TellQtWhereItStands(const QWidget& window) {
    xcb_connection_t* connection = ServerOf(window);
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    const std::optional<xcb_rectangle_t> rect = ServerRect(connection, id);
    if (!rect || FramePlace(*window.windowHandle(), *rect) == window.pos()) return;
    // The report a window manager sends after moving a window, with the place on the screen; a
    // move request instead could undo a move the user makes meanwhile.
    xcb_configure_notify_event_t report{};
    report.response_type = XCB_CONFIGURE_NOTIFY;
    report.event = id;
    report.window = id;
    report.x = rect->x;
    report.y = rect->y;
    report.width = rect->width;
    report.height = rect->height;
    xcb_send_event(connection, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&report));
    xcb_flush(connection);
}
