/*
 * Helpers for the format plug-ins that run a 68000 replay routine in emulated memory: loading a
 * tune file, placing the routine in front of it, setting a CPU context up for a call and reading
 * back the words the routine reports. The DW plug-in uses them in this order: ReplayDataLimit
 * gives the limit for LoadReplayFile, the loaded length goes to PlaceReplayRoutine, then
 * PrepareReplayCall sets the entry. FillTuneInfo and TitleFromFileName then turn the mailbox
 * results and the file name into the tune's information.
 */
#include "plugins/common/ReplayToolkit.h"

#include "machine/EmuMachine.h"
#include "plugins/common/PluginInterface.h"
#include "platform/files/RegularFile.h"
#include "platform/win/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

std::span<const uint8_t> ShippedPlayerRoutine(const char* shippedName, uint32_t resourceId) {
    HMODULE self = GetModuleHandle(shippedName);
    return self != nullptr ? FindResource(self, "PLAYER", resourceId) : std::span<const uint8_t>{};
}

void SilencePaula(EmuMachine& machine) {
    std::memset(machine.PaulaChannels, 0, sizeof machine.PaulaChannels);
    machine.Dmacon = 0;
    machine.Adkcon = 0;
    // Only the master bit stays in Intena; every pending request is cleared.
    machine.Intena = paula::InterruptMaster;
    machine.Intreq = 0;
}

uint32_t ReplayDataLimit(const EmuMachine& machine, uint32_t dataAddress) {
    const uint32_t top = std::min(machine.RamTop, EmuMachine::RamSize);
    // With RamTop 0x100000 and dataAddress 0x11000 this gives 0x100000 - 0x1000 - 0x11000 =
    // 0xEE000. When the data address leaves no room it gives 0, and LoadReplayFile then refuses
    // every file, empty ones included.
    return top > dataAddress + ReplayStackReserve ? top - ReplayStackReserve - dataAddress : 0;
}

ReplayFileLoad LoadReplayFile(const char* path, uint8_t* ram, uint32_t address, uint32_t limit) {
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file) return {PluginFileNotFound, 0};
    const uint64_t size = file.Size();
    // The second test refuses a file that would run past the end of RAM from address.
    if (size >= limit || address > EmuMachine::RamSize - size) return {PluginFileTooLarge, 0};
    // A failed read is reported as not found, not as too large.
    if (!file.ReadAll(ram + address)) return {PluginFileNotFound, 0};
    return {PluginSuccess, uint32_t(size)};
}

bool PlaceReplayRoutine(uint8_t* ram, uint32_t address, std::span<const uint8_t> routine,
                        uint32_t dataLength) {
    if (routine.size() < ReplayEntryTableSize || address > EmuMachine::RamSize - routine.size()) return false;
    std::memcpy(ram + address, routine.data(), routine.size());
    uint8_t* slot = ram + address + ReplayDataLengthSlot;
    // The length goes in big-endian, as the 68000 reads a long: 0x0001E240 is stored as 00 01 E2
    // 40.
    for (int i = 0; i < 4; ++i) slot[i] = uint8_t(dataLength >> (24 - 8 * i));
    return true;
}

void PrepareReplayCall(CpuContext& context, uint32_t ramTop, uint32_t pc, uint16_t sr) {
    context.Pc = pc;
    context.A[7] = ramTop;
    // Both stack pointers are set, so the call finds its stack whichever mode sr selects.
    context.OtherSp = ramTop;
    context.Sr = sr;
}

uint16_t LoadMailboxWord(const uint8_t* ram, uint32_t address) {
    uint16_t word;
    // Copied as stored, without a byte swap.
    std::memcpy(&word, ram + address, 2);
    return word;
}

namespace {

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    // At most N - 1 bytes are copied, so the field always ends in a 0; longer text is cut.
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace

void FillTuneInfo(TuneInfo& info, const std::string& title, const char* composer, int32_t subtunes,
                  int32_t rate) {
    CopyText(info.Title, title);
    CopyText(info.Composer, composer);
    CopyText(info.Ripper, {});
    CopyText(info.Converter, {});
    CopyText(info.Year, {});
    // A count of 0 or below becomes 1.
    info.SubtuneCount = std::max(1, subtunes);
    info.DefaultSubtune = 1;
    info.ReplayRate = rate;
    std::fill(std::begin(info.SubtuneTimes), std::end(info.SubtuneTimes), uint16_t(0));
}

std::string TitleFromFileName(const std::string& path, const std::array<const char*, 8>& extensions,
                              TitleDot split) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = split == TitleDot::First ? name.find('.') : name.rfind('.');
    std::string title = name.substr(0, dot);
    if (dot != std::string::npos) {
        // The list is searched up to and including its first empty entry.
        for (const char* extension : extensions) {
            const char* candidate = extension != nullptr ? extension : "";
            if (strcasecmp(title.c_str(), candidate) == 0) {
                title = name.substr(dot + 1);
                break;
            }
            // A null entry reads as empty and is still compared, so ".dw" gets the title "Dw".
            if (*candidate == '\0') break;
        }
    }
    for (char& c : title) c = c == '_' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
    // Only an ASCII a-z first letter is raised to upper case.
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = char(title[0] - 'a' + 'A');
    return title;
}
