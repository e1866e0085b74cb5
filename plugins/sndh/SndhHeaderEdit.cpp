#include "plugins/sndh/SndhHeaderEdit.h"

#include "machine/AtariText.h"
#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sndh {

namespace {

constexpr size_t SndhTagOffset = 12;
constexpr size_t EntryBranches = 3;

void AppendTag(std::string& bytes, std::string_view tag, std::string_view text) {
    bytes += tag;
    bytes += text;
    bytes.push_back('\0');
}

std::string TwoDigits(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", value);
    return text;
}

std::string AtariText(const std::string& ansi) {
    return atari_text::AnsiToAtari(ansi);
}

// The replay ticks per second that frame counts are given in: the timer's frequency, 50 or 60
// for VBL, and 50 where the header gives none that can be used.
uint32_t FramesPerSecond(char timer, int32_t frequency) {
    if (timer == 'V') return frequency == 60 ? 60 : 50;
    if (timer >= 'A' && timer <= 'D' && frequency >= 1 && frequency <= 999) return uint32_t(frequency);
    return 50;
}

} // namespace

int32_t ReadEditableTune(const std::string& path, EditableTune& tune) {
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file) return PluginFileNotFound;
    if (file.Size() >= InfoSizeLimit) return PluginFileTooLarge;
    std::vector<uint8_t> bytes(size_t(file.Size()));
    if (!file.ReadAll(bytes.data())) return PluginFileNotFound;

    const int32_t unpacked = IceDepack(bytes.data(), bytes.size(), nullptr, 0, false);
    if (unpacked != IceNotPacked) {
        if (unpacked < 0 || uint32_t(unpacked) >= InfoSizeLimit) return PluginFileTooLarge;
        std::vector<uint8_t> contents(static_cast<size_t>(unpacked));
        if (IceDepack(bytes.data(), bytes.size(), contents.data(), contents.size(), true) != unpacked)
            return PluginFileTooLarge;
        bytes = std::move(contents);
    }
    if (bytes.size() < SndhTagOffset + 4 || std::memcmp(bytes.data() + SndhTagOffset, "SNDH", 4) != 0)
        return PluginTagMissing;

    // The reader blanks the tags it reads: it works on a copy, the tune stays as it was.
    std::vector<uint8_t> scratch = bytes;
    tune.Header = SndhHeaderParser(scratch.data(), scratch.size(), path, &tune.Layout);
    tune.Layout.Length = std::min(tune.Layout.Length, bytes.size());
    const size_t tagsEnd = tune.Layout.Complete ? tune.Layout.Length - 4 : tune.Layout.Length;
    tune.Others = ReadOtherTags(bytes, tagsEnd, tune.Header.SubtuneCount);
    if (tune.Layout.Complete && tune.Others.DefaultSubtune >= 1 &&
        tune.Others.DefaultSubtune <= tune.Header.SubtuneCount)
        tune.Header.DefaultSubtune = tune.Others.DefaultSubtune;
    // A play time given only as frames is shown in seconds (rounded).
    const uint32_t rate = FramesPerSecond(tune.Layout.Timer, tune.Layout.TimerValue);
    for (size_t i = 0; i < tune.Others.Frames.size(); ++i) {
        uint16_t& seconds = tune.Header.SubtuneTimes[i + 1];
        if (seconds == 0)
            seconds = uint16_t(std::min<uint32_t>((tune.Others.Frames[i] + rate / 2) / rate, 0xFFFF));
    }
    tune.Bytes = std::move(bytes);
    return PluginSuccess;
}

std::vector<uint8_t> HeaderBytes(const SndhHeaderFields& fields, std::span<const uint8_t> otherTags) {
    std::string header = "SNDH";
    AppendTag(header, "TITL", AtariText(fields.Title));
    AppendTag(header, "COMM", AtariText(fields.Composer));
    AppendTag(header, "RIPP", AtariText(fields.Ripper));
    AppendTag(header, "CONV", AtariText(fields.Converter));
    AppendTag(header, "YEAR", AtariText(fields.Year));
    AppendTag(header, "##", TwoDigits(fields.Count));
    AppendTag(header, "!#", TwoDigits(fields.DefaultSubtune > 0 ? fields.DefaultSubtune : 1));
    if (fields.Timer == 'V') {
        AppendTag(header, "!V", fields.Frequency == 60 ? "60" : "50");
    } else if (fields.Timer >= 'A' && fields.Timer <= 'D') {
        AppendTag(header, std::string{'T', fields.Timer}, TwoDigits(fields.Frequency));
    }
    // The header starts at an even offset: the times are words.
    if (header.size() % 2 != 0) header.push_back('\0');
    header += "TIME";
    for (int32_t subtune = 1; subtune <= std::clamp(fields.Count, 0, SndhHeader::MaxSubtunes); ++subtune) {
        header.push_back(char(fields.Times[size_t(subtune)] >> 8));
        header.push_back(char(fields.Times[size_t(subtune)]));
    }
    header.append(otherTags.begin(), otherTags.end());
    if (header.size() % 2 != 0) header.push_back('\0');
    header += "HDNS";
    return {header.begin(), header.end()};
}

