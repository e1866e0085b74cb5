// Moving files without replacing others: within one file system and across two.

#include "FileMove.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using tarnolux::FileMoveResult;
using tarnolux::moveFileNoReplace;
using testsupport::TempFolder;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A scratch folder on the tmpfs of /dev/shm when there is one, else beside the other.
struct SecondFolder {
    SecondFolder() {
        std::error_code error;
        const fs::path base =
            fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("tarnolux-move-" + std::to_string(std::random_device()()));
        fs::create_directories(path);
    }
    ~SecondFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

dev_t deviceOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

} // namespace

TEST(FileMove, MovesButNeverReplacesAnotherFile) {
    TempFolder folder;
    SecondFolder other;
    if (deviceOf(folder.path()) == deviceOf(other.path))
        std::cout << "no second file system: the copying move runs as a rename\n";
    for (const std::string& target : {folder.file("to"), other.file("to")}) {
        SCOPED_TRACE(target);
        fs::create_directories(target);
        const std::string source = folder.write("from/a.mod", bytes("module a"));
        const auto time = fs::last_write_time(source) - std::chrono::hours(30);
        fs::last_write_time(source, time);
        std::string error;
        EXPECT_EQ(moveFileNoReplace(source, target + "/a.mod", error), FileMoveResult::Moved) << error;
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_FALSE(fs::exists(source));
        EXPECT_EQ(testsupport::readAll(target + "/a.mod"), bytes("module a"));
        EXPECT_EQ(fs::last_write_time(target + "/a.mod"), time);

        // Another file of that name stays, and so does the one that would have replaced it.
        const std::string second = folder.write("from/a.mod", bytes("another a"));
        EXPECT_EQ(moveFileNoReplace(second, target + "/a.mod", error), FileMoveResult::DestinationExists);
        EXPECT_EQ(testsupport::readAll(target + "/a.mod"), bytes("module a"));
        EXPECT_EQ(testsupport::readAll(second), bytes("another a"));

        // Nothing to move: the same file, or none at all.
        EXPECT_EQ(moveFileNoReplace(target + "/a.mod", target + "/./a.mod", error), FileMoveResult::SameFile);
        EXPECT_EQ(moveFileNoReplace(folder.file("from/gone.mod"), target + "/gone.mod", error),
                  FileMoveResult::Failed);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(target + "/gone.mod"));
        // A folder that is not there takes nothing, and the source stays.
        EXPECT_EQ(moveFileNoReplace(second, target + "/missing/a.mod", error), FileMoveResult::Failed);
        EXPECT_TRUE(fs::exists(second));
        fs::remove(second);
    }
}

// A full disk is told as such, not as some other error, and leaves nothing behind.
TEST(FileMove, AFullDiskSaysSo) {
    TempFolder folder;
    const std::string source =
        folder.write("a.mod", testsupport::readAll(testsupport::testdata("modules/mod/ponylips.mod")));
    {
        const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(from, 0);
        if (full < 0) GTEST_SKIP() << "no /dev/full";
        std::string error;
        EXPECT_FALSE(tarnolux::copyFileData(from, full, error));
        EXPECT_EQ(error, "No space left on device");
        ::close(from);
        ::close(full);
    }
    // The whole move onto a file system too small for the file, where one can be mounted.
    const std::string small = folder.file("small");
    const std::optional<std::string> found = testsupport::inSmallFileSystem(small, "8k", [&] {
        std::string error;
        const FileMoveResult result = moveFileNoReplace(source, small + "/a.mod", error);
        return std::to_string(int(result)) + ":" + std::to_string(fs::exists(small + "/a.mod")) + ":" +
               std::to_string(fs::exists(source)) + ":" + error;
    });
    if (!found) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(*found, std::to_string(int(FileMoveResult::Failed)) + ":0:1:No space left on device");
}
