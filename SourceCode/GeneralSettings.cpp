// The general preferences in the user defaults.

#include "GeneralSettings.h"

#include "PropertyList.h"

#include <algorithm>
#include <variant>

namespace tarnolux {

namespace {

using G = GeneralSettings;
using Field = std::variant<bool G::*, int64_t G::*, double G::*, std::string G::*, ArchivedData G::*,
                           std::optional<int64_t> G::*>;

// One row of the settings table: the defaults key, the member it maps to, and whether restore
// reads it when "id" is not 1.
struct Key {
    const char* name;
    // The variant's alternative picks the accessor used to read and write the key; TableLibs holds
    // an empty Field, which is never visited because that key is handled before std::visit.
    Field field;
    bool everyStart; // read even before the first save
};

// In the order they are written. "LastPlayList" and the library table's keys are handled apart.
const Key kKeys[] = {
    {"SetShowPlaylist", &G::SetShowPlaylist, false},
    {"CheckLoadTrack", &G::CheckLoadTrack, false},
    {"UsingCache", &G::UsingCache, false},
    {"DeleteCache", &G::DeleteCache, false},
    {"Subdirs", &G::Subdirs, false},
    {"RemeberLastPlayList", &G::RemeberLastPlayList, false},
    {"PlayType", &G::PlayType, false},
    {"SetDockWindows", &G::SetDockWindows, false},
    {"SetCheckDockWindows", &G::SetCheckDockWindows, false},
    {"SetCheckAppleScript", &G::SetCheckAppleScript, false},
    {"TextAppleScript", &G::TextAppleScript, false},
    {"LastPlayList", &G::LastPlayList, false},
    {"SetExtensionCheck", &G::SetExtensionCheck, false},
    {"SetAlwaysonTop", &G::SetAlwaysonTop, false},
    {"TransparenzWindow", &G::TransparenzWindow, false},
    {"IconFileSize", &G::IconFileSize, false},
    {"CheckAutoUpdate", &G::CheckAutoUpdate, false},
    {"CheckWindowMode", &G::CheckWindowMode, false},
    {"CheckBrushed", &G::CheckBrushed, false},
    {"ColorForFrequenzBars", &G::ColorForFrequenzBars, false},
    {"ColorForFrequenzBack", &G::ColorForFrequenzBack, false},
    {"SetConvertPath", &G::SetConvertPath, false},
    {"SetConvertOutput", &G::SetConvertOutput, false},
    {"SetConvertAA", &G::SetConvertAA, false},
    {"SetConvertFreq", &G::SetConvertFreq, false},
    {"SetConvertFormat", &G::SetConvertFormat, false},
    {"SetConvertStereo", &G::SetConvertStereo, false},
    {"SetImportiTunes", &G::SetImportiTunes, false},
    {"SetConvertUseTrackname", &G::SetConvertUseTrackname, false},
    {"SetAutoCheckLib", &G::SetAutoCheckLib, false},
    {"SelectLibIndex", &G::SelectLibIndex, true},
    {"TableLibs", Field{}, true},
    {"VolumeSetting", &G::VolumeSetting, false},
    {"SetUseMusicPlace", &G::SetUseMusicPlace, false},
    {"SetAutoUnzip", &G::SetAutoUnzip, false},
    {"TextMusicPlace", &G::TextMusicPlace, false},
    {"ConvertVolume", &G::ConvertVolume, false},
    {"ConvertReverb", &G::ConvertReverb, false},
    {"StatusText", &G::StatusText, false},
    {"PlaylistFont", &G::PlaylistFont, false},
    {"StatusTextFont", &G::StatusTextFont, false},
    {"convertRadioWith", &G::convertRadioWith, false},
    {"exportHTMLSongname", &G::exportHTMLSongname, false},
    {"checkHideExtensions", &G::checkHideExtensions, false},
    {"tableDockIconsIndex", &G::tableDockIconsIndex, true},
    {"DrawerWidth", &G::DrawerWidth, true},
    {"OverwriteFiles", &G::OverwriteFiles, false},
    {"SelectedPrefToolbarItem", &G::SelectedPrefToolbarItem, true},
    {"menuStatusbar", &G::menuStatusbar, false},
    {"statusLineMode", &G::statusLineMode, false},
    {"PlayerVersion", &G::PlayerVersion, true},
};

// Overload set for std::visit: every Field alternative needs its own lambda here, or the visit
// does not compile.
template <class... F>
struct Visit : F... {
    using F::operator()...;
};

bool isTableLibs(const Key& key) {
    return std::string_view(key.name) == "TableLibs";
}
bool isLastPlayList(const Key& key) {
    return std::string_view(key.name) == "LastPlayList";
}

} // namespace

// Walks kKeys once. When "id" is not 1, only the six everyStart keys are read. A key absent from
// defaults leaves the member's current value.
bool GeneralSettings::restore(const mac::PropertyList& defaults) {
    const bool saved = defaults.integerForKey("id") == 1;
    for (const Key& key : kKeys) {
        // The everyStart keys include TableLibs, so the library table is restored on every start.
        if (!saved && !key.everyStart) continue;
        if (isTableLibs(key)) {
            // Rows without a "libcol" string are skipped; an array that is present but empty still
            // sets TableLibs to an empty list instead of leaving it unset.
            if (auto rows = defaults.dictionaryArrayForKey(key.name)) {
                std::vector<std::string> names;
                for (const auto& row : *rows)
                    if (auto name = row.stringForKey("libcol")) names.push_back(*name);
                TableLibs = names;
            }
            continue;
        }
        std::visit(Visit{[&](bool G::*f) {
                             if (auto v = defaults.boolForKey(key.name)) this->*f = *v;
                         },
                         [&](int64_t G::*f) {
                             if (auto v = defaults.numberForKey(key.name)) this->*f = int64_t(*v);
                         },
                         [&](double G::*f) {
                             if (auto v = defaults.numberForKey(key.name)) this->*f = *v;
                         },
                         [&](std::string G::*f) {
                             if (auto v = defaults.stringForKey(key.name)) this->*f = *v;
                         },
                         [&](ArchivedData G::*f) {
                             if (auto v = defaults.dataForKey(key.name)) this->*f = ArchivedData{*v};
                         },
                         [&](std::optional<int64_t> G::*f) {
                             // Any number read for an optional member makes it engaged, even -1.
                             if (auto v = defaults.numberForKey(key.name)) this->*f = int64_t(*v);
                         }},
                   key.field);
    }
    // The corrections below apply only to saved settings; an unsaved start keeps the defaults plus
    // whatever everyStart keys were read.
    if (!saved) return false;
    // A stored volume of 150 becomes 100; one of -5 becomes 0.
    VolumeSetting = std::clamp(VolumeSetting, 0.0, 100.0);
    // An empty stored chat template falls back to the default text.
    if (TextAppleScript.empty()) TextAppleScript = kDefaultAppleScriptText;
    // activePlaylist is set only from a non-empty remembered name; otherwise it keeps its value.
    if (RemeberLastPlayList && !LastPlayList.empty()) activePlaylist = LastPlayList;
    return true;
}

// Writes every key in kKeys order after "id". LastPlayList is written from activePlaylist, not
// from the LastPlayList member. TableLibs is written as an array of one-key dictionaries.
void GeneralSettings::write(mac::PropertyList& defaults) const {
    defaults.setInteger("id", 1);
    for (const Key& key : kKeys) {
        if (isLastPlayList(key)) {
            // When the last playlist is not remembered, nothing is written for this key.
            if (RemeberLastPlayList) defaults.setString(key.name, activePlaylist);
            continue;
        }
        if (isTableLibs(key)) {
            std::vector<mac::PropertyList> rows;
            // An unset TableLibs is written as an empty array, so restore reads it back as an
            // empty list, not as unset.
            for (const auto& name : TableLibs.value_or(std::vector<std::string>{})) {
                mac::PropertyList row;
                // Each row is a dictionary with a single "libcol" string, the shape restore reads.
                row.setString("libcol", name);
                rows.push_back(std::move(row));
            }
            defaults.setDictionaryArray(key.name, rows);
            continue;
        }
        std::visit(Visit{[&](bool G::*f) { defaults.setBool(key.name, this->*f); },
                         [&](int64_t G::*f) { defaults.setInteger(key.name, this->*f); },
                         [&](double G::*f) { defaults.setReal(key.name, this->*f); },
                         [&](std::string G::*f) { defaults.setString(key.name, this->*f); },
                         [&](ArchivedData G::*f) { defaults.setData(key.name, (this->*f).bytes); },
                         [&](std::optional<int64_t> G::*f) {
                             // An unset value is stored as -1; restore reads that back as an
                             // engaged -1.
                             defaults.setInteger(key.name, (this->*f).value_or(-1));
                         }},
                   key.field);
    }
}

// Lists "id" and then each table key in order, leaving out LastPlayList exactly when write would
// skip it, so the names match what write sets.
std::vector<std::string> generalSettingsKeys(bool rememberLastPlaylist) {
    std::vector<std::string> names{"id"};
    for (const Key& key : kKeys)
        if (rememberLastPlaylist || !isLastPlayList(key)) names.push_back(key.name);
    return names;
}

} // namespace tarnolux
