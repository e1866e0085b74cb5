// An X server of the test's own: its windows as the server sees them, a window manager on it, the
// player installed and run on it, and the mouse.
#pragma once

#include "AppTestSupport.h"

#include <QPoint>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

// Places in test messages.
inline void PrintTo(const QPoint& place, std::ostream* out) {
    *out << place.x() << "," << place.y();
}

template <class Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
    return {reply, &std::free};
}

// Xvfb on a 1280 x 800 screen, on a display number it chooses itself (tests run side by side).
class XServer {
  public:
    XServer() {
        Process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        // The number comes once the server takes connections.
        std::string number;
        WaitUntil(
            [&] {
                Process.waitForReadyRead(100);
                number += Process.readAllStandardOutput().toStdString();
                return number.find('\n') != std::string::npos;
            },
            std::chrono::seconds(20));
        if (number.find('\n') != std::string::npos) Name = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer() {
        Process.terminate();
        if (!Process.waitForFinished(5000)) Process.kill();
        Process.waitForFinished(5000);
    }
    // ":<number>"; empty when the server did not start.
    std::string Name;

  private:
    QProcess Process;
};

class X11Display {
  public:
    X11Display() : Connection(xcb_connect(Server.Name.c_str(), nullptr)) {
        if (!Server.Name.empty() && xcb_connection_has_error(Connection) == 0)
            Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
    }
    ~X11Display() { xcb_disconnect(Connection); }
    // The environment of a program on this display.
    QProcessEnvironment
    Environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const {
        env.insert("DISPLAY", QString::fromStdString(Server.Name));
        env.remove("XAUTHORITY");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool Open() const { return Root != XCB_NONE; }
    xcb_connection_t* Link() const { return Connection; }
    xcb_window_t RootWindow() const { return Root; }

    xcb_atom_t Atom(const char* name) const {
        const auto reply = Owned(xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }
    std::string Name(xcb_window_t window) const {
        const auto reply = Owned(xcb_get_property_reply(
            Connection,
            xcb_get_property(Connection, 0, window, Atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        if (!reply) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    }
    bool Viewable(xcb_window_t window) const {
        const auto reply = Owned(xcb_get_window_attributes_reply(
            Connection, xcb_get_window_attributes(Connection, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The application window of that name, under a window manager's frame or not; viewable only
    // when asked for.
    std::optional<xcb_window_t> Find(const std::string& name, bool viewable = true) const {
        return FindUnder(Root, name, viewable);
    }
    // The window's top-left corner on the screen.
    QPoint Place(xcb_window_t window) const {
        const auto reply = Owned(xcb_translate_coordinates_reply(
            Connection, xcb_translate_coordinates(Connection, window, Root, 0, 0), nullptr));
        return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    }
    // Asks for the window to be moved, as a program that moves windows does (under a window
    // manager the request goes to it).
    void Move(xcb_window_t window, QPoint to) const {
        const uint32_t place[] = {static_cast<uint32_t>(to.x()), static_cast<uint32_t>(to.y())};
        xcb_configure_window(Connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        xcb_flush(Connection);
    }

    // Clicks the left mouse button at that point of the screen, as the user does.
    bool ClickAt(QPoint at) const {
        QProcess xdotool;
        xdotool.setProcessEnvironment(Environment());
        xdotool.start("xdotool",
                      {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
               xdotool.exitCode() == 0;
    }

  private:
    std::optional<xcb_window_t> FindUnder(xcb_window_t parent, const std::string& name, bool viewable) const {
        const auto tree =
            Owned(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, parent), nullptr));
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (Name(children[i]) == name && (!viewable || Viewable(children[i]))) return children[i];
            if (parent == Root)
                if (const auto found = FindUnder(children[i], name, viewable)) return found;
        }
        return std::nullopt;
    }

    XServer Server;
    xcb_connection_t* Connection;
    xcb_window_t Root = XCB_NONE;
};

// openbox on the tests' display for as long as it lives, with a home of its own.
class WindowManager {
  public:
    WindowManager(const X11Display& display, const fs::path& home) {
        QProcessEnvironment env = display.Environment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        Process.setProcessEnvironment(env);
        Process.start("openbox", {"--sm-disable"});
        const xcb_atom_t check = display.Atom("_NET_SUPPORTING_WM_CHECK");
        Running =
            Process.waitForStarted(5000) && WaitUntil([&] {
                const auto reply = Owned(xcb_get_property_reply(
                    display.Link(),
                    xcb_get_property(display.Link(), 0, display.RootWindow(), check, XCB_ATOM_WINDOW, 0, 1),
                    nullptr));
                return reply && xcb_get_property_value_length(reply.get()) == 4;
            });
    }
    ~WindowManager() {
        Process.terminate();
        if (!Process.waitForFinished(5000)) Process.kill();
        Process.waitForFinished(5000);
    }
    bool Running = false;
    QProcess Process;
};

// The player installed with its plug-ins in a scratch folder, run on the tests' display.
struct InstalledPlayer {
    explicit InstalledPlayer(const std::string& settings) {
        fs::create_directories(Program.parent_path());
        fs::copy_file(TIV_PROGRAM, Program);
        fs::create_directory_symlink(TIV_PLUGIN_DIR, Program.parent_path() / "plugins");
        // The streaming path: SDL's dummy driver stands for a sound card.
        WriteText(Settings(), "[Options]\nForceWaveOut=false\n" + settings);
    }
    std::unique_ptr<TivProcess> Start(const X11Display& display, const QStringList& arguments = {}) const {
        QProcessEnvironment env = display.Environment(desktop.Environment());
        env.insert("QT_QPA_PLATFORM", "xcb");
        return std::make_unique<TivProcess>(Program.string(), env, arguments);
    }
    fs::path Settings() const { return Program.parent_path() / "tiv.ini"; }

    TestDesktop desktop;
    fs::path Program = desktop.Folder / "installed/tiv";
};
