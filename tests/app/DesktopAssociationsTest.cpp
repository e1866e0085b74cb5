// The setup dialog's associations on a scratch desktop: our MIME types, entries and defaults,
// read back by the desktop's own tools; other programs' defaults survive every change.
#include "AppTestSupport.h"

#include "winplayer/app/Associations.h"

#include <QStandardPaths>
#include <QXmlStreamReader>

#include <map>

namespace {

// Folder is declared before Places because Places is built from Folder's paths during member
// initialisation.
struct ScratchDesktop {
    ScratchFolder Folder;
    AssociationPlaces Places{TIV_PROGRAM, (Folder / "data").string(), (Folder / "config").string()};
    fs::path Entry(const char* id) const { return Folder / "data/applications" / id; }
    fs::path MimeApps() const { return Folder / "config/mimeapps.list"; }
    fs::path Package() const { return Folder / "data/mime/packages/tiv.xml"; }
};

// The output of a desktop tool run on the scratch desktop only (no desktop session around it).
std::string RunTool(const ScratchDesktop& desktop, const QString& tool, const QStringList& arguments,
                    int* exitCode = nullptr, const QStringList& more = {}) {
    // A missing tool fails the test without stopping it, so the run goes on with an empty program
    // name.
    const QString program = QStandardPaths::findExecutable(tool);
    EXPECT_FALSE(program.isEmpty()) << tool.toStdString() << " is not installed (tools/install-deps.sh)";
    // The environment starts empty rather than from the test's own, so the tools see only PATH and
    // the scratch home, data and config folders.
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", QString::fromStdString((desktop.Folder / "home").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(desktop.Places.DataHome));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(desktop.Places.ConfigHome));
    // Each extra setting is split at its first '='; section('=', 1) keeps the rest, so a value may
    // itself contain '='.
    for (const QString& setting : more) env.insert(setting.section('=', 0, 0), setting.section('=', 1));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    // The exit code is stored even when the wait timed out.
    if (exitCode != nullptr) *exitCode = process.exitCode();
    // Errors are merged into the output so failures show it, and trimming drops the trailing
    // newline so the result compares equal to a bare desktop id.
    return process.readAll().trimmed().toStdString();
}

// Each choice is an extension, whether it was checked, and whether it is checked now.
std::vector<AssociationChoice> Tunes(bool sndWas, bool sndNow, bool sndhWas, bool sndhNow) {
    return {{"snd", sndWas, sndNow}, {"sndh", sndhWas, sndhNow}};
}

const AssociationChoice NoPlaylist{PlaylistExtension, false, false};

TEST(DesktopAssociations, CheckingSndhMakesThePlayerItsDefault) {
    ScratchDesktop desktop;
    // Only sndh is newly checked; true comes back because a default was set.
    EXPECT_TRUE(ApplyAssociations(desktop.Places, Tunes(false, false, false, true), NoPlaylist));
    EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"snd", "sndh"}), (std::vector<bool>{false, true}));
    EXPECT_FALSE(DetectPlaylistAssociation(desktop.Places));

    // xdg-mime finds the default through the scratch mimeapps.list that XDG_CONFIG_HOME points at.
    EXPECT_EQ(RunTool(desktop, "xdg-mime", {"query", "default", "application/x-sndh"}),
              "TIV_AudioFile.desktop");
    int valid = -1;
    const std::string problems =
        RunTool(desktop, "desktop-file-validate",
                {QString::fromStdString(desktop.Entry(AudioFileId).string())}, &valid);
    EXPECT_EQ(valid, 0) << problems;
    const std::string entry = ReadText(desktop.Entry(AudioFileId));
    // TIV_PROGRAM needs no quoting here, so Exec holds the bare path followed by %f.
    EXPECT_NE(entry.find("\nExec=" + std::string(TIV_PROGRAM) + " %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-sndh;\n"), std::string::npos) << entry;
    // The MIME database was rebuilt: .sndh files (and packed or unpacked SNDH data) are ours.
    const std::string globs = ReadText(desktop.Folder / "data/mime/globs2");
    EXPECT_NE(globs.find("application/x-sndh:*.sndh"), std::string::npos) << globs;
    // "*.snd" was left unchecked; the trailing newline keeps "*.sndh" from matching.
    EXPECT_EQ(globs.find("*.snd\n"), std::string::npos) << globs;
    const std::string magic = ReadText(desktop.Folder / "data/mime/magic");
    EXPECT_NE(magic.find("application/x-sndh"), std::string::npos);
    // The magic carries both the plain SNDH marker and the packer's marker.
    EXPECT_NE(magic.find("SNDH"), std::string::npos);
    EXPECT_NE(magic.find("ICE!"), std::string::npos);
    EXPECT_NE(ReadText(desktop.Folder / "data/applications/mimeinfo.cache").find("application/x-sndh="),
              std::string::npos);
}

