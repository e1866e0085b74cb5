// Replacing a file's contents as an ordinary user: what may not be written stays as it is, and
// what is written keeps its mode, owner, group and other names. Root may write anything, so when
// the tests run as root each save runs in a child process as the user "nobody".
#include "platform/files/ReplaceFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

uid_t SaverUid() {
    if (geteuid() != 0) return geteuid();
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}
gid_t SaverGid() {
    if (geteuid() != 0) return getegid();
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_gid : 65534;
}

// Saves as the saving user: true when ReplaceFileContents reported success.
bool SaveAsUser(const fs::path& path, const std::string& text) {
    const auto save = [&] {
        std::string error;
        const bool saved = ReplaceFileContents(
            path.string(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
        return saved == error.empty() && saved;
    };
    if (geteuid() != 0) return save();
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(SaverGid()) != 0 || setuid(SaverUid()) != 0) _exit(2);
        _exit(save() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become the saving user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct stat Status(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// A folder of the saving user's, with files of its own.
struct UserFolder {
    UserFolder() {
        std::string pattern = (fs::temp_directory_path() / "tiv-replace-XXXXXX").string();
        Path = mkdtemp(pattern.data());
        Own(Path);
    }
    ~UserFolder() {
        chmod(Path.c_str(), 0700);
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    fs::path File(const std::string& name, const std::string& text, mode_t mode) const {
        const fs::path path = Path / name;
        std::ofstream(path, std::ios::binary) << text;
        Own(path);
        chmod(path.c_str(), mode);
        return path;
    }
    static void Own(const fs::path& path) {
        if (geteuid() == 0) {
            EXPECT_EQ(chown(path.c_str(), SaverUid(), SaverGid()), 0);
        }
    }
    size_t Count() const { return size_t(std::distance(fs::directory_iterator(Path), {})); }
    fs::path Path;
};

TEST(ReplaceFile, AFileTheUserMayNotWriteStaysAsItIs) {
    UserFolder folder;
    const fs::path file = folder.File("tune.sndh", "old contents", 0444);
    EXPECT_FALSE(SaveAsUser(file, "new contents"));
    EXPECT_EQ(Read(file), "old contents");
    EXPECT_EQ(Status(file).st_mode & 07777, 0444u);
    EXPECT_EQ(folder.Count(), 1u); // nothing left behind
}

TEST(ReplaceFile, ModeOwnerGroupAndOtherNamesAreKept) {
    UserFolder folder;
    // An ordinary save: a new file takes the old one's place, with its mode.
    const fs::path plain = folder.File("plain.sndh", "old", 0640);
    const ino_t plainNode = Status(plain).st_ino;
    ASSERT_TRUE(SaveAsUser(plain, "new contents"));
    EXPECT_EQ(Read(plain), "new contents");
    EXPECT_EQ(Status(plain).st_mode & 07777, 0640u);
    EXPECT_NE(Status(plain).st_ino, plainNode);

    // A file with a second name: both names see the new contents.
    const fs::path linked = folder.File("linked.sndh", "old contents, longer than the new", 0644);
    const fs::path other = folder.Path / "other-name.sndh";
    fs::create_hard_link(linked, other);
    ASSERT_TRUE(SaveAsUser(linked, "new"));
    EXPECT_EQ(Read(linked), "new");
    EXPECT_EQ(Read(other), "new");
    EXPECT_EQ(Status(linked).st_ino, Status(other).st_ino);
    EXPECT_EQ(folder.Count(), 3u);

    // An owner or a group the new file could not get: they stay.
    if (geteuid() == 0) {
        struct Case {
            uid_t Owner;
            gid_t Group;
            mode_t Mode;
        };
        for (const Case& c : {Case{SaverUid(), 0, 0664}, Case{0, 0, 0666}}) {
            const fs::path shared = folder.File("shared.sndh", "old", c.Mode);
            ASSERT_EQ(chown(shared.c_str(), c.Owner, c.Group), 0);
            ASSERT_TRUE(SaveAsUser(shared, "new contents")) << c.Owner;
            EXPECT_EQ(Read(shared), "new contents");
            EXPECT_EQ(Status(shared).st_uid, c.Owner);
            EXPECT_EQ(Status(shared).st_gid, c.Group);
            EXPECT_EQ(Status(shared).st_mode & 07777, c.Mode);
        }
    }
}

TEST(ReplaceFile, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
    UserFolder folder;
    const fs::path file = folder.File("tune.sndh", "old contents", 0644);
    ASSERT_EQ(chmod(folder.Path.c_str(), 0555), 0);
    EXPECT_TRUE(SaveAsUser(file, "new"));
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(folder.Count(), 1u);
    // A file that is not there cannot be made in such a folder.
    EXPECT_FALSE(SaveAsUser(folder.Path / "new.sndh", "new"));
}

} // namespace
