// Archives: zip, mdz, lha and umx unpacked into fresh folders of the cache, entries kept inside
// their folder, the size cap, the package scan, and zip writing read back.

#include "CacheFolder.h"
#include "KVArchivHelper.h"
#include "Task.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

using tarnolux::KVArchivHelper;
using testsupport::Bytes;
using testsupport::readAll;
using testsupport::TempFolder;
using testsupport::testdata;
namespace fs = std::filesystem;

namespace {

// Each test gets a cache of its own: XDG_CACHE_HOME points at this fixture's temporary folder for
// the whole test, and several checks expect tarnolux::temporaryFolder() to hold only what this
// test unpacked.
class Archives : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_CACHE_HOME", cache.path().c_str(), 1); }
    // Unset so the variable does not outlast this test's cache folder.
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    // Every unpacked path lies in a folder of its own directly below the temporary folder.
    void expectInsideTemp(const std::vector<std::string>& result) const {
        ASSERT_FALSE(result.empty());
        // The first element is always an empty string and the files start at index 1, so the size
        // is asserted first; an unpack that yields nothing is exactly {""}.
        EXPECT_EQ(result[0], "");
        // weakly_canonical resolves ".", ".." and symbolic links on both sides before comparing;
        // the trailing "/" keeps a sibling folder whose name merely begins with the temporary
        // folder's name from passing the prefix test.
        const std::string temp = fs::weakly_canonical(tarnolux::temporaryFolder()).string() + "/";
        for (size_t i = 1; i < result.size(); ++i) {
            const std::string path = fs::weakly_canonical(result[i]).string();
            EXPECT_EQ(path.compare(0, temp.size(), temp), 0) << path;
            // A link or a folder fails here even when its path lies inside.
            EXPECT_TRUE(fs::is_regular_file(result[i])) << path;
        }
    }
    static std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

    // cache backs XDG_CACHE_HOME; work holds the archives, scripts and outside targets the tests
    // write themselves.
    TempFolder cache, work;
};

// One zip entry: the name is stored verbatim, so it may hold "..", an absolute path or a trailing
// "/"; empty bytes mean no data is written.
struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A zip written entry by entry, names taken as given.
void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    // An ASSERT in this void helper returns from the helper only, so the calling test goes on and
    // fails again on the missing archive.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        // Deflate at level 6; the last argument 0 asks for no Zip64 extra field in the local
        // header.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, 6, 0),
                  ZIP_OK);
        // An empty entry skips the write, and closing still records it with length zero, as for
        // the "folder/" entry.
        if (!entry.bytes.empty()) zipWriteInFileInZip(zip, entry.bytes.data(), unsigned(entry.bytes.size()));
        zipCloseFileInZip(zip);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// The string's bytes without a terminating zero, used as entry data and as file contents compared
// with readAll.
std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

