// The back ends' option controls in the user defaults.

#include "modplayer.h"

#include "PropertyList.h"

#include <variant>

namespace tarnolux {

namespace {

using Field = std::variant<float MusicSettings::*, bool MusicSettings::*, int MusicSettings::*>;

// The variant alternative records the member's type, and that type chooses which PropertyList
// getter and setter handle the key.
struct Key {
    const char* name;
    Field field;
};

// In the order they are saved.
const Key kMusicKeys[] = {
    {"mikmodReverbSetting", &MusicSettings::mikmodReverbSetting},
    {"mikmodSpeedControl", &MusicSettings::mikmodSpeedControl},
    {"mikmodUse16BitOutput", &MusicSettings::mikmodUse16BitOutput},
    {"mikmodUseHighQuality", &MusicSettings::mikmodUseHighQuality},
    {"mikmodUse44khzOutput", &MusicSettings::mikmodUse44khzOutput},
    {"mikmodSetFadeOut", &MusicSettings::mikmodSetFadeOut},
    {"mikmodSetCheckStereo", &MusicSettings::mikmodSetCheckStereo},
    {"mikmodSetCheckExtendedSpeed", &MusicSettings::mikmodSetCheckExtendedSpeed},
    {"mikmodSetCheckPanningEffect", &MusicSettings::mikmodSetCheckPanningEffect},
    {"mikmodSetCheckLooping", &MusicSettings::mikmodSetCheckLooping},
    {"mikmodSetCheckFloat", &MusicSettings::mikmodSetCheckFloat},
    {"mikmodSurround", &MusicSettings::mikmodSurround},
    {"milkyplayUseHighQuality", &MusicSettings::milkyplayUseHighQuality},
    {"milkyplayUse44khzOutput", &MusicSettings::milkyplayUse44khzOutput},
    {"milkyplayCheckLooping", &MusicSettings::milkyplayCheckLooping},
    {"milkyplayPlaytype", &MusicSettings::milkyplayPlaytype},
    {"milkyplaySampleShift", &MusicSettings::milkyplaySampleShift},
    {"milkyplayScanSubSongs", &MusicSettings::milkyplayScanSubSongs},
    {"milkyplay3Octaveslimit", &MusicSettings::milkyplay3Octaveslimit},
    {"milkyplay8xxEffect", &MusicSettings::milkyplay8xxEffect},
    {"milkyplayE8xEffect", &MusicSettings::milkyplayE8xEffect},
    {"bassmodUse16BitOutput", &MusicSettings::bassmodUse16BitOutput},
    {"bassmodUseHighQuality", &MusicSettings::bassmodUseHighQuality},
    {"bassmodSetCheckStereo", &MusicSettings::bassmodSetCheckStereo},
    {"bassmodSetCheckLooping", &MusicSettings::bassmodSetCheckLooping},
    {"bassmodInterpolation", &MusicSettings::bassmodInterpolation},
    {"bassmodSurround", &MusicSettings::bassmodSurround},
    {"bassmodPlaytype", &MusicSettings::bassmodPlaytype},
    {"bassmodPanSep", &MusicSettings::bassmodPanSep},
    {"bassmodAmplify", &MusicSettings::bassmodAmplify},
    {"tfmxSetCheckStereo", &MusicSettings::tfmxSetCheckStereo},
    {"tfmxUse16BitOutput", &MusicSettings::tfmxUse16BitOutput},
    {"tfmxSetCheckLooping", &MusicSettings::tfmxSetCheckLooping},
};

// Inherits every lambda's call operator, so std::visit picks the one whose parameter matches the
// member pointer the variant holds.
template <class... F>
struct Visit : F... {
    using F::operator()...;
};

} // namespace

// Goes through kMusicKeys in table order and sets only the members whose key holds a value of the
// matching kind.
void modplayer::loadMusicPreferences(const mac::PropertyList& defaults) {
    // A control keeps its state when its key is missing or holds something else.
    for (const Key& key : kMusicKeys)
        std::visit(Visit{[&](float MusicSettings::*f) {
                             // A number is narrowed to float.
                             if (auto v = defaults.numberForKey(key.name)) settings.*f = float(*v);
                         },
                         [&](bool MusicSettings::*f) {
                             // Only a stored boolean sets a bool member; a number under that key
                             // leaves the member unchanged.
                             if (auto v = defaults.boolForKey(key.name)) settings.*f = *v;
                         },
                         [&](int MusicSettings::*f) {
                             // The int conversion truncates toward zero: a stored 2.7 sets 2.
                             if (auto v = defaults.numberForKey(key.name)) settings.*f = int(*v);
                         }},
                   key.field);
    // Runs after every key has been applied, so it sees all the loaded values.
    _setMilkyplayPlayOptions(true);
}

void modplayer::saveMusicPreferences(mac::PropertyList& defaults) {
    // Writes every key, including unchanged ones, each with the setter for its member's type, so a
    // float is stored as a real.
    for (const Key& key : kMusicKeys)
        std::visit(Visit{[&](float MusicSettings::*f) { defaults.setReal(key.name, settings.*f); },
                         [&](bool MusicSettings::*f) { defaults.setBool(key.name, settings.*f); },
                         [&](int MusicSettings::*f) { defaults.setInteger(key.name, settings.*f); }},
                   key.field);
    // Runs after every key has been written.
    _setMilkyplayPlayTypeOptions();
}

} // namespace tarnolux
