/*
 * Checks the Spotlight importer from three sides: the metadata entry point called directly on
 * temporary and shared module files, the two type-name readers compared on built headers, and the
 * built library and command-line tool as separate programs. Headers come from the xm helper and
 * Bytes, files live in a TempFolder, and each attribute list is checked by expectAttributes for
 * key order, array flags and values. The library path and tool path are supplied by the build as
 * SPOTLIGHT_LIBRARY and MDIMPORT_TOOL.
 */
#include "GetMetadataForFile.h"
#include "PropertyList.h"
#include "SpotlightModInfoReader.h"
#include "TRNModInfoReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <sys/wait.h>

using testsupport::Bytes;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

using Entries = std::vector<mac::PropertyList::Entry>;

// Uses EXPECT rather than ASSERT, so a failed import still returns whatever entries were written
// and the caller's checks run on them.
Entries metadataFor(const std::string& path) {
    mac::PropertyList attributes;
    EXPECT_TRUE(GetMetadataForFile(nullptr, attributes.handle(), "de.tarnolux.module", path.c_str()));
    return attributes.entries();
}

// Every file, readable or not, must get exactly six attributes in a fixed order; only the title,
// the type and the display name vary.
void expectAttributes(const Entries& entries, const std::string& displayName, const std::string& title,
                      const std::string& type) {
    ASSERT_EQ(entries.size(), 6u);
    const std::vector<std::string> keys = {"kMDItemDisplayName",  "kMDItemTitle",
                                           "kMDItemDescription",  "kMDItemMediaTypes",
                                           "de_tarnolux_modtype", "kMDItemContentTypeTree"};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(entries[i].key, keys[i]);
        // Only index 5, the content type tree, may be an array.
        EXPECT_EQ(entries[i].isArray, i == 5) << keys[i]; // the media type is one text, not a list
    }
    EXPECT_EQ(entries[0].values.front(), displayName);
    EXPECT_EQ(entries[1].values.front(), title);
    EXPECT_EQ(entries[2].values.front(), "Audio Module Track");
    EXPECT_EQ(entries[3].values.front(), "(Sound)");
    EXPECT_EQ(entries[4].values.front(), type);
    EXPECT_EQ(entries[5].values,
              (std::vector<std::string>{"de.tarnolux.module", "public.audio", "public.data", "public.item"}));
}

// Builds an 80-byte header: the 17-byte signature at 0, the name in bytes 17 to 36, 0x1A at 37,
// then the tracker text from 38.
Bytes xm(std::string_view name, std::string_view tracker) {
    return Bytes(80).put(0, "Extended Module: ").put(17, name).put(37, "\x1A").put(38, tracker);
}

} // namespace

TEST(Spotlight, WritesTheSixAttributesInOrder) {
    TempFolder folder;
    // The padded tracker "FastTracker v2.00   " must come back without its trailing blanks, and
    // the display name is "file (title)".
    expectAttributes(metadataFor(folder.write("song.xm", xm("Intro", "FastTracker v2.00   "))),
                     "song.xm (Intro)", "Intro", "FastTracker v2.00");
    // A file that is no module and a file that does not exist still produce all six attributes,
    // with an empty title and type and "()" in the name.
    expectAttributes(metadataFor(folder.write("notes.txt", Bytes().put(0, "plain text"))), "notes.txt ()", "",
                     "");
    expectAttributes(metadataFor(folder.file("missing.mod")), "missing.mod ()", "", "");
    expectAttributes(metadataFor(testdata("modules/mod/ode2ptk.mod")), "ode2ptk.mod (Ode to Protracker)",
                     "Ode to Protracker", "Protracker");
    expectAttributes(metadataFor(testdata("tfmx/smpl.Turrican2_world_1")), "smpl.Turrican2_world_1 ()", "",
                     "TFMX-SONG");
}