TEST_F(Archives, EveryRealArchiveUnpacksToItsModules) {
    struct Case {
        const char* archive;
        std::vector<std::pair<std::string, uintmax_t>> files; // name and size, in result order
    };
    const Case cases[] = {
        {"MOD.Bourdon.lh1.lha", {{"MOD.Bourdon", 32800}}},
        {"OSS.r-type.lh5.lha", {{"OSS.r-type", 46056}}},
        {"l1_lzhuff5.lha", {{"mod.ok", 8378}}},
        {"l1_lzhuff6.lha", {{"mod.ok", 8378}}},
        {"lepeltheme.lh7.lha", {{"lepeltheme.mod", 76412}}},
        {"zipdata1.zip", {{"07.it", 13845}, {"11.it", 8354}}},
        {"ponylips.64.zip", {{"ponylips.mod", 21894}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // entpacke returns an optional: empty when the path is not handled at all (an unknown
        // extension, a package holding no module), otherwise a list that starts with "".
        const auto result = KVArchivHelper::entpacke(testdata(std::string("archives/") + c.archive));
        ASSERT_TRUE(result);
        expectInsideTemp(*result);
        // One more than the files, for the leading "".
        ASSERT_EQ(result->size(), c.files.size() + 1);
        for (size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(nameOf((*result)[i + 1]), c.files[i].first);
            EXPECT_EQ(fs::file_size((*result)[i + 1]), c.files[i].second);
        }
    }
    // The ProTracker modules carry their signature where it belongs.
    const auto bourdon = KVArchivHelper::entpacke(testdata("archives/MOD.Bourdon.lh1.lha"));
    const auto bytes = readAll((*bourdon)[1]);
    // 1080 is where a ProTracker header ends: a 20-byte title, 31 sample records of 30 bytes, the
    // song length and restart bytes, and a 128-byte order table, 20 + 930 + 2 + 128.
    EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
    // The zip entries' folders are kept below the archive's own folder.
    const auto its = KVArchivHelper::entpacke(testdata("archives/zipdata1.zip"));
    // The entry's folder inside the zip, "storlek", survives as the unpacked file's parent folder.
    EXPECT_EQ(fs::path((*its)[1]).parent_path().filename(), "storlek");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readAll((*its)[1]).data()), 4), "IMPM");

    // ".itz" is not one of the handled extensions; its zip still unpacks by the zip unpacker.
    EXPECT_FALSE(KVArchivHelper::entpacke(testdata("archives/test.itz")));
    // entpacke_mdz skips the extension check; its list has the same leading "" and one file.
    const auto itz = KVArchivHelper::entpacke_mdz(testdata("archives/test.itz"));
    ASSERT_EQ(itz->size(), 2u);
    EXPECT_EQ(nameOf((*itz)[1]), "test.it");
    EXPECT_EQ(fs::file_size((*itz)[1]), 2300u);
    // The malformed package holds no module.
    EXPECT_FALSE(KVArchivHelper::entpacke(testdata("archives/invalid_objname.umx")));
}

TEST_F(Archives, EachUnpackGetsAFreshFolder) {
    // Three unpacks, two of them of the same archive: each lands at a different path, so a repeat
    // never reuses or overwrites an earlier folder.
    const auto first = KVArchivHelper::entpacke(testdata("archives/l1_lzhuff5.lha"));
    const auto second = KVArchivHelper::entpacke(testdata("archives/l1_lzhuff6.lha"));
    const auto again = KVArchivHelper::entpacke(testdata("archives/l1_lzhuff5.lha"));
    ASSERT_EQ(first->size(), 2u);
    ASSERT_EQ(second->size(), 2u);
    ASSERT_EQ(again->size(), 2u);
    EXPECT_NE((*first)[1], (*second)[1]);
    EXPECT_NE((*first)[1], (*again)[1]);
    // The lh5 and lh6 archives hold the same module, so the two files match byte for byte.
    EXPECT_EQ(readAll((*first)[1]), readAll((*second)[1]));
    // An earlier unpack's file is still there after the later ones.
    EXPECT_TRUE(fs::exists((*first)[1]));
}

TEST_F(Archives, ZipAndMdzByExtensionInAnyCase) {
    const std::vector<uint8_t> module = readAll(testdata("archives/ice/ice21.mod"));
    // The extension match ignores case, and ".mdz" is unpacked as a zip.
    for (const char* name : {"song.mdz", "song.MDZ", "song.Zip"}) {
        SCOPED_TRACE(name);
        writeZip(work.file(name), {{"song.mod", module}});
        const auto result = KVArchivHelper::entpacke(work.file(name));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->size(), 2u);
        EXPECT_EQ(readAll((*result)[1]), module);
    }
}