// Every file the ICE! packer made starts with "ICE!", and "*.snd" is Sun audio too: the SNDH type
// keeps both, but below the database's default weight and priority, so that another program's
// type that matches a file's content wins, while SNDH files still come to the player.
TEST(DesktopAssociations, PackedFilesAndSndNamesGoToOtherTypesThatMatchTheirContent) {
    ScratchDesktop desktop;
    ASSERT_TRUE(ApplyAssociations(desktop.Places, Tunes(false, true, false, true), NoPlaylist));
    QXmlStreamReader xml(QByteArray::fromStdString(ReadText(desktop.Package())));
    std::map<std::string, int> globs; // pattern -> weight
    std::vector<std::pair<int, std::string>> matches;
    int priority = -1;
    // sndh stays set from one mime-type start tag until the next one, so glob, magic and match
    // elements count only inside the SNDH type.
    for (bool sndh = false; !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("mime-type"))
            sndh = a.value("type") == QLatin1String("application/x-sndh");
        if (!sndh) continue;
        if (xml.name() == QLatin1String("glob"))
            globs[a.value("pattern").toString().toStdString()] =
                a.hasAttribute("weight") ? a.value("weight").toInt() : 50;
        if (xml.name() == QLatin1String("magic")) priority = a.value("priority").toInt();
        if (xml.name() == QLatin1String("match"))
            matches.emplace_back(a.value("offset").toInt(), a.value("value").toString().toStdString());
    }
    ASSERT_FALSE(xml.hasError());
    ASSERT_EQ(globs.size(), 2u);
    EXPECT_EQ(globs["*.sndh"], 50);
    EXPECT_LT(globs["*.snd"], 50);
    EXPECT_GT(globs["*.snd"], 0);
    EXPECT_GT(priority, 0);
    EXPECT_LT(priority, 50);
    // Order matters: the SNDH marker at offset 12 comes first, then both spellings of the packer
    // marker at offset 0.
    EXPECT_EQ(matches, (std::vector<std::pair<int, std::string>>{{12, "SNDH"}, {0, "ICE!"}, {0, "Ice!"}}));

    // How the desktop tells a file's type, here through GIO.
    if (QStandardPaths::findExecutable("gio").isEmpty()) GTEST_SKIP() << "gio is not installed";
    // Another program's type claims ICE! content at the default priority and has only an *.icm
    // glob, so it can compete only through content.
    WriteText(
        desktop.Folder / "data/mime/packages/other.xml",
        "<?xml version=\"1.0\"?>\n<mime-info "
        "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<mime-type type=\"audio/x-ice-module\"><comment>Packed module</comment><glob pattern=\"*.icm\"/>"
        "<magic><match type=\"string\" value=\"ICE!\" offset=\"0\"/></magic></mime-type>\n"
        "</mime-info>\n");
    // The database is rebuilt so that the other package takes part in lookups.
    RunTool(desktop, "update-mime-database", {QString::fromStdString(desktop.Places.DataHome + "/mime")});
    // A 12-byte header starting with "ICE!" plus 36 filler bytes: packed data that is not an SNDH
    // tune.
    const std::string packed = std::string("ICE!\0\0\0\x30\0\0\x01\0", 12) + std::string(36, '\x5a');
    const fs::path ice = fs::path(TIV_TESTDATA) / "sndh/ice/Gunstick__Lap_27.ice.sndh";
    // The packed tune starts with "ICE!" as well, so both types' magic matches it.
    ASSERT_EQ(ReadText(ice).substr(0, 4), "ICE!");
    WriteText(desktop.Folder / "module", packed);
    WriteText(desktop.Folder / "module.snd", packed);
    WriteText(desktop.Folder / "tune.snd",
              ReadText(fs::path(TIV_TESTDATA) / "sndh/plain/Mad_Max__Loading.sndh"));
    WriteText(desktop.Folder / "packed.sndh", ReadText(ice));
    const auto type = [&](const char* name) {
        return RunTool(desktop, "xdg-mime",
                       {"query", "filetype", QString::fromStdString((desktop.Folder / name).string())},
                       nullptr, {"XDG_CURRENT_DESKTOP=GNOME", "GIO_USE_VFS=local"});
    };
    // With no extension, only content decides, and the other type's higher priority wins.
    EXPECT_EQ(type("module"), "audio/x-ice-module");
    // The *.snd glob at its lower weight does not pull in content that matches another type.
    EXPECT_NE(type("module.snd"), "application/x-sndh");
    // Plain SNDH content at offset 12 makes a *.snd file ours.
    EXPECT_EQ(type("tune.snd"), "application/x-sndh");
    // The full-weight *.sndh glob keeps the packed tune ours even though the other type's magic
    // matches it too.
    EXPECT_EQ(type("packed.sndh"), "application/x-sndh");
}