TEST(Spotlight, FourTypeNamesAreSpelledTheImportersWay) {
    struct Case {
        Bytes header;
        const char* player;
        const char* importer;
    };
    // Each header is read by both readers; the first four spellings differ in case or spacing, and
    // the last is spelled the same by both.
    const Case cases[] = {
        {Bytes().put(0, "IMPM").wordLE(40, 0x200).wordLE(42, 0x214), "ImpulseTracker (compressed)",
         "ImpulseTracker (Compressed)"},
        {Bytes().put(0, "IMPM").wordLE(40, 0x217).wordLE(42, 0x214), "ImpulseTracker 2.14p4 (commpressed)",
         "ImpulseTracker 2.14p4 (Commpressed)"},
        {Bytes().put(20, "Sample").byte(44, 0).byte(45, 64), "Module 15 Instruments ( Soundtracker )",
         "Module 15 Instruments (Soundtracker)"},
        {Bytes().put(0, "THX").byte(3, 0), "Abyss Highest Experience", "AbyssHighest Experience"},
        {Bytes().put(0, "IMPM").wordLE(40, 0x215).wordLE(42, 0x214), "ImpulseTracker 2.14p3 (Compressed)",
         "ImpulseTracker 2.14p3 (Compressed)"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.write("module", c.header);
        EXPECT_EQ(tarnolux::TRNModInfoReader().loadModTypFromFile(path), c.player);
        EXPECT_EQ(tarnolux::spotlight::TRNModInfoReader().loadModTypFromFile(path), c.importer);
    }
}

TEST(Spotlight, TheLibraryExportsOnlyItsEntry) {
    // RTLD_NOW resolves every symbol while loading, so an unresolved dependency fails here with
    // dlerror's text instead of at a later call.
    void* library = dlopen(SPOTLIGHT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "GetMetadataForFile"), nullptr);
    // A C++ symbol from inside the library must not be visible; only the C entry point above may
    // be.
    EXPECT_EQ(dlsym(library, "_ZN8tarnolux20matchModuleSignatureERKSt5arrayIhLm2048EE"), nullptr);
    dlclose(library);
}

namespace {

struct ToolRun {
    int status;
    std::string output;
};

// Runs the tool through the shell with stderr discarded and collects stdout; status is -1 when
// popen fails or the tool does not exit normally.
ToolRun mdimport(const std::string& arguments) {
    const std::string command = std::string(MDIMPORT_TOOL) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(Mdimport, PrintsOneLinePerAttributeAndFailsForUnreadableFiles) {
    TempFolder folder;
    const std::string song = folder.write("say \"hi\".xm", xm("Intro", "FastTracker v2.00"));
    const std::string expected = "kMDItemDisplayName = \"say \\\"hi\\\".xm (Intro)\"\n"
                                 "kMDItemTitle = \"Intro\"\n"
                                 "kMDItemDescription = \"Audio Module Track\"\n"
                                 "kMDItemMediaTypes = \"(Sound)\"\n"
                                 "de_tarnolux_modtype = \"FastTracker v2.00\"\n"
                                 "kMDItemContentTypeTree = (\"de.tarnolux.module\", \"public.audio\", "
                                 "\"public.data\", \"public.item\")\n";
    // The arguments pass through a shell, and the name holds a blank and double quotes, so it is
    // wrapped in single quotes.
    const std::string quotedSong = "'" + song + "'";

    const ToolRun one = mdimport(quotedSong);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.output, expected);

    // An unreadable file is skipped and reported; the others are still indexed.
    const ToolRun mixed = mdimport(quotedSong + " " + folder.file("missing.xm") + " " +
                                   folder.path().string() + " " + quotedSong);
    EXPECT_EQ(mixed.status, 1);
    // A missing file and a folder give exit status 1, yet both readable copies are still printed,
    // separated by one blank line.
    EXPECT_EQ(mixed.output, expected + "\n" + expected);

    // Running without any file argument must exit with status 2.
    EXPECT_EQ(mdimport("").status, 2);
}
