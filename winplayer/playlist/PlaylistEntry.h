// One playlist row: seven column texts and the 32-bit data word with length and flags.
#pragma once

#include "plugins/common/PluginInterface.h"

#include <array>
#include <cstdint>
#include <string>

constexpr uint32_t EntryLengthMask = 0x00FFFFFF; // length in replay ticks; 0: ends by itself
constexpr uint32_t EntryMissing = 0x10000000;    // no file, or no plug-in takes it
constexpr uint32_t EntryCurrent = 0x20000000;    // the entry that plays, or plays next

enum EntryColumn {
    ColTitle,
    ColComposer,
    ColSubtune,
    ColPlaytime,
    ColPath,
    ColSubtuneCount,
    ColRate,
    ColumnCount
};

struct PlaylistEntry {
    std::array<std::string, ColumnCount> Columns;
    uint32_t Data = 0;

    int32_t Subtune() const { return ColumnNumber(ColSubtune); }
    int32_t SubtuneCount() const { return ColumnNumber(ColSubtuneCount); }
    int32_t Rate() const { return ColumnNumber(ColRate); }
    const std::string& Path() const { return Columns[ColPath]; }
    uint32_t Length() const { return Data & EntryLengthMask; }
    bool Has(uint32_t flag) const { return (Data & flag) != 0; }
    int32_t ColumnNumber(int column) const;
};

// The data word with its length replaced; a length beyond 24 bits is clamped, the other bits kept.
uint32_t WithLength(uint32_t data, int64_t ticks);

// A text field of a tune record, up to its terminator or its end.
std::string TuneText(const char* field, size_t size);

// Seconds of a playtime as two-digit minutes and seconds of the hour ("%M:%S").
std::string FormatPlaytime(int64_t seconds);

struct Playtime {
    std::string Text; // column text: minutes and seconds, or "<Auto>"
    int64_t Seconds;  // 0: the tune ends by itself
};
// The playtime of subtune s of a tune, by the plug-in's flags and the default playtime.
Playtime PlaytimeOf(const PluginInfo& plugin, const TuneInfo& tune, int32_t subtune, int32_t defaultPlaytime);