TEST_F(Archives, EntriesThatLeaveTheirFolderAreRefused) {
    const std::string outside = work.file("escaped");
    const std::string zip = work.file("evil.zip");
    // Three entries aim outside their folder (one level up, three levels up through a folder, an
    // absolute path into work), one is a bare folder, and two stay inside; only those two may come
    // back, in archive order.
    writeZip(zip, {{"../x", text("up")},
                   {"a/../../../y", text("up twice")},
                   {outside, text("absolute")},
                   {"folder/", {}},
                   {"./folder/good.mod", text("module")},
                   {"plain.mod", text("plain")}});
    const auto result = KVArchivHelper::entpacke(zip);
    ASSERT_TRUE(result);
    expectInsideTemp(*result);
    // The leading "" plus good.mod and plain.mod; the folder entry gives no file.
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ(nameOf((*result)[1]), "good.mod");
    EXPECT_EQ(nameOf((*result)[2]), "plain.mod");
    EXPECT_FALSE(fs::exists(outside));
    // Nothing landed beside the archive folders or above them.
    const fs::path temp = tarnolux::temporaryFolder();
    // With an archive folder directly below temp, "../x" would resolve to temp/x and
    // "a/../../../y" to temp's parent; the grandparent is checked as well.
    EXPECT_FALSE(fs::exists(temp / "x"));
    EXPECT_FALSE(fs::exists(temp.parent_path() / "y"));
    EXPECT_FALSE(fs::exists(temp.parent_path().parent_path() / "y"));
    // Every entry directly in temp must be a folder: the folder count equals the count of all
    // entries, so no stray file sits beside the archive folders.
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(temp)) folders += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, size_t(std::distance(fs::directory_iterator(temp), fs::directory_iterator())));
}

// A one-entry zip whose central record keeps its sizes and offset in a Zip64 field.
std::vector<uint8_t> zip64Archive(const std::string& name, const std::vector<uint8_t>& data) {
    // Raw deflate (negative window bits: no zlib header or trailer, as zip entries need) into a
    // buffer of compressBound plus slack, so one Z_FINISH call completes it and total_out gives
    // the packed size.
    std::vector<uint8_t> packed(compressBound(uLong(data.size())) + 64);
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = packed.data();
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    // The CRC is taken over the uncompressed data, which the unpacker's checksum check compares
    // against.
    const uint32_t crc = uint32_t(crc32(0, data.data(), uInt(data.size())));
    Bytes zip;
    size_t at = 0;
    // Little-endian writers that advance at; u32 and u64 are built from two halves, low half
    // first.
    auto u16 = [&](uint64_t v) {
        zip.wordLE(at, uint16_t(v));
        at += 2;
    };
    auto u32 = [&](uint64_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto u64 = [&](uint64_t v) {
        u32(v & 0xFFFFFFFF);
        u32(v >> 32);
    };
    auto raw = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) zip.byte(at++, static_cast<const uint8_t*>(p)[i]);
    };
    // Local header: signature, version 45 as Zip64 needs, no flags, method 8 (deflate), zero time
    // and date, CRC, both sizes as plain 32-bit values, the name length and no extra field.
    u32(0x04034b50);
    u16(45);
    u16(0);
    u16(8);
    u32(0);
    u32(crc);
    u32(packed.size());
    u32(data.size());
    u16(name.size());
    u16(0);
    raw(name.data(), name.size());
    raw(packed.data(), packed.size());
    // Offset of the central directory, needed by the end record.
    const size_t central = at;
    // Central header: made-by and needed versions, flags, method, time and date, CRC, then both
    // sizes as 0xFFFFFFFF so a reader must take them from the Zip64 field.
    u32(0x02014b50);
    u16(45);
    u16(45);
    u16(0);
    u16(8);
    u32(0);
    u32(crc);
    u32(0xFFFFFFFF);
    u32(0xFFFFFFFF);
    u16(name.size());
    // Extra field length: a 4-byte header (id and size) plus three 8-byte values.
    u16(4 + 24);
    // Comment length, starting disk and internal attributes, then the external attributes and the
    // local header offset, which is also 0xFFFFFFFF.
    u16(0);
    u16(0);
    u16(0);
    u32(0);
    u32(0xFFFFFFFF);
    raw(name.data(), name.size());
    // Zip64 extended information, id 1, holding the uncompressed size, the compressed size and the
    // local header offset 0, in that order.
    u16(1);
    u16(24);
    u64(data.size());
    u64(packed.size());
    u64(0);
    const size_t centralSize = at - central;
    // End of central directory: disk numbers 0, one entry on this disk and one in all, the central
    // directory's size and offset, no comment.
    u32(0x06054b50);
    u16(0);
    u16(0);
    u16(1);
    u16(1);
    u32(centralSize);
    u32(central);
    u16(0);
    return zip.data;
}

