// The desktop entries of the file associations: start-up points existing ones at the program as it
// runs now and creates none.
#include "AppTestSupport.h"

#include "winplayer/app/Associations.h"

namespace {

// Each case pairs a program path with its expected Exec value. A plain path stays bare. A path
// with a space is quoted, and inside the quotes $, backtick, double quote and backslash each get a
// backslash, while % is doubled, so "100%" becomes "100%%".
TEST(Associations, ExecQuotesTheProgramAsDesktopEntriesRequire) {
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/tiv/tiv", "/opt/tiv/tiv %f"},
        {"/opt/tiv-2.0/tiv_x", "/opt/tiv-2.0/tiv_x %f"},
        {"/home/a b/tiv", R"("/home/a b/tiv" %f)"},
        {"/x/$HOME/`id`/\"q\"/100%/tiv", R"("/x/\$HOME/\`id\`/\"q\"/100%%/tiv" %f)"},
        {"/x/back\\slash/tiv", R"("/x/back\\slash/tiv" %f)"},
    };
    for (const auto& [program, exec] : cases) EXPECT_EQ(DesktopExecValue(program), exec) << program;
}

// Only the entry that already exists is rewritten, and only its TryExec and Exec lines change; the
// other action's Exec is kept as it was.
TEST(Associations, ExistingEntriesFollowTheProgramAndMissingOnesStayMissing) {
    ScratchFolder data;
    fs::create_directories(data / "applications");
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Tiv audio file\n"
                              "TryExec=/old/tiv\nExec=\"/old/tiv\" %f\nMimeType=audio/x-sndh;\n"
                              "\n[Desktop Action Other]\nExec=/usr/bin/other\n";
    WriteText(data / "applications/TIV_AudioFile.desktop", entry);
    RefreshAssociations("/new place/back\\slash/tiv", data.Path.string());
    // The file holds two backslashes in TryExec, from one level of escaping, and four in Exec,
    // where the Exec quoting doubles the backslash and the entry's own string escaping doubles it
    // again.
    EXPECT_EQ(ReadText(data / "applications/TIV_AudioFile.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tiv audio file\n"
              "TryExec=/new place/back\\\\slash/tiv\nExec=\"/new place/back\\\\\\\\slash/tiv\" %f\n"
              "MimeType=audio/x-sndh;\n\n[Desktop Action Other]\nExec=/usr/bin/other\n");
    EXPECT_FALSE(fs::exists(data / "applications/TIV_PlaylistFile.desktop"));
    RefreshAssociations("", data.Path.string()); // no program known: nothing is touched
    // The empty program left the earlier rewrite in place.
    EXPECT_NE(ReadText(data / "applications/TIV_AudioFile.desktop").find("/new place/"), std::string::npos);
}

} // namespace
