// Reading and changing which files the desktop opens with the player.
#include "winplayer/app/Associations.h"

#include "winplayer/app/AssociationFiles.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace {

using namespace associations;

// Section headers of mimeapps.list, without brackets.
constexpr const char* Defaults = "Default Applications";
constexpr const char* Added = "Added Associations";
// How long a desktop tool may run before it is killed.
constexpr int ToolLimitMs = 30000;

struct Files {
    explicit Files(const AssociationPlaces& places)
        : Package(places.DataHome + "/mime/packages/tiv.xml"),
          Applications(places.DataHome + "/applications/"), MimeApps(places.ConfigHome + "/mimeapps.list") {}
    std::string Package;
    std::string Applications;
    std::string MimeApps;
};

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The type's default is the entry, and the package lists the extension under the type.
bool Associated(const std::map<std::string, std::vector<std::string>>& package, const std::string& mimeApps,
                const std::string& type, const std::string& extension, const char* id) {
    // Both checks must hold. If the package lists the extension but the defaults line reads
    // "other.desktop;TIV_AudioFile.desktop;", the result is false because the player's entry is
    // not first.
    const auto listed = package.find(type);
    if (listed == package.end() || !Contains(listed->second, extension)) return false;
    const std::vector<std::string> defaults = ListedIds(mimeApps, Defaults, type);
    return !defaults.empty() && defaults.front() == id;
}

// Puts the entry first among the type's defaults and into its added associations.
std::string MadeDefault(std::string list, const std::string& type, const char* id) {
    for (const char* section : {Defaults, Added}) {
        std::vector<std::string> ids = ListedIds(list, section, type);
        // Removing every copy before inserting leaves the id once and at the front:
        // "a;TIV_AudioFile.desktop;b;" becomes "TIV_AudioFile.desktop;a;b;".
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        ids.insert(ids.begin(), id);
        list = WithListedIds(list, section, type, ids);
    }
    return list;
}

// Takes the entry out of the type's lines; other programs' ids stay.
std::string WithoutEntry(std::string list, const std::string& type, const char* id) {
    for (const char* section : {Defaults, Added}) {
        std::vector<std::string> ids = ListedIds(list, section, type);
        // A section without the id keeps its text. When the id was the only one, the emptied list
        // makes WithListedIds drop the line.
        if (!Contains(ids, id)) continue;
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        list = WithListedIds(list, section, type, ids);
    }
    return list;
}

void Report(bool ok, const std::string& path) {
    if (!ok) std::fprintf(stderr, "tiv: cannot write %s\n", path.c_str());
}

// Runs a desktop tool when it is installed; its output is of no interest.
void RunTool(const char* name, const std::string& folder) {
    const QString program = QStandardPaths::findExecutable(name);
    // A tool that is not on the search path is skipped without a message.
    if (program.isEmpty()) return;
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(program, {QString::fromStdString(folder)});
    // On timeout the tool is killed and given one more second, so the call returns within about 31
    // seconds.
    if (!tool.waitForFinished(ToolLimitMs)) {
        tool.kill();
        tool.waitForFinished(1000);
    }
}

} // namespace

std::string TuneMimeType(const std::string& extension) {
    return TuneType(extension).Type;
}

void RefreshPackage(const std::string& dataHome) {
    const std::string path = dataHome + "/mime/packages/tiv.xml";
    std::string old;
    // A missing, unreadable or empty package is never created or changed here.
    if (!ReadWholeFile(path, old) || old.empty()) return;
    std::vector<MimeTypeInfo> types;
    for (const auto& [type, extensions] : ReadPackage(path)) {
        if (extensions.empty()) continue;
        // Each type's comment and signatures are derived again, for a tune type from its first
        // listed extension. If that extension maps to another type, the function returns before
        // writing anything.
        MimeTypeInfo info = type == PlaylistMimeType ? PlaylistType() : TuneType(extensions.front());
        if (info.Type != type) return; // not a package of this player's making: left alone
        info.Extensions = extensions;
        types.push_back(std::move(info));
    }
    // In the file's order, so that a package written as this player writes it stays untouched.
    std::sort(types.begin(), types.end(), [&old](const MimeTypeInfo& a, const MimeTypeInfo& b) {
        // ReadPackage yields its types sorted by name, so they are put back in the order their
        // quoted names appear in the old text.
        return old.find('"' + a.Type + '"') < old.find('"' + b.Type + '"');
    });
    if (types.empty()) return;
    const std::string text = PackageText(types);
    // Unchanged text means no write and no database rebuild.
    if (text == old) return;
    Report(ReplaceFile(path, text), path);
    // The database is rebuilt even when the write failed; Report only prints the failure.
    RunTool("update-mime-database", dataHome + "/mime");
}

std::vector<bool> DetectTuneAssociations(const AssociationPlaces& places,
                                         const std::vector<std::string>& extensions) {
    const Files files(places);
    const auto package = ReadPackage(files.Package);
    std::string mimeApps;
    // A failed read leaves the list empty, so every extension then reads as not associated.
    ReadWholeFile(files.MimeApps, mimeApps);
    std::vector<bool> found;
    for (const std::string& extension : extensions)
        found.push_back(Associated(package, mimeApps, TuneMimeType(extension), extension, AudioFileId));
    return found;
}

