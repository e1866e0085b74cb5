// The setup dialog's associations on a scratch desktop: our MIME types, entries and defaults,
// read back by the desktop's own tools; other programs' defaults survive every change.
#include "AppTestSupport.h"

#include "winplayer/app/Associations.h"

#include <QStandardPaths>

namespace {

struct ScratchDesktop {
    ScratchFolder Folder;
    AssociationPlaces Places{TIV_PROGRAM, (Folder / "data").string(), (Folder / "config").string()};
    fs::path Entry(const char* id) const { return Folder / "data/applications" / id; }
    fs::path MimeApps() const { return Folder / "config/mimeapps.list"; }
    fs::path Package() const { return Folder / "data/mime/packages/tiv.xml"; }
};

// The output of a desktop tool run on the scratch desktop only (no desktop session around it).
std::string RunTool(const ScratchDesktop& desktop, const QString& tool, const QStringList& arguments,
                    int* exitCode = nullptr) {
    const QString program = QStandardPaths::findExecutable(tool);
    EXPECT_FALSE(program.isEmpty()) << tool.toStdString() << " is not installed (tools/install-deps.sh)";
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", QString::fromStdString((desktop.Folder / "home").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(desktop.Places.DataHome));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(desktop.Places.ConfigHome));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    if (exitCode != nullptr) *exitCode = process.exitCode();
    return process.readAll().trimmed().toStdString();
}

std::vector<AssociationChoice> Tunes(bool sndWas, bool sndNow, bool sndhWas, bool sndhNow) {
    return {{"snd", sndWas, sndNow}, {"sndh", sndhWas, sndhNow}};
}

const AssociationChoice NoPlaylist{PlaylistExtension, false, false};

TEST(DesktopAssociations, CheckingSndhMakesThePlayerItsDefault) {
    ScratchDesktop desktop;
    EXPECT_TRUE(ApplyAssociations(desktop.Places, Tunes(false, false, false, true), NoPlaylist));
    EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"snd", "sndh"}), (std::vector<bool>{false, true}));
    EXPECT_FALSE(DetectPlaylistAssociation(desktop.Places));

    EXPECT_EQ(RunTool(desktop, "xdg-mime", {"query", "default", "application/x-sndh"}),
              "TIV_AudioFile.desktop");
    int valid = -1;
    const std::string problems =
        RunTool(desktop, "desktop-file-validate",
                {QString::fromStdString(desktop.Entry(AudioFileId).string())}, &valid);
    EXPECT_EQ(valid, 0) << problems;
    const std::string entry = ReadText(desktop.Entry(AudioFileId));
    EXPECT_NE(entry.find("\nExec=" + std::string(TIV_PROGRAM) + " %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-sndh;\n"), std::string::npos) << entry;
    // The MIME database was rebuilt: .sndh files (and packed or unpacked SNDH data) are ours.
    const std::string globs = ReadText(desktop.Folder / "data/mime/globs2");
    EXPECT_NE(globs.find("application/x-sndh:*.sndh"), std::string::npos) << globs;
    EXPECT_EQ(globs.find("*.snd\n"), std::string::npos) << globs;
    const std::string magic = ReadText(desktop.Folder / "data/mime/magic");
    EXPECT_NE(magic.find("application/x-sndh"), std::string::npos);
    EXPECT_NE(magic.find("SNDH"), std::string::npos);
    EXPECT_NE(magic.find("ICE!"), std::string::npos);
    EXPECT_NE(ReadText(desktop.Folder / "data/applications/mimeinfo.cache").find("application/x-sndh="),
              std::string::npos);
}