RebuiltTune RebuildTune(std::span<const uint8_t> old, size_t oldHeaderLength, const SndhHeaderFields& fields,
                        std::span<const uint8_t> otherTags) {
    RebuiltTune result;
    if (fields.Count < 1 || fields.Count > SndhHeader::MaxSubtunes) {
        result.Error = "The number of subtunes must be from 01 to 99.";
        return result;
    }
    if (old.size() < SndhTagOffset || oldHeaderLength < SndhTagOffset || oldHeaderLength > old.size()) {
        result.Error = "The header of this file cannot be rewritten.";
        return result;
    }
    std::vector<uint8_t> header = HeaderBytes(fields, otherTags);
    // The code behind the header keeps its word alignment.
    size_t newHeaderLength = SndhTagOffset + header.size();
    if ((newHeaderLength ^ oldHeaderLength) & 1) {
        header.push_back(0);
        ++newHeaderLength;
    }
    const size_t newLength = old.size() - oldHeaderLength + newHeaderLength + 2;
    if (newLength >= InfoSizeLimit) {
        result.Error = "The tune with this header would take " + std::to_string(newLength) +
                       " bytes, more than a tune may have (" + std::to_string(InfoSizeLimit - 1) + ").";
        return result;
    }

    std::vector<uint8_t>& file = result.File;
    file.reserve(newLength);
    file.assign(old.begin(), old.begin() + SndhTagOffset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), old.begin() + long(oldHeaderLength), old.end());
    file.push_back(0);
    file.push_back(0);

    // The three entries are branches into the code, which moved by the header's growth. Short
    // branches become word branches to the same place; anything else stays as it is.
    const int32_t growth = int32_t(newHeaderLength) - int32_t(oldHeaderLength);
    for (size_t entry = 0; entry < EntryBranches; ++entry) {
        uint8_t* const branch = file.data() + 4 * entry;
        if (branch[0] != 0x60) continue;
        int32_t displacement =
            branch[1] != 0 ? int32_t(int8_t(branch[1])) : int32_t(int16_t(branch[2] << 8 | branch[3]));
        displacement += growth;
        if (displacement < INT16_MIN || displacement > INT16_MAX) {
            result.File.clear();
            result.Error = "The entry branch at offset " + std::to_string(4 * entry) +
                           " cannot reach its routine with this header.";
            return result;
        }
        branch[1] = 0;
        branch[2] = uint8_t(uint16_t(displacement) >> 8);
        branch[3] = uint8_t(displacement);
    }
    return result;
}

RebuiltTune RebuildTune(const EditableTune& tune, const SndhHeaderFields& fields) {
    const int32_t count = std::clamp(fields.Count, 0, SndhHeader::MaxSubtunes);
    const uint32_t rate = FramesPerSecond(fields.Timer, fields.Frequency);
    const std::vector<uint32_t>& oldFrames = tune.Others.Frames;
    std::vector<uint32_t> frames(size_t(count) + 1);
    for (size_t i = 1; i <= size_t(count); ++i) {
        const bool kept = i <= oldFrames.size() && fields.Times[i] == tune.Header.SubtuneTimes[i];
        frames[i] = kept ? oldFrames[i - 1] : uint32_t(fields.Times[i]) * rate;
    }
    return RebuildTune(tune.Bytes, tune.Layout.Length, fields, OtherTagBytes(tune.Others, count, frames));
}

std::vector<uint8_t> PackOnMachine(EmuMachine& machine, std::span<const uint8_t> routine,
                                   std::span<const uint8_t> file) {
    if (routine.empty() || routine.size() > PackOutputAddress - PackRoutineAddress ||
        file.size() >= EmuMachine::RamSize - PackSourceAddress)
        return {};
    uint8_t* const memory = machine.SecondRam;
    std::fill(memory, memory + EmuMachine::RamSize, 0);
    std::copy(routine.begin(), routine.end(), memory + PackRoutineAddress);
    std::copy(file.begin(), file.end(), memory + PackSourceAddress);
    machine.PrepareMemory(memory, EmuMachine::RamSize);
    machine.ResetContext(1);
    CpuContext& context = machine.SecondContext;
    context.Pc = PackRoutineAddress;
    context.A[0] = PackSourceAddress;
    context.A[1] = PackOutputAddress;
    context.D[0] = uint32_t(file.size());
    context.A[7] = machine.RamTop;
    context.OtherSp = machine.RamTop;
    context.Sr = 0x2700;
    const bool returned = machine.RunSecond(PackBudgetMilliseconds);
    machine.PrepareMemory(memory, EmuMachine::RamSize);
    if (!returned) return {};

    // The block must fit between the output and the data, and say what it is.
    const uint32_t length = context.D[0];
    if (length < IceHeaderSize || length > PackSourceAddress - PackOutputAddress) return {};
    std::vector<uint8_t> block(memory + PackOutputAddress, memory + PackOutputAddress + length);
    if (IceDepack(block.data(), block.size(), nullptr, 0, false) != int32_t(file.size())) return {};
    std::vector<uint8_t> check(file.size());
    if (IceDepack(block.data(), block.size(), check.data(), check.size(), true) != int32_t(file.size()) ||
        !std::equal(check.begin(), check.end(), file.begin()))
        return {};
    return block;
}

SaveResult SaveEditedTune(const EditableTune& tune, const SndhHeaderFields& fields, const std::string& path,
                          const Packer& pack) {
    const RebuiltTune rebuilt = RebuildTune(tune, fields);
    if (!rebuilt.Error.empty())
        return {SaveOutcome::Refused, rebuilt.Error + "\n\nThe file has not been changed."};
    std::vector<uint8_t> packed;
    if (pack) packed = pack(rebuilt.File);
    const std::vector<uint8_t>& data = packed.empty() ? rebuilt.File : packed;
    std::string error;
    if (!ReplaceFileContents(path, data, error))
        return {SaveOutcome::NotWritten, "The file could not be saved:\n" + path + "\n(" + error +
                                             ")\n\nThe file has not been changed."};
    return {};
}

} // namespace sndh