bool DetectPlaylistAssociation(const AssociationPlaces& places) {
    const Files files(places);
    std::string mimeApps;
    ReadWholeFile(files.MimeApps, mimeApps);
    return Associated(ReadPackage(files.Package), mimeApps, PlaylistMimeType, PlaylistExtension,
                      PlaylistFileId);
}

bool ApplyAssociations(const AssociationPlaces& places, const std::vector<AssociationChoice>& tunes,
                       const AssociationChoice& playlist) {
    const Files files(places);
    std::string mimeApps;
    // A missing list reads as empty and true, so a first setup goes on; only an existing file that
    // cannot be read stops it here.
    if (!ReadWholeFile(files.MimeApps, mimeApps)) {
        // Rewriting a list we could not read would lose other programs' defaults.
        std::fprintf(stderr, "tiv: cannot read %s\n", files.MimeApps.c_str());
        return false;
    }
    // Kept to skip the write when no type's lines changed.
    const std::string originalMimeApps = mimeApps;

    // The wanted types in the list's order, each with its wanted extensions.
    std::vector<MimeTypeInfo> wanted;
    std::map<std::string, bool> touched; // type -> some extension of it changed
    // touched collects the type of every choice whose state flipped; only its keys are used.
    // wanted groups the wanted extensions by type, in the order each type is first wanted, so two
    // wanted extensions of one type give one entry holding both.
    for (const AssociationChoice& choice : tunes) {
        MimeTypeInfo type = TuneType(choice.Extension);
        if (choice.Was != choice.Now) touched[type.Type] = true;
        if (!choice.Now) continue;
        auto known = std::find_if(wanted.begin(), wanted.end(),
                                  [&](const MimeTypeInfo& t) { return t.Type == type.Type; });
        if (known == wanted.end()) known = wanted.insert(wanted.end(), type);
        if (!Contains(known->Extensions, choice.Extension)) known->Extensions.push_back(choice.Extension);
    }
    std::vector<std::string> wantedTypes;
    for (const MimeTypeInfo& type : wanted) wantedTypes.push_back(type.Type);
    // Only touched types change their defaults. A touched type with any extension still wanted
    // makes the entry its default again, and one with none wanted loses the entry; untouched types
    // keep their lines as they are.
    for (const auto& [type, changed] : touched) {
        mimeApps = Contains(wantedTypes, type) ? MadeDefault(mimeApps, type, AudioFileId)
                                               : WithoutEntry(mimeApps, type, AudioFileId);
    }

    const std::string audioEntry = files.Applications + AudioFileId;
    // The audio entry is rewritten on every call to list all wanted types, and removed when none
    // is wanted.
    if (wanted.empty())
        Report(RemoveFile(audioEntry), audioEntry);
    else
        Report(ReplaceFile(audioEntry, DesktopEntryText(places.Program, "Tiv audio file", wantedTypes)),
               audioEntry);

    const std::string playlistEntry = files.Applications + PlaylistFileId;
    // The playlist entry and default change only when that choice flipped; otherwise the entry is
    // left as it is.
    if (playlist.Was != playlist.Now) {
        if (playlist.Now) {
            mimeApps = MadeDefault(mimeApps, PlaylistMimeType, PlaylistFileId);
            Report(ReplaceFile(playlistEntry,
                               DesktopEntryText(places.Program, "Tiv playlist", {PlaylistMimeType})),
                   playlistEntry);
        } else {
            mimeApps = WithoutEntry(mimeApps, PlaylistMimeType, PlaylistFileId);
            Report(RemoveFile(playlistEntry), playlistEntry);
        }
    }
    // Added after wantedTypes was built, so the playlist type goes into the package but not into
    // the audio entry's types.
    if (playlist.Now) {
        wanted.push_back(PlaylistType());
        wanted.back().Extensions = {PlaylistExtension};
    }

    if (mimeApps != originalMimeApps) Report(ReplaceFile(files.MimeApps, mimeApps), files.MimeApps);

    std::string oldPackage;
    // A failed read leaves the text empty, so the package is then written whenever one is wanted.
    ReadWholeFile(files.Package, oldPackage);
    // With nothing wanted, the package file is removed.
    const std::string package = wanted.empty() ? std::string() : PackageText(wanted);
    if (package != oldPackage) {
        Report(package.empty() ? RemoveFile(files.Package) : ReplaceFile(files.Package, package),
               files.Package);
        // The MIME database is rebuilt only when the package text differed.
        RunTool("update-mime-database", places.DataHome + "/mime");
    }
    // The result follows only from flipped choices, not from whether the writes succeeded.
    const bool changed = !touched.empty() || playlist.Was != playlist.Now;
    if (changed) RunTool("update-desktop-database", files.Applications);
    return changed;
}
