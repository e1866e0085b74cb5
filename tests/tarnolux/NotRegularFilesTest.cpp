// Module readers given a named pipe, a folder, a device or an empty file: nothing is identified,
// nothing waits, and the indexer says why it skips a file.
#include "Bassmod.h"
#include "CacheFolder.h"
#include "KVArchivHelper.h"
#include "GetMetadataForFile.h"
#include "PropertyList.h"
#include "SpotlightModInfoReader.h"
#include "TRNModInfoReader.h"
#include "TestSupport.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace {

// Each kind of file that SpecialFiles makes with a ".mod" name goes through both module readers,
// the property-list loader and BASSMOD, and every call must come back empty or failed.
TEST(NotRegularFiles, ModuleReadersFindNoModuleInThem) {
    const SpecialFiles files(".mod");
    const testsupport::TempFolder folder;
    const tarnolux::TRNModInfoReader reader;
    // Asserted so that the empty results below come from the kind of file and not from a missing
    // library.
    ASSERT_TRUE(reader.bassmodavailable());
    const tarnolux::spotlight::TRNModInfoReader importer;
    mac::Bassmod bassmod;
    // BASSMOD runs as a decoding device at 44100 Hz, so that MusicLoad can be tried and leave an
    // error code to check; it is freed after the loop.
    ASSERT_TRUE(bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DECODE, 44100, 0));
    for (const SpecialFile& file : files.All) {
        SCOPED_TRACE(file.Kind);
        const std::string& path = file.Path;
        EXPECT_FALSE(reader.identifyModTypeAtPath(path));
        EXPECT_EQ(reader.loadModTrackNameFromFile(path), "");
        EXPECT_EQ(reader.loadModTypFromFile(path), "");
        EXPECT_EQ(reader.getInfoURLForFile(path), "");
        EXPECT_EQ(reader.getSongLengthFromFile(path), 0);
        // A failed conversion returns 0 and must not leave a partial "out.wav" behind, which the
        // next line checks.
        EXPECT_EQ(reader.convertFile(path, folder.file("out.wav")), 0);
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav")));
        // The importer tells a file it cannot open by an empty type.
        EXPECT_EQ(importer.identifyModTypeAtPath(path),
                  file.Empty ? std::nullopt : std::optional(std::string()));
        EXPECT_EQ(importer.loadModTrackNameFromFile(path), "");
        EXPECT_EQ(importer.loadModTypFromFile(path), "");
        EXPECT_FALSE(mac::PropertyList::dictionaryWithContentsOfFile(path));

        // An empty file can be opened, so BASSMOD rejects it by its form (FILEFORM); the other
        // kinds fail at the open itself (FILEOPEN).
        EXPECT_FALSE(bassmod.BASSMOD_MusicLoad(false, path.c_str(), 0, 0, 0));
        EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(),
                  file.Empty ? mac::BASSMOD_ERROR_FILEFORM : mac::BASSMOD_ERROR_FILEOPEN);
    }
    bassmod.BASSMOD_Free();
}

TEST(NotRegularFiles, ArchivesAmongThemAreNotUnpacked) {
    const testsupport::TempFolder cache;
    // The cache location points at a fresh temporary folder, and the check after the loop looks at
    // temporaryFolder() there.
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    using tarnolux::KVArchivHelper;
    // Pairs a file extension with its unpack call and the result that counts as "nothing
    // unpacked": a list holding one empty string for zip, mdz and lha, and nullopt for umx.
    struct Unpacker {
        const char* extension;
        std::function<tarnolux::UnpackResult(const std::string&)> unpack;
        tarnolux::UnpackResult nothing; // for a package without a module, or an archive without files
    };
    const std::vector<std::string> onlyTheFirst{""};
    const Unpacker unpackers[] = {
        {".zip", KVArchivHelper::entpacke_mdz, onlyTheFirst},
        {".mdz", KVArchivHelper::entpacke_mdz, onlyTheFirst},
        {".lha", [](const std::string& path) { return KVArchivHelper::entpacke_lha(path); }, onlyTheFirst},
        {".umx", KVArchivHelper::entpacke_umx, std::nullopt}};
    for (const Unpacker& unpacker : unpackers) {
        SCOPED_TRACE(unpacker.extension);
        const SpecialFiles files(unpacker.extension);
        for (const SpecialFile& file : files.All) {
            SCOPED_TRACE(file.Kind);
            EXPECT_EQ(unpacker.unpack(file.Path), unpacker.nothing);
        }
    }
    // No folder was made for them.
    std::error_code error;
    // is_empty returns false and sets error when the folder cannot be read, for example when it
    // was never made, so a missing folder also passes.
    EXPECT_TRUE(std::filesystem::is_empty(tarnolux::temporaryFolder(), error) || error);
    // Cleared so that later tests in the same process do not inherit the cache location.
    unsetenv("XDG_CACHE_HOME");
}

TEST(NotRegularFiles, IndexerSaysWhyItSkipsAFileAndIndexesAnEmptyOne) {
    const SpecialFiles files(".mod");
    const testsupport::TempFolder folder;
    // Entry i must match the kind at files.All[i]; a null entry marks the kind that must be
    // indexed, with exit status 0 and nothing on stderr.
    const char* const reasons[] = {"is not a regular file", "is a folder", "is not a regular file", nullptr};
    for (size_t i = 0; i < files.All.size(); ++i) {
        const SpecialFile& file = files.All[i];
        SCOPED_TRACE(file.Kind);
        const std::string errors = folder.file("errors.txt");
        // Stdout is thrown away and stderr goes to errors.txt, which is read back as the message.
        const std::string command =
            std::string(MDIMPORT_TOOL) + " '" + file.Path + "' >/dev/null 2>'" + errors + "'";
        const int status = std::system(command.c_str());
        const std::vector<uint8_t> printed = testsupport::readAll(errors);
        const std::string message(printed.begin(), printed.end());
        // A tool killed by a signal stops the test here, since its exit status would mean nothing.
        ASSERT_TRUE(WIFEXITED(status));
        if (reasons[i] == nullptr) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << message;
            EXPECT_EQ(message, "");
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(message.find("cannot read " + file.Path + ": it " + reasons[i]), std::string::npos)
                << message;
        }
    }
}

} // namespace