TEST_F(Archives, Zip64EntriesUnpackWithTheirChecksum) {
    std::vector<uint8_t> data(300000);
    // 300000 bytes that vary with i, so a wrong length, offset or CRC shows up in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7919) >> 5);
    const auto result = KVArchivHelper::entpacke(work.write("big64.zip", zip64Archive("big.mod", data)));
    ASSERT_EQ(result->size(), 2u);
    // Equal contents show the sizes were read from the Zip64 field and the checksum matched.
    EXPECT_EQ(readAll((*result)[1]), data);
    const auto pony = KVArchivHelper::entpacke(testdata("archives/ponylips.64.zip"));
    const auto bytes = readAll((*pony)[1]);
    EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
}

TEST_F(Archives, ArchivesBeyondTheCapAreNotUnpacked) {
    // An entry declaring more than the cap, stored raw so the test writes only a few bytes.
    const std::string big = work.file("big.zip");
    zipFile zip = zipOpen64(big.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info{};
    // The last argument 1 writes raw: the bytes given are taken as already deflated, so the close
    // below may declare any uncompressed size.
    ASSERT_EQ(zipOpenNewFileInZip2(zip, "big.mod", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1),
              ZIP_OK);
    const uint8_t data[] = {0x03, 0x00};
    zipWriteInFileInZip(zip, data, sizeof data);
    // Declares one byte more than MaxUnpackedBytes, with CRC 0, just past the cap; the stored data
    // is two bytes.
    zipCloseFileInZipRaw(zip, uLong(KVArchivHelper::MaxUnpackedBytes + 1), 0);
    zipClose(zip, nullptr);
    const auto result = KVArchivHelper::entpacke(big);
    ASSERT_TRUE(result);
    // Over the cap the archive is still handled (a non-empty optional) but yields no files.
    EXPECT_EQ(*result, std::vector<std::string>{""});

    // Too many entries.
    std::vector<Entry> many;
    // i runs from 0 to MaxEntries inclusive, one entry past the cap; every entry is empty.
    for (size_t i = 0; i <= KVArchivHelper::MaxEntries; ++i) many.push_back({std::to_string(i) + ".mod", {}});
    writeZip(work.file("many.zip"), many);
    EXPECT_EQ(*KVArchivHelper::entpacke(work.file("many.zip")), std::vector<std::string>{""});
    // Neither refused archive left a folder behind in the cache.
    EXPECT_TRUE(fs::is_empty(tarnolux::temporaryFolder()));
}

// Runs the lha unpacker with a stand-in "lha" first in PATH that runs script in the folder it
// is told to unpack into. The program ends a tool it stops, not what the tool started: a stand-in
// that waits does so as itself (exec), leaving nothing behind.
static tarnolux::UnpackResult unpackWithFakeLha(const TempFolder& work, const std::string& script,
                                                const std::function<bool()>& whileWaiting = {}) {
    const std::string bin = work.file("bin");
    fs::create_directories(bin);
    const std::string tool =
        work.write("bin/lha", text("#!/bin/sh\ncd \"${1#xqiw=}\" || exit 1\n" + script + "\n"));
    // owner_all makes the script executable for the test's user.
    fs::permissions(tool, fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    auto result = KVArchivHelper::entpacke(work.write("fake.lha", text("lha")), whileWaiting);
    setenv("PATH", path.c_str(), 1);
    return result;
}

TEST_F(Archives, LhaKeepsOnlyRegularFilesWithinTheCap) {
    const std::string outside = work.write("secret.txt", text("secret"));
    // A link out of the folder is removed; the plain file stays, made readable.
    auto result =
        unpackWithFakeLha(work, "echo module > song.mod; chmod 000 song.mod; ln -s " + outside + " link");
    ASSERT_TRUE(result);
    expectInsideTemp(*result);
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ(nameOf((*result)[1]), "song.mod");
    // Readable again, with what echo wrote, newline included.
    EXPECT_EQ(readAll((*result)[1]), text("module\n"));
    EXPECT_FALSE(fs::exists(fs::path((*result)[1]).parent_path() / "link"));
    // Removing the link left its target alone.
    EXPECT_TRUE(fs::exists(outside));

    // Too much unpacked: stopped, nothing kept.
    const auto start = std::chrono::steady_clock::now();
    // truncate makes a 300 MiB file without writing its data, which the test expects to exceed the
    // cap; exec replaces the shell with a 30 s sleep, so the call returns in time only if the
    // unpacker stops the tool.
    result = unpackWithFakeLha(work, "truncate -s 300M big.mod; exec sleep 30");
    EXPECT_EQ(*result, std::vector<std::string>{""});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The caller keeps working while the tool runs, and can stop it.
    int asked = 0;
    // The callback is asked while the tool runs: it returns true four times and false the fifth,
    // after which the tool is stopped and nothing is kept.
    result = unpackWithFakeLha(work, "echo module > song.mod; exec sleep 60", [&] { return ++asked < 5; });
    EXPECT_EQ(*result, std::vector<std::string>{""});
    // Exactly five: no further asks after the first false.
    EXPECT_EQ(asked, 5);
    // A failing tool gives no files either.
    EXPECT_EQ(*unpackWithFakeLha(work, "echo x > a.mod; exit 1"), std::vector<std::string>{""});
    // Only the first unpack's folder is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(tarnolux::temporaryFolder()), fs::directory_iterator()),
              1);
}

TEST_F(Archives, BrokenAndMissingArchivesGiveNoFiles) {
    // Both carry handled extensions, so each is handled and gives {""}, as do the paths that do
    // not exist.
    const std::string junk = work.write("junk.zip", text("PK not really a zip"));
    const std::string lha = work.write("junk.lha", text("not an lha archive at all, just text"));
    for (const std::string& path : {junk, lha, work.file("missing.zip"), work.file("missing.lha")}) {
        SCOPED_TRACE(path);
        const auto result = KVArchivHelper::entpacke(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, std::vector<std::string>{""});
    }
    // Damaged data: the entry fails its checksum and is dropped, the others stay.
    auto bytes = readAll(testdata("archives/ponylips.64.zip"));
    // The flipped byte leaves the headers readable but the entry fails, and the only entry is
    // dropped.
    bytes[300] ^= 0xFF; // inside the compressed data
    const auto damaged = KVArchivHelper::entpacke(work.write("damaged.zip", bytes));
    EXPECT_EQ(*damaged, std::vector<std::string>{""});
    bytes = readAll(testdata("archives/zipdata1.zip"));
    bytes[300] ^= 0xFF; // the first entry's data
    // Only the second entry, 11.it, comes back.
    const auto half = KVArchivHelper::entpacke(work.write("half.zip", bytes));
    ASSERT_EQ(half->size(), 2u);
    EXPECT_EQ(nameOf((*half)[1]), "11.it");
    // An unhandled extension gives an empty optional, even for a path the test never wrote.
    EXPECT_FALSE(KVArchivHelper::entpacke(work.file("song.mod")));
}

// The first signature whose module would start at or after byte 0 wins; the module is cut from its
// start to the package's end and named after the package with the module type's extension.
TEST_F(Archives, PackagesGiveTheFirstModuleToTheirEnd) {
    struct Case {
        const char* name;
        Bytes package;
        const char* extension; // nullptr: no module
        // Where the module begins: the signature's offset minus the signature's place within its
        // format.
        size_t start;
    };
    Bytes xm(4000);
    xm.put(300, "Extended Module: song").put(2000, "M.K.");
    // The IMPM signature at 66000 of 70000 bytes is expected to give no module, as is IMPM at the
    // start of a 63-byte package.
    Bytes beyond(70000);
    beyond.put(66000, "IMPM");
    // SCRM sits 44 bytes into an S3M, so 1000 − 44 = 956; IMPM starts its module (200); 8CHN sits
    // at 1080 of a mod, 1200 − 1080 = 120; in "early", 10 − 44 and 100 − 1080 are negative, so
    // 1500 − 1080 = 420 wins.
    const Case cases[] = {
        {"scrm", Bytes(3000).put(1000, "SCRM"), "s3m", 956},
        {"impm", Bytes(3000).put(200, "IMPM"), "it", 200},
        {"xm", xm, "xm", 300},
        {"mod", Bytes(3000).put(1200, "8CHN"), "mod", 120},
        // A signature whose module would begin before the package is passed over.
        {"early", Bytes(3000).put(10, "SCRM").put(100, "M.K.").put(1500, "6CHN"), "mod", 420},
        {"onlyearly", Bytes(3000).put(100, "M.K."), nullptr, 0},
        {"beyond", beyond, nullptr, 0},
        {"short", Bytes(63).put(0, "IMPM"), nullptr, 0},
        {"none", Bytes(500), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work.write(std::string(c.name) + ".umx", c.package);
        const auto result = KVArchivHelper::entpacke(path);
        if (c.extension == nullptr) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        expectInsideTemp(*result);
        ASSERT_EQ(result->size(), 2u);
        EXPECT_EQ(nameOf((*result)[1]), std::string(c.name) + "." + c.extension);
        const std::vector<uint8_t>& all = c.package;
        // The module runs from its start to the package's end.
        EXPECT_EQ(readAll((*result)[1]),
                  std::vector<uint8_t>(all.begin() + std::ptrdiff_t(c.start), all.end()));
    }
}

TEST_F(Archives, CreateZipWritesTheExistingFilesByName) {
    const std::string a = work.write("sub/a.mod", text("first module"));
    const std::string b = work.write("b.xm", std::vector<uint8_t>(50000, 7));
    const std::time_t when = 1300000000;
    // A fixed modification time for a, checked against the first entry's stored date.
    fs::last_write_time(a, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    std::vector<std::string> sounds;
    const std::string zipPath = work.file("out.zip");
    // The leading "" is part of the list as in unpack results; gone.mod does not exist and is
    // skipped without failing the call; the callback reports one sound, "Hero".
    ASSERT_TRUE(KVArchivHelper::createZip(zipPath, {"", a, work.file("gone.mod"), b}, false,
                                          [&](const std::string& sound) { sounds.push_back(sound); }));
    EXPECT_EQ(sounds, std::vector<std::string>{"Hero"});

    unzFile zip = unzOpen64(zipPath.c_str());
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> names;
    // unzGoToFirstFile and unzGoToNextFile return UNZ_OK while entries remain.
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[256];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
        EXPECT_EQ(info.compression_method, unsigned(Z_DEFLATED));
        // Only a.mod, the first entry, carries the set time; its year, day and minute must match
        // that moment in local time.
        if (names.size() == 1) {
            std::tm local{};
            localtime_r(&when, &local);
            EXPECT_EQ(info.tmu_date.tm_year, unsigned(local.tm_year + 1900));
            EXPECT_EQ(info.tmu_date.tm_mday, unsigned(local.tm_mday));
            EXPECT_EQ(info.tmu_date.tm_min, unsigned(local.tm_min));
        }
    }
    unzClose(zip);
    // Stored by file name alone: a.mod's "sub/" folder is dropped, and gone.mod is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"a.mod", "b.xm"}));
    // Read back through the unpacker.
    const auto back = KVArchivHelper::entpacke(zipPath);
    ASSERT_EQ(back->size(), 3u);
    // Index 2 is b.xm; its 50000 bytes come back unchanged.
    EXPECT_EQ(readAll((*back)[2]), readAll(b));
}

// Names beyond ASCII are stored as UTF-8 and marked so (general-purpose bit 11), so that other
// tools read them as written; names that are no UTF-8 (old Latin-1 files) and plain ASCII names
// are not marked.
TEST_F(Archives, CreateZipMarksUtf8Names) {
    const std::vector<std::pair<std::string, bool>> cases = {{"\xC3\xBC.xm", true},
                                                             {"Gr\xC3\xBC\xC3\x9F"
                                                              "e \xE6\x97\xA5.mod",
                                                              true},
                                                             {"plain.mod", false},
                                                             {"caf\xE9.mod", false}};
    // The list starts with "" as createZip's lists do above; each file holds its own name as
    // contents.
    std::vector<std::string> files{""};
    for (const auto& [name, utf8] : cases) files.push_back(work.write(name, text(name)));
    const std::string zipPath = work.file("names.zip");
    ASSERT_TRUE(KVArchivHelper::createZip(zipPath, files));

    unzFile zip = unzOpen64(zipPath.c_str());
    ASSERT_NE(zip, nullptr);
    size_t index = 0;
    // index advances with each entry and follows the order of the file list.
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip), ++index) {
        ASSERT_LT(index, cases.size());
        SCOPED_TRACE(cases[index].first);
        unz_file_info64 info{};
        char name[256];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        EXPECT_EQ(std::string(name), cases[index].first);
        EXPECT_EQ((info.flag & 0x800) != 0, cases[index].second);
    }
    unzClose(zip);
    // All four names were stored.
    EXPECT_EQ(index, cases.size());
    // The unpacker gives the same names back.
    const auto back = KVArchivHelper::entpacke(zipPath);
    ASSERT_EQ(back->size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(nameOf((*back)[i + 1]), cases[i].first);
}

TEST_F(Archives, CreateZipReportsEveryFailure) {
    const std::string a = work.write("a.mod", text("module"));
    std::vector<std::string> sounds;
    const auto sound = [&](const std::string& s) { sounds.push_back(s); };
    // A folder in the list cannot be read as a file: the zip is written, the failure reported.
    EXPECT_FALSE(KVArchivHelper::createZip(work.file("folder.zip"), {a, work.path().string()}, false, sound));
    EXPECT_TRUE(fs::exists(work.file("folder.zip")));
    // A zip that cannot be created.
    EXPECT_FALSE(KVArchivHelper::createZip(work.file("no/such/folder/x.zip"), {a}, false, sound));
    // Across both failing calls the callback got a single "Hero".
    EXPECT_EQ(sounds, std::vector<std::string>{"Hero"});
}

TEST(Task, RunsWithArgumentsAndStopsWhenAsked) {
    // runTask takes an argument list, a timeout and an optional callback asked while the program
    // runs; exitStatus is the program's exit code.
    const auto done = mac::runTask({"sh", "-c", "exit 3"}, std::chrono::seconds(10));
    EXPECT_TRUE(done.started);
    EXPECT_EQ(done.exitStatus, 3);
    // An argument is one argument, never shell text.
    TempFolder folder;
    // The name holds a space and a semicolon; passed as one argument, touch creates exactly that
    // file, and no "hacked" appears in the current folder.
    const std::string odd = folder.file("a b; touch hacked");
    EXPECT_EQ(mac::runTask({"touch", odd}, std::chrono::seconds(10)).exitStatus, 0);
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_FALSE(fs::exists("hacked"));

    const auto start = std::chrono::steady_clock::now();
    int asked = 0;
    // The callback returns false on its third ask, which stops the 20 s sleep.
    const auto stopped = mac::runTask({"sleep", "20"}, std::chrono::seconds(30), [&] { return ++asked < 3; });
    EXPECT_TRUE(stopped.stopped);
    const auto timedOut = mac::runTask({"sleep", "20"}, std::chrono::milliseconds(100));
    EXPECT_TRUE(timedOut.stopped);
    // Both stops together took under 10 s, far below the two 20 s sleeps.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // A program not found on PATH reports started as false.
    EXPECT_FALSE(mac::runTask({"no-such-program-here"}, std::chrono::seconds(1)).started);
}
