#include "plugins/sndh/SndhTuneCheck.h"

#include "platform/files/RegularFile.h"
#include "plugins/sndh/IceDepack.h"

#include <cstring>
#include <new>
#include <vector>

namespace sndh {

namespace {

// The offsets of the tune's first and third instruction: the entries of its init and play
// routines, each a branch to the routine as a rule.
constexpr size_t InitEntry = 0;
constexpr size_t PlayEntry = 8;

// Where the instruction at offset at of the tune leads: a branch's (BRA) or a PC-relative
// jump's target, else the instruction itself, a routine that starts there. -1 where the
// instruction is not all inside the tune.
int64_t EntryTarget(const uint8_t* tune, size_t length, size_t at) {
    const auto word = [tune](size_t offset) { return uint16_t(tune[offset] << 8 | tune[offset + 1]); };
    if (at + 2 > length) return -1;
    const uint16_t opcode = word(at);
    const bool branch = (opcode & 0xFF00) == 0x6000;
    if (branch && (opcode & 0xFF) != 0) return int64_t(at) + 2 + int8_t(opcode & 0xFF);
    if (!branch && opcode != 0x4EFA) return int64_t(at);
    if (at + 4 > length) return -1;
    return int64_t(at) + 2 + int16_t(word(at + 2));
}

// A tune whose init or play routine would start outside it is damaged: the machine would run
// whatever memory holds there, as a rule zeros, and the tune would "play" silence.
TuneRefusal CheckEntries(const uint8_t* tune, size_t length) {
    const int64_t targets[] = {EntryTarget(tune, length, InitEntry), EntryTarget(tune, length, PlayEntry)};
    TuneRefusal refusal = TuneRefusal::None;
    for (const int64_t target : targets) {
        if (target < 0) return TuneRefusal::TooShort;
        if (target + 2 > int64_t(length)) refusal = TuneRefusal::EntryOutside;
    }
    return refusal;
}

} // namespace

TuneCheck PlaceTune(std::span<const uint8_t> file, uint8_t* destination, uint32_t limit) {
    if (file.empty()) return {TuneRefusal::Empty, 0, false};
    TuneCheck check{TuneRefusal::None, file.size(), false};
    const int32_t unpacked = IceDepack(file.data(), file.size(), nullptr, 0, false);
    if (unpacked == IceNotPacked) {
        std::memmove(destination, file.data(), file.size());
    } else {
        if (unpacked < 0) return {TuneRefusal::PackedDataDamaged, 0, true};
        if (uint32_t(unpacked) >= limit) return {TuneRefusal::UnpacksTooLarge, uint32_t(unpacked), true};
        if (IceDepack(file.data(), file.size(), destination, limit - 1, true) != unpacked)
            return {TuneRefusal::PackedDataDamaged, 0, true};
        check.Length = uint32_t(unpacked);
        check.Packed = true;
    }
    check.Refusal = CheckEntries(destination, size_t(check.Length));
    return check;
}

TuneCheck CheckTuneFile(const std::string& path, uint32_t limit) {
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file || file.Size() >= limit) return {};
    try {
        std::vector<uint8_t> bytes(size_t(file.Size()));
        if (!file.ReadAll(bytes.data())) return {};
        std::vector<uint8_t> tune(limit - 1);
        return PlaceTune(bytes, tune.data(), limit);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace sndh
