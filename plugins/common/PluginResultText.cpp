#include "plugins/common/PluginResultText.h"

#include "plugins/sndh/SndhTuneCheck.h"

#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

// What the plug-ins of this player refuse with PluginFileTooLarge, besides a file beyond their
// limit (the first byte count they refuse; 0: none in that call).
struct Refusals {
    const char* PluginName;
    const char* File;     // "a TFMX song file"
    const char* InfoText; // PluginGetTuneInfo
    const char* TuneText; // PluginInitTune; null: only a file beyond the limit
    uint64_t InfoLimit, TuneLimit;
    // The one reason that applies to the file (below the limit), where the plug-in's own check
    // can tell it; empty when it cannot, and the text above is told. Null: none.
    std::string (*Reason)(const std::string& path, uint64_t limit) = nullptr;
};

constexpr const char* NoRoutine = "the plug-in's replay routine is missing";

// What the SNDH plug-in's check of the file's bytes finds.
std::string SndhReason(const std::string& path, uint64_t limit) {
    using sndh::TuneRefusal;
    const sndh::TuneCheck check = sndh::CheckTuneFile(path, uint32_t(limit));
    const std::string bytes = std::to_string(check.Length) + (check.Packed ? " unpacked bytes" : " bytes");
    const std::string notATune = "not an SNDH tune file: ";
    switch (check.Refusal) {
    case TuneRefusal::Empty:
        return notATune + "it is empty";
    case TuneRefusal::PackedDataDamaged:
        return notATune + "its ICE! packed data is damaged";
    case TuneRefusal::UnpacksTooLarge:
        return "too large for an SNDH tune file: it unpacks to " + std::to_string(check.Length) +
               " bytes, at most " + std::to_string(limit - 1);
    case TuneRefusal::TooShort:
        return notATune + "its " + bytes + " are too few to hold its init and play entries";
    case TuneRefusal::EntryOutside:
        return notATune + "its init or play entry lies outside its " + bytes;
    case TuneRefusal::None:
        break;
    }
    return {};
}

// The limits are where each plug-in loads the file: SNDH reads it into the upper half of the
// second memory for the information and unpacks it to 0x10000 to play; Future Composer and
// David Whittaker load it at 0x13000 and 0x11000, below the replay routines' stack (4 KB under
// the end of memory); TSD takes files below 0xC0000 bytes.
constexpr Refusals Known[] = {
    {"SNDH Replay", "an SNDH tune file",
     "not an SNDH tune file: empty, damaged packed data, unpacks too large, or its init or play entry lies "
     "outside the file",
     "not an SNDH tune file: empty, damaged packed data, unpacks too large, or its init or play entry lies "
     "outside the file (or out of memory)",
     0x80000, 0xF0000, SndhReason},
    {"TFMX Replay", "a TFMX song file", "not a TFMX song file: no tag, damaged or too short",
     "not a TFMX song file: no tag, damaged or too short", 0, 0},
    {"Future Composer Replay", "a Future Composer tune file",
     "not a Future Composer tune file: no tag or too short", NoRoutine, 0xEC000, 0xEC000},
    {"Hippel TFMX/COSO Replay", "a Hippel TFMX/COSO tune file",
     "not a Hippel TFMX/COSO tune file: no tag, or no '.' in its name",
     "not a Hippel TFMX/COSO tune file: no tag, or no '.' in its name", 0, 0},
    {"David Whittaker Replay", "a David Whittaker tune file",
     "not a David Whittaker tune file: its code is not recognised", NoRoutine, 0xEE000, 0xEE000},
    {"TSD Replay", "a TSD tune file", "not a TSD tune file: too short for its header", nullptr, 0xC0000,
     0xC0000},
};

std::string NameOf(const PluginInfo& plugin) {
    return std::string(plugin.PluginName, strnlen(plugin.PluginName, sizeof plugin.PluginName));
}

const Refusals* Find(const std::string& name) {
    for (const Refusals& known : Known)
        if (name == known.PluginName) return &known;
    return nullptr;
}

// "a Scripted tune file" for the plug-in "Scripted Replay".
std::string FileOfFormat(const std::string& pluginName) {
    constexpr std::string_view Suffix = " Replay";
    std::string format = pluginName;
    if (format.size() > Suffix.size() && format.ends_with(Suffix))
        format.resize(format.size() - Suffix.size());
    if (format.empty()) return "a tune file of this plug-in";
    const bool vowel = std::strchr("AEIOUaeiou", format[0]) != nullptr;
    return std::string(vowel ? "an " : "a ") + format + " tune file";
}

} // namespace

std::string PluginFileTooLargeText(const PluginInfo& plugin, TuneCall call, const std::string& path) {
    const std::string name = NameOf(plugin);
    const Refusals* known = Find(name);
    if (known == nullptr) return "not " + FileOfFormat(name) + ": no tag, damaged, too short or too large";
    const bool info = call == TuneCall::GetTuneInfo;
    const uint64_t limit = info ? known->InfoLimit : known->TuneLimit;
    const char* text = info ? known->InfoText : known->TuneText;
    std::error_code error;
    const uintmax_t size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    const std::string tooLarge = std::string("too large for ") + known->File;
    if (limit != 0 && !error && size >= limit)
        return tooLarge + ": " + std::to_string(size) + " bytes, at most " + std::to_string(limit - 1);
    if (known->Reason != nullptr && limit != 0)
        if (std::string reason = known->Reason(path, limit); !reason.empty()) return reason;
    return text != nullptr ? text : tooLarge;
}