// A package written before the SNDH type gave way to other types keeps its types and extensions
// but takes the lower weight and priority at the next start; one already as written is left as it
// is (no rebuilt database at every start).
TEST(DesktopAssociations, AnOlderPackageIsBroughtUpToDateAtStart) {
    ScratchDesktop desktop;
    ASSERT_TRUE(
        ApplyAssociations(desktop.Places, Tunes(false, true, false, true), {PlaylistExtension, false, true}));
    const std::string current = ReadText(desktop.Package());
    std::string older = current;
    // Removing every weight="30" and priority="30" attribute turns the current package into an
    // older one.
    for (const std::string attribute : {" weight=\"30\"", " priority=\"30\""})
        for (size_t at; (at = older.find(attribute)) != std::string::npos;) older.erase(at, attribute.size());
    // This fails if the current package no longer uses these attributes.
    ASSERT_NE(older, current);
    WriteText(desktop.Package(), older);

    RefreshAssociations(TIV_PROGRAM, desktop.Places.DataHome);
    // The package comes back byte for byte, and globs2 shows the database was rebuilt with weight
    // 30.
    EXPECT_EQ(ReadText(desktop.Package()), current);
    const std::string globs = ReadText(desktop.Folder / "data/mime/globs2");
    EXPECT_NE(globs.find("30:application/x-sndh:*.snd\n"), std::string::npos) << globs;

    const auto written = fs::last_write_time(desktop.Package());
    // Moving the time back an hour shows whether a second refresh rewrites the package.
    fs::last_write_time(desktop.Package(), written - std::chrono::hours(1));
    RefreshAssociations(TIV_PROGRAM, desktop.Places.DataHome);
    // The time is unchanged, so a package already up to date is not written again.
    EXPECT_EQ(fs::last_write_time(desktop.Package()), written - std::chrono::hours(1));
}

TEST(DesktopAssociations, OtherProgramsDefaultsStayThroughAddingAndRemoving) {
    ScratchDesktop desktop;
    const std::string before =
        "# kept\n[Default Applications]\naudio/mpeg=vlc.desktop;\n"
        "application/x-sndh=other.desktop;\n\n[Added Associations]\n"
        "application/x-sndh=other.desktop;\n\n[Removed Associations]\nx/y=z.desktop;\n";
    fs::create_directories(desktop.Folder / "config");
    WriteText(desktop.MimeApps(), before);
    // The list already holds a comment line, another program's default for an unrelated type and
    // another default for our own type.
    ApplyAssociations(desktop.Places, Tunes(false, true, false, true), NoPlaylist);
    const std::string with = ReadText(desktop.MimeApps());
    // Our entry goes in front of other.desktop in both sections; audio/mpeg keeps its line.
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
    // The type is still ours through *.sndh, so unchecking *.snd leaves mimeapps.list as it was.
    EXPECT_EQ(ReadText(desktop.MimeApps()), with);

    EXPECT_TRUE(ApplyAssociations(desktop.Places, Tunes(false, false, true, false), NoPlaylist));
    // With nothing checked, the list returns exactly to its first contents, including the comment
    // and the Removed Associations section.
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
        // 21 is the length of "TIV_AudioFile.desktop"; only that first occurrence is replaced.
        changed.replace(changed.find("TIV_AudioFile.desktop"), 21, other);
        WriteText(desktop.MimeApps(), changed);
        // The comparison is case-sensitive, so the lowercase spelling does not count as ours.
        EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"sndh"}), std::vector<bool>{false}) << other;
    }
}

TEST(DesktopAssociations, UnchangedChoicesRewriteTheEntryButChangeNoDefault) {
    ScratchDesktop desktop;
    ApplyAssociations(desktop.Places, Tunes(false, false, false, true), NoPlaylist);
    const std::string list = ReadText(desktop.MimeApps());
    desktop.Places.Program = "/moved/tiv";
    // Every choice is unchanged, so the result is false and mimeapps.list is left alone.
    EXPECT_FALSE(ApplyAssociations(desktop.Places, Tunes(false, false, true, true), NoPlaylist));
    EXPECT_EQ(ReadText(desktop.MimeApps()), list);
    // The entry is rewritten anyway, so its Exec follows the moved program.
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

    // The playlist goes from checked to unchecked while sndh stays checked; the change to the
    // playlist alone makes the result true.
    EXPECT_TRUE(
        ApplyAssociations(desktop.Places, Tunes(false, false, true, true), {PlaylistExtension, true, false}));
    EXPECT_FALSE(DetectPlaylistAssociation(desktop.Places));
    EXPECT_FALSE(fs::exists(desktop.Entry(PlaylistFileId)));
    // The playlist MIME type disappears from every section of the list.
    EXPECT_EQ(ReadText(desktop.MimeApps()).find(PlaylistMimeType), std::string::npos);
    // Removing the playlist association leaves the tune association in place.
    EXPECT_EQ(DetectTuneAssociations(desktop.Places, {"sndh"}), std::vector<bool>{true});
}

TEST(DesktopAssociations, AnUnreadableDefaultsListIsLeftAlone) {
    ScratchDesktop desktop;
    // A folder at the list's path makes the list unreadable.
    fs::create_directories(desktop.MimeApps()); // a folder where the list should be
    EXPECT_FALSE(ApplyAssociations(desktop.Places, Tunes(false, false, false, true), NoPlaylist));
    EXPECT_TRUE(fs::is_directory(desktop.MimeApps()));
    // No entry is written either, so a list that cannot be read stops the whole change.
    EXPECT_FALSE(fs::exists(desktop.Entry(AudioFileId)));
}

} // namespace
