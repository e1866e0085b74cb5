// Files dragged from another program and dropped onto the player's windows over the X display's
// own drag-and-drop protocol (XDND): the program they come from is answered at once, taken or
// not, also when the drop brings a box that waits for the user.
#include "X11Support.h"

#include "winplayer/playlist/PlaylistFile.h"

#include <QUrl>

#include <set>

namespace {

const fs::path Plain = fs::canonical(fs::path(TIV_TESTDATA) / "sndh/plain");

// The drag's source, as a file manager is one: it owns the drag's data and answers the target's
// requests for it while it waits.
class DragSource {
  public:
    explicit DragSource(const X11Display& display) : X(display), Window(xcb_generate_id(display.Link())) {
        xcb_create_window(X.Link(), XCB_COPY_FROM_PARENT, Window, X.RootWindow(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(X.Link());
    }
    ~DragSource() {
        xcb_destroy_window(X.Link(), Window);
        xcb_flush(X.Link());
    }

    struct Answer {
        bool Entered = false;  // the target said it takes the drag where it was dropped
        bool Finished = false; // XdndFinished came
        bool Taken = false;
        xcb_atom_t Action = XCB_NONE;
    };
    // Drags the files over the target window to that point of the screen and drops them there;
    // waits for the drop's answer up to the limit.
    Answer Drop(xcb_window_t target, QPoint at, const std::vector<std::string>& files,
                std::chrono::milliseconds limit) {
        for (const std::string& file : files)
            UriList += QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded().toStdString() + "\r\n";
        xcb_set_selection_owner(X.Link(), Window, X.Atom("XdndSelection"), XCB_CURRENT_TIME);
        Send(target, "XdndEnter", {Window, 5u << 24, X.Atom("text/uri-list"), 0, 0});
        Send(target, "XdndPosition",
             {Window, 0, static_cast<uint32_t>(at.x() << 16 | at.y()), XCB_CURRENT_TIME,
              X.Atom("XdndActionCopy")});
        Answer answer;
        const auto status = Await("XdndStatus", limit);
        if (!status || (status->data.data32[1] & 1) == 0) {
            Send(target, "XdndLeave", {Window, 0, 0, 0, 0});
            return answer;
        }
        answer.Entered = true;
        Send(target, "XdndDrop", {Window, 0, XCB_CURRENT_TIME, 0, 0});
        const auto finished = Await("XdndFinished", limit);
        if (!finished) return answer;
        answer.Finished = true;
        answer.Taken = (finished->data.data32[1] & 1) != 0;
        answer.Action = finished->data.data32[2];
        return answer;
    }

  private:
    void Send(xcb_window_t target, const char* type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = X.Atom(type);
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(X.Link(), 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(X.Link());
    }
    // The client message of that type, answering the target's data requests meanwhile.
    std::optional<xcb_client_message_event_t> Await(const char* type, std::chrono::milliseconds limit) {
        const xcb_atom_t wanted = X.Atom(type);
        std::optional<xcb_client_message_event_t> got;
        WaitUntil(
            [&] {
                while (const auto event = Owned(xcb_poll_for_event(X.Link()))) {
                    const uint8_t kind = event->response_type & 0x7f;
                    if (kind == XCB_SELECTION_REQUEST)
                        Serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
                    if (kind == XCB_CLIENT_MESSAGE) {
                        const auto& message =
                            *reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                        if (message.type == wanted) got = message;
                    }
                }
                return got.has_value();
            },
            limit);
        return got;
    }
    void Serve(const xcb_selection_request_event_t& request) {
        const xcb_atom_t uriList = X.Atom("text/uri-list"), targets = X.Atom("TARGETS");
        const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        if (request.target == uriList) {
            xcb_change_property(X.Link(), XCB_PROP_MODE_REPLACE, request.requestor, property, uriList, 8,
                                static_cast<uint32_t>(UriList.size()), UriList.data());
        } else if (request.target == targets) {
            const xcb_atom_t offered[] = {targets, uriList};
            xcb_change_property(X.Link(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                32, 2, offered);
        } else {
            notify.property = XCB_NONE;
        }
        xcb_send_event(X.Link(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(X.Link());
    }

    const X11Display& X;
    xcb_window_t Window;
    std::string UriList;
};

std::vector<std::string> SavedPlaylist(const fs::path& file) {
    PlaylistFileContents saved;
    std::string error;
    std::vector<std::string> paths;
    if (!ReadPlaylistFile(file.string(), true, saved, error)) return paths;
    for (const auto& entry : saved.Entries) paths.push_back(entry.Path());
    return paths;
}

// A drop onto the main window replaces the playlist, one onto the playlist window's list adds to
// it; either is answered before what it brings is done, so that a box that tells what could not
// be added never keeps the dragging program waiting. The drop counts as taken, as a copy, when
// something of it can be added.
TEST(PlayerFileDrop, IsAnsweredBeforeAnyBoxShows) {
    X11Display display;
    ASSERT_TRUE(display.Open());
    ScratchFolder folder;
    WriteText(folder / "notes.txt", "some notes");
    const std::string notes = (folder / "notes.txt").string();
    // A TFMX song file without its sample file gives no entry.
    fs::create_symlink(fs::path(TIV_TESTDATA) / "tfmx/mdat.Turrican2_loader",
                       folder / "mdat.Turrican2_loader");
    const std::string loneSong = (folder / "mdat.Turrican2_loader").string();
    const std::string tune = (Plain / "Mad_Max__Loading.sndh").string();
    const std::string first = (Plain / "Damo__DMA_Deep_Blue.sndh").string();
    const struct {
        const char* Name;
        const char* Window;
        std::vector<std::string> Dropped;
        bool Taken, Box;
        std::vector<std::string> Playlist; // saved at the end
    } cases[] = {
        {"main window, nothing can be added", "TIV", {notes}, false, true, {first}},
        {"main window, a tune among them", "TIV", {notes, tune}, true, true, {tune}},
        {"main window, a tune", "TIV", {tune}, true, false, {tune}},
        {"playlist window, nothing can be added", "Playlist", {notes}, false, true, {first}},
        {"playlist window, a tune among them", "Playlist", {tune, notes}, true, true, {first, tune}},
#ifdef TIV_WITH_TFMX
        {"main window, a lone song file", "TIV", {loneSong}, false, true, {first}},
        {"playlist window, a lone song file", "Playlist", {loneSong}, false, true, {first}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        InstalledPlayer installed("[PlaylistWindow]\nWindowVisible=true\n");
        const auto tiv = installed.Start(display, {QString::fromStdString(first)});
        std::optional<xcb_window_t> target;
        ASSERT_TRUE(WaitUntil([&] { return (target = display.Find(c.Window)).has_value(); }));
        ASSERT_TRUE(WaitUntil([&] { return display.Find("TIV") && display.Find("Playlist"); }));
        // The lower half of the window: over the list in the playlist window.
        const QPoint at = display.Place(*target) + QPoint(160, 100);

        DragSource source(display);
        const DragSource::Answer answer = source.Drop(*target, at, c.Dropped, std::chrono::seconds(10));
        ASSERT_TRUE(answer.Entered);
        EXPECT_TRUE(answer.Finished);
        EXPECT_EQ(answer.Taken, c.Taken);
        EXPECT_EQ(answer.Action, c.Taken ? display.Atom("XdndActionCopy") : XCB_NONE);
        if (c.Box) {
            EXPECT_TRUE(WaitUntil([&] { return display.Find("TIV - Load error").has_value(); }));
        }
        ASSERT_TRUE(tiv->Terminate());
        EXPECT_EQ(SavedPlaylist(installed.Program.parent_path() / DefaultPlaylistName), c.Playlist);
    }
}

// The window's frame on the screen as the X server has it: the window manager's frame around it
// where there is one.
QRect FrameOnScreen(const X11Display& display, xcb_window_t window) {
    xcb_window_t frame = window;
    for (;;) {
        const auto tree =
            Owned(xcb_query_tree_reply(display.Link(), xcb_query_tree(display.Link(), frame), nullptr));
        if (!tree || tree->parent == display.RootWindow() || tree->parent == XCB_NONE) break;
        frame = tree->parent;
    }
    const auto geometry =
        Owned(xcb_get_geometry_reply(display.Link(), xcb_get_geometry(display.Link(), frame), nullptr));
    if (!geometry) return {};
    return QRect(display.Place(frame), QSize(geometry->width + 2 * geometry->border_width,
                                             geometry->height + 2 * geometry->border_width));
}

// Dropped onto the player under a window manager on an 800-pixel-tall screen: a folder of TFMX
// pairs with notes, a picture, a list and Amiga icons beside them brings no box; one of 25 damaged
// tunes brings a Load error box that keeps within the screen, and Return (its OK button) closes it.
TEST(PlayerFileDrop, AGoodFolderBringsNoBoxAndATallBoxKeepsWithinTheScreen) {
#ifndef TIV_WITH_TFMX
    GTEST_SKIP() << "the TFMX plug-in is not built";
#else
    X11Display display;
    ASSERT_TRUE(display.Open());
    ScratchFolder wmHome;
    WindowManager manager(display, wmHome.Path);
    ASSERT_TRUE(manager.Running);
    ScratchFolder folder;
    const fs::path pairs = folder / "TFMX";
    fs::create_directories(pairs);
    for (const auto& file : fs::directory_iterator(fs::path(TIV_TESTDATA) / "tfmx"))
        fs::create_symlink(file.path(), pairs / file.path().filename());
    WriteText(pairs / "readme.txt", "ripped from the disks");
    WriteText(pairs / "cover.png", "\x89PNG\r\n");
    WriteText(pairs / "list.m3u", "#EXTM3U\nmdat.GemX_ingame\n");
    // Amiga icons: that of a song, and those of folders called after their format.
    const std::string icon = std::string("\xE3\x10\x00\x01", 4) + std::string(74, '\0');
    for (const char* name : {"mdat.GemX_ingame.info", "SNDH.info"}) WriteText(pairs / name, icon);
    fs::copy_file(fs::path(TIV_TESTDATA) / "tfmx/mdat.GemX_ingame", pairs / "TFMX.info");
    const fs::path damaged = folder / "damaged";
    fs::create_directories(damaged);
    const std::string bytes = ReadText(Plain / "Mad_Max__Loading.sndh").substr(0, 64); // cut short
    for (int i = 0; i < 25; ++i)
        WriteText(damaged / ("Composer_Name__A_Rather_Long_Tune_Title_" + std::to_string(i) + ".sndh"),
                  bytes);

    InstalledPlayer installed("");
    const auto tiv = installed.Start(display);
    std::optional<xcb_window_t> target;
    ASSERT_TRUE(WaitUntil([&] { return (target = display.Find("TIV")).has_value(); }));
    const QPoint at = display.Place(*target) + QPoint(160, 70);

    DragSource first(display);
    const DragSource::Answer good = first.Drop(*target, at, {pairs.string()}, std::chrono::seconds(10));
    EXPECT_TRUE(good.Taken);
    EXPECT_FALSE(
        WaitUntil([&] { return display.Find("TIV - Load error").has_value(); }, std::chrono::seconds(3)));

    DragSource second(display);
    const DragSource::Answer bad = second.Drop(*target, at, {damaged.string()}, std::chrono::seconds(10));
    EXPECT_FALSE(bad.Taken);
    std::optional<xcb_window_t> box;
    ASSERT_TRUE(WaitUntil([&] { return (box = display.Find("TIV - Load error")).has_value(); }));
    // Once the window manager has framed and placed it.
    QRect frame;
    WaitUntil([&] { return (frame = FrameOnScreen(display, *box)).top() > 0; }, std::chrono::seconds(2));
    const QRect screen(0, 0, 1280, 800);
    EXPECT_TRUE(screen.contains(frame)) << frame.top() << " " << frame.height();
    QProcess xdotool;
    xdotool.setProcessEnvironment(display.Environment());
    xdotool.start("xdotool", {"windowactivate", "--sync", QString::number(*box), "key", "Return"});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    EXPECT_TRUE(WaitUntil([&] { return !display.Find("TIV - Load error").has_value(); }));
    ASSERT_TRUE(tiv->Terminate());
    // The folder's songs, and nothing else, are the list.
    std::set<std::string> songs, listed;
    for (const auto& file : fs::directory_iterator(pairs))
        if (file.path().filename().string().starts_with("mdat.") && file.path().extension() != ".info")
            songs.insert(file.path().string());
    for (const std::string& path : SavedPlaylist(installed.Program.parent_path() / DefaultPlaylistName))
        listed.insert(path);
    EXPECT_EQ(listed, songs);
#endif
}

} // namespace