TEST(DesktopAssociations, OtherProgramsDefaultsStayThroughAddingAndRemoving) {
    ScratchDesktop desktop;
    const std::string before =
        "# kept\n[Default Applications]\naudio/mpeg=vlc.desktop;\n"
        "application/x-sndh=other.desktop;\n\n[Added Associations]\n"
        "application/x-sndh=other.desktop;\n\n[Removed Associations]\nx/y=z.desktop;\n";
    fs::create_directories(desktop.Folder / "config");
    WriteText(desktop.MimeApps(), before);
    ApplyAssociations(desktop.Places, Tunes(false, true, false, true), NoPlaylist);
    const std::string with = ReadText(desktop.MimeApps());
    EXPECT_NE(with.find("[Default Applications]\naudio/mpeg=vlc.desktop;\n"
                        "application/x-sndh=TIV_AudioFile.desktop;other.desktop;\n"),
              std::string::npos)
        << with;
    EXPECT_NE(with.find("[Added Associations]\napplication/x-sndh=TIV_AudioFile.desktop;other.desktop;\n"),
              std::string::npos)
        << with;
    EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"snd", "sndh"}), (std::vector<bool>{true, true}));

    // Unchecking only *.snd keeps the type ours for *.sndh.
    EXPECT_TRUE(ApplyAssociations(desktop.Places, Tunes(true, false, true, true), NoPlaylist));
    EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"snd", "sndh"}), (std::vector<bool>{false, true}));
    EXPECT_EQ(ReadText(desktop.MimeApps()), with);

    EXPECT_TRUE(ApplyAssociations(desktop.Places, Tunes(false, false, true, false), NoPlaylist));
    EXPECT_EQ(ReadText(desktop.MimeApps()), before);
    EXPECT_FALSE(fs::exists(desktop.Entry(AudioFileId)));
    EXPECT_FALSE(fs::exists(desktop.Package()));
    EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"snd", "sndh"}), (std::vector<bool>{false, false}));
}

TEST(DesktopAssociations, OnlyOurOwnEntryInItsExactSpellingCounts) {
    ScratchDesktop desktop;
    ApplyAssociations(desktop.Places, Tunes(false, false, false, true), NoPlaylist);
    std::string list = ReadText(desktop.MimeApps());
    for (const char* other : {"tiv_audiofile.desktop", "other.desktop"}) {
        std::string changed = list;
        changed.replace(changed.find("TIV_AudioFile.desktop"), 21, other);
        WriteText(desktop.MimeApps(), changed);
        EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"sndh"}), std::vector<bool>{false}) << other;
    }
}

TEST(DesktopAssociations, UnchangedChoicesRewriteTheEntryButChangeNoDefault) {
    ScratchDesktop desktop;
    ApplyAssociations(desktop.Places, Tunes(false, false, false, true), NoPlaylist);
    const std::string list = ReadText(desktop.MimeApps());
    desktop.Places.Program = "/moved/tiv";
    EXPECT_FALSE(ApplyAssociations(desktop.Places, Tunes(false, false, true, true), NoPlaylist));
    EXPECT_EQ(ReadText(desktop.MimeApps()), list);
    EXPECT_NE(ReadText(desktop.Entry(AudioFileId)).find("Exec=/moved/tiv %f"), std::string::npos);
    // Nothing checked: our entry goes, though nothing changed.
    EXPECT_FALSE(ApplyAssociations(desktop.Places, Tunes(false, false, false, false), NoPlaylist));
    EXPECT_FALSE(fs::exists(desktop.Entry(AudioFileId)));
}

TEST(DesktopAssociations, PlaylistsComeAndGoWithTheirOwnEntry) {
    ScratchDesktop desktop;
    ApplyAssociations(desktop.Places, Tunes(false, false, false, true), {PlaylistExtension, false, true});
    EXPECT_TRUE(DetectPlaylistAssociation(desktop.Places));
    EXPECT_EQ(RunTool(desktop, "xdg-mime", {"query", "default", PlaylistMimeType}),
              "TIV_PlaylistFile.desktop");
    EXPECT_NE(ReadText(desktop.Folder / "data/mime/globs2").find("application/x-tiv-playlist:*.tvl"),
              std::string::npos);

    EXPECT_TRUE(
        ApplyAssociations(desktop.Places, Tunes(false, false, true, true), {PlaylistExtension, true, false}));
    EXPECT_FALSE(DetectPlaylistAssociation(desktop.Places));
    EXPECT_FALSE(fs::exists(desktop.Entry(PlaylistFileId)));
    EXPECT_EQ(ReadText(desktop.MimeApps()).find(PlaylistMimeType), std::string::npos);
    EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"sndh"}), std::vector<bool>{true});
}

TEST(DesktopAssociations, AnUnreadableDefaultsListIsLeftAlone) {
    ScratchDesktop desktop;
    fs::create_directories(desktop.MimeApps()); // a folder where the list should be
    EXPECT_FALSE(ApplyAssociations(desktop.Places, Tunes(false, false, false, true), NoPlaylist));
    EXPECT_TRUE(fs::is_directory(desktop.MimeApps()));
    EXPECT_FALSE(fs::exists(desktop.Entry(AudioFileId)));
}

} // namespace
