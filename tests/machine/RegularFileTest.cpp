// Opening files that must be ordinary files: what is refused, and why, and reading what opens.
#include "platform/files/RegularFile.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Each special file is opened twice. By default every one is refused; with EmptyFile::Allowed only
// the empty one opens, with refusal None, and the others keep their refusal.
TEST(RegularFile, RefusesFoldersPipesDevicesAndOnRequestEmptyFiles) {
    const SpecialFiles files(".bin");
    // These are matched to files.All by position, so their order must follow SpecialFiles; the
    // size check catches a count that drifts.
    const FileRefusal expected[] = {FileRefusal::NotRegular, FileRefusal::Folder, FileRefusal::NotRegular,
                                    FileRefusal::Empty};
    ASSERT_EQ(files.All.size(), std::size(expected));
    for (size_t i = 0; i < files.All.size(); ++i) {
        const SpecialFile& file = files.All[i];
        SCOPED_TRACE(file.Kind);
        const RegularFile refused(file.Path);
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.Refusal(), expected[i]);
        const RegularFile allowed(file.Path, EmptyFile::Allowed);
        EXPECT_EQ(bool(allowed), file.Empty);
        EXPECT_EQ(allowed.Refusal(), file.Empty ? FileRefusal::None : expected[i]);
    }
    // A path that cannot be opened at all reports CannotOpen rather than any kind of file.
    const RegularFile missing("/nonexistent/file");
    EXPECT_EQ(missing.Refusal(), FileRefusal::CannotOpen);
    EXPECT_STREQ(FileRefusalText(FileRefusal::Folder), "is a folder");
}

TEST(RegularFile, ReadsAtOffsetsAndStopsAtTheEnd) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tiv-regular-file-test.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    {
        RegularFile file(path.string());
        ASSERT_TRUE(file);
        EXPECT_EQ(file.Size(), 10u);
        char bytes[8] = {};
        // ReadAt takes a buffer, a count and an offset, and returns the bytes read: 4 bytes from
        // offset 3 of the ten digits give 3456.
        EXPECT_EQ(file.ReadAt(bytes, 4, 3), 4u);
        EXPECT_EQ(std::string(bytes, 4), "3456");
        EXPECT_EQ(file.ReadAt(bytes, 8, 6), 4u); // short at the end
        // An offset past the end returns 0 bytes.
        EXPECT_EQ(file.ReadAt(bytes, 8, 20), 0u);
        char all[10];
        EXPECT_TRUE(file.ReadAll(all));
        EXPECT_EQ(std::string(all, 10), "0123456789");
        // Release hands the descriptor to the caller, who must close it; the object then tests
        // false.
        const int fd = file.Release();
        EXPECT_GE(fd, 0);
        EXPECT_FALSE(file);
        ::close(fd);
    }
    std::filesystem::remove(path);
}
