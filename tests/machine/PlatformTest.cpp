/*
 * Tests the window-message queue and the message-box hook. Posts from several threads to one
 * handle arrive in order within each thread, and each post calls the installed wakeup. Destroyed
 * and null handles refuse posts, and MessageBox returns whatever the installed handler returns.
 */
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(WindowMessages, PostsFromManyThreadsArriveInOrderPerThread) {
    HWND window = CreateWindowHandle();
    HWND other = CreateWindowHandle();
    ASSERT_NE(window, other);
    std::atomic<int> wakeups = 0;
    // The wakeup runs on the poster threads, so the counter is atomic; the previous wakeup is
    // restored only after every poster has joined.
    const PostWakeup previous = SetPostWakeup([&] { ++wakeups; });
    constexpr int Threads = 4, PerThread = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.emplace_back([=] {
            for (int i = 0; i < PerThread; ++i)
                EXPECT_TRUE(PostMessage(window, WM_USER + 12, WPARAM(t), LPARAM(i)));
        });
    }
    // This post goes to a second handle while the posters run; it must stay out of window's queue
    // and accounts for the +1 in the wakeup count.
    PostMessage(other, WM_ACTIVATE, WA_ACTIVE, 0);
    for (auto& poster : posters) poster.join();
    SetPostWakeup(previous);

    const auto messages = TakePostedMessages(window);
    ASSERT_EQ(messages.size(), size_t(Threads * PerThread));
    // next[t] is the LParam expected next from thread t; threads may interleave, but each must
    // deliver 0 to 499 in order.
    std::vector<LPARAM> next(Threads, 0);
    for (const PostedMessage& m : messages) {
        EXPECT_EQ(m.Window, window);
        EXPECT_EQ(m.Message, WM_USER + 12);
        EXPECT_EQ(m.LParam, next[m.WParam]++);
    }
    EXPECT_EQ(wakeups, Threads * PerThread + 1);
    EXPECT_TRUE(TakePostedMessages(window).empty());
    ASSERT_EQ(TakePostedMessages(other).size(), 1u);
    DestroyWindowHandle(window);
    DestroyWindowHandle(other);
}

TEST(WindowMessages, DeadOrNullHandlesRefusePosts) {
    HWND window = CreateWindowHandle();
    EXPECT_TRUE(IsWindow(window));
    PostMessage(window, WM_ACTIVATE, WA_ACTIVE, 0);
    DestroyWindowHandle(window);
    EXPECT_FALSE(IsWindow(window));
    // The message posted before the destroy is not returned afterwards either.
    EXPECT_FALSE(PostMessage(window, WM_ACTIVATE, WA_ACTIVE, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_ACTIVATE, WA_ACTIVE, 0));
    EXPECT_TRUE(TakePostedMessages(window).empty());
}

TEST(MessageBoxes, GoToTheInstalledHandler) {
    std::vector<std::string> shown;
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const std::string& text, const std::string& caption, UINT type) {
            shown.push_back(caption + "|" + text);
            return type == MB_YESNO ? IDNO : IDOK;
        });
    // The handler answers IDNO to MB_YESNO and IDOK otherwise, and records caption|text in call
    // order.
    EXPECT_EQ(MessageBox(nullptr, "Sure?", "tiv", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Done", "tiv", MB_OK), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"tiv|Sure?", "tiv|Done"}));
    SetMessageBoxHandler(previous);
}

} // namespace
