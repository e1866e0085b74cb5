// A small file system for tests of what happens when a disk fills: work runs in a child process
// that sees a tmpfs of its own on a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs work in a child process that sees a small file system (a tmpfs of the given size, as
// "64k") mounted on folder, in a mount namespace of its own, and returns the text work returned;
// nothing where no such file system can be mounted here. Only the text leaves the child: work
// tells its findings through it, not through assertions. The child runs as the caller (as root
// in CI): work that needs an ordinary user's limits takes them on itself, after the mount.
inline std::optional<std::string> inSmallFileSystem(const std::string& folder, const std::string& size,
                                                    const std::function<std::string()>& work) {
    std::filesystem::create_directories(folder);
    int answer[2];
    if (::pipe(answer) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(answer[0]);
        std::string text = "skip";
        const std::string options = "size=" + size;
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("small-test-fs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            text = "ran:" + work();
        (void)!::write(answer[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text.rfind("ran:", 0) != 0) return std::nullopt;
    return text.substr(4);
}

} // namespace testsupport
