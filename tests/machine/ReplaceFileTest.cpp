// Replacing a file's contents as an ordinary user: what may not be written stays as it is, and
// what is written keeps its mode, owner, group and other names; a disk that fills leaves the old
// contents as they were. Root may write anything, so when the tests run as root each save runs in
// a child process as the user "nobody".
#include "platform/files/ReplaceFile.h"

#include "tests/support/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// How the file system answers a reservation of room: as it does, or, as a test sets it, as one
// that reserves nothing, or one that says it has reserved room and yet needs new room for every
// block it overwrites (as file systems do that copy on write).
enum class Reservations { AsTheFileSystemDoes, NotMade, OnlyClaimed };
namespace {
Reservations FileSystemReservations = Reservations::AsTheFileSystemDoes;
}
extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length) {
    switch (FileSystemReservations) {
    case Reservations::NotMade:
        errno = EOPNOTSUPP;
        return -1;
    case Reservations::OnlyClaimed:
        return 0;
    default:
        return int(syscall(SYS_fallocate, descriptor, mode, offset, length));
    }
}
extern "C" int fallocate64(int descriptor, int mode, off64_t offset, off64_t length) {
    return fallocate(descriptor, mode, offset, length);
}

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
        const Replacement saved = ReplaceFileContents(
            path.string(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
        return error.empty() == (saved == Replacement::Done) && saved == Replacement::Done;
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

std::string Contents(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(uint8_t(i * 7 + seed) % 251);
    return bytes;
}

const char* Name(Replacement replacement) {
    switch (replacement) {
    case Replacement::Done:
        return "done";
    case Replacement::Unchanged:
        return "unchanged";
    case Replacement::Damaged:
        return "damaged";
    case Replacement::Differs:
        return "differs";
    }
    return "?";
}

// What a file holds, told against the old and the new contents.
std::string Held(const fs::path& path, const std::string& old, const std::string& updated) {
    const std::string held = Read(path);
    if (held == old) return "old";
    if (held == updated) return "new";
    if (held.size() < updated.size() && updated.compare(0, held.size(), held) == 0) return "start of new";
    return "other (" + std::to_string(held.size()) + " bytes)";
}

enum class Place {
    SecondName,     // the file has another name in its folder
    ReadOnlyFolder, // the saving user may write the file, not its folder
};

struct Scene {
    Place Where;
    Reservations Room;
    size_t OldSize, NewSize;
    mode_t Mode;
};

constexpr size_t Free = 8192; // room left on the file system

// Replaces a file as the user "nobody" on a 128 KB file system with Free bytes left, and tells
// how the call said it went, what the file then holds (read back as root), what its other name
// holds, and how many entries its folder has; nothing where no such file system can be mounted.
std::optional<std::string> ReplaceOnSmallDisk(const Scene& scene) {
    std::string pattern = (fs::temp_directory_path() / "tiv-small-XXXXXX").string();
    const fs::path mount = mkdtemp(pattern.data());
    const std::optional<std::string> told =
        testsupport::inSmallFileSystem(mount, "128k", [&]() -> std::string {
            const fs::path folder = mount / "tunes";
            fs::create_directory(folder);
            const fs::path file = folder / "tune.sndh";
            const std::string old = Contents(scene.OldSize, 1), updated = Contents(scene.NewSize, 2);
            std::ofstream(file, std::ios::binary) << old;
            if (chown(folder.c_str(), SaverUid(), SaverGid()) != 0 ||
                chown(file.c_str(), SaverUid(), SaverGid()) != 0 || chmod(file.c_str(), scene.Mode) != 0)
                return "cannot set up";
            const fs::path other = folder / "second-name.sndh";
            if (scene.Where == Place::SecondName)
                fs::create_hard_link(file, other);
            else if (chmod(folder.c_str(), 0555) != 0)
                return "cannot set up";
            struct statvfs room {};
            statvfs(mount.c_str(), &room);
            const size_t left = size_t(room.f_bavail) * room.f_bsize;
            if (left < Free) return "too little room";
            std::ofstream(mount / "filler", std::ios::binary) << std::string(left - Free, 'f');

            // The save, as the user; root again to read back.
            if (setgroups(0, nullptr) != 0 || setresgid(SaverGid(), SaverGid(), 0) != 0 ||
                setresuid(SaverUid(), SaverUid(), 0) != 0)
                return "cannot become the saving user";
            FileSystemReservations = scene.Room;
            std::string error;
            const Replacement result = ReplaceFileContents(
                file.string(), {reinterpret_cast<const uint8_t*>(updated.data()), updated.size()}, error);
            FileSystemReservations = Reservations::AsTheFileSystemDoes;
            if (seteuid(0) != 0 || setegid(0) != 0) return "cannot read back";

            std::string report = std::string(Name(result)) + (error.empty() ? "" : " (" + error + ")") +
                                 ", " + Held(file, old, updated);
            if (scene.Where == Place::SecondName)
                report += ", second name: " + (Status(other).st_ino == Status(file).st_ino
                                                   ? Held(other, old, updated)
                                                   : std::string("another file"));
            return report + ", " + std::to_string(std::distance(fs::directory_iterator(folder), {})) +
                   " in the folder";
        });
    std::error_code ignored;
    fs::remove_all(mount, ignored);
    return told;
}

// A file written in place (it has a second name, or lies in a folder the user may not write to)
// on a file system that fills: it takes the new contents where they fit whole, else it keeps the
// old ones, and the call says which. So also on a file system that reserves no room, and on one
// where a write fails after all: the old contents are put back. Only a file whose old contents
// are not known (the user may not read it) can be left half written there, and the call says so.
TEST(ReplaceFile, AFileWrittenInPlaceOnAFullDiskKeepsItsOldContents) {
    const std::string full = "unchanged (No space left on device), old";
    const struct Case {
        const char* Name;
        size_t OldSize, NewSize;
        mode_t Mode;
        std::string Told[3]; // how the call went and what the file holds, per Reservations
    } Cases[] = {
        {"growing beyond the room left", 40000, 60000, 0644, {full, full, full}},
        {"growing within it", 40000, 40000 + Free - 4096, 0644, {"done, new", "done, new", "done, new"}},
        {"the same size", 40000, 40000, 0644, {"done, new", "done, new", "done, new"}},
        {"shrinking", 40000, 20000, 0644, {"done, new", "done, new", "done, new"}},
        {"growing, a file the user may not read",
         40000,
         60000,
         0200,
         {full, full, "damaged (No space left on device), start of new"}},
    };
    for (const Case& c : Cases) {
        for (const Place where : {Place::SecondName, Place::ReadOnlyFolder}) {
            for (const Reservations room :
                 {Reservations::AsTheFileSystemDoes, Reservations::NotMade, Reservations::OnlyClaimed}) {
                SCOPED_TRACE(std::string(c.Name) +
                             (where == Place::SecondName ? ", second name" : ", folder") + ", reservations " +
                             std::to_string(int(room)));
                const std::optional<std::string> told =
                    ReplaceOnSmallDisk({where, room, c.OldSize, c.NewSize, c.Mode});
                if (!told) GTEST_SKIP() << "no small file system can be mounted here";
                const std::string& expected = c.Told[int(room)];
                const std::string held = expected.substr(expected.rfind(", ") + 2);
                EXPECT_EQ(*told, expected + (where == Place::SecondName
                                                 ? ", second name: " + held + ", 2 in the folder"
                                                 : ", 1 in the folder"));
            }
        }
    }
}

} // namespace
