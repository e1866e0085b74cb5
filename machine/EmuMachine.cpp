/*
 * Builds and runs the two-machine emulator that shares one processor core. The constructor clears
 * the RAMs unless operator new already handed out zeroed storage, then builds the address maps:
 * plain regions point into the RAMs or register bytes, and device regions route to MachineHandlers
 * with this machine in their Memory field. ResetMachine installs the maps in both contexts, writes
 * the reset vectors and resets both contexts. RunMain and RunSecond each load a context into the
 * core under MachineLock, run it for a cycle budget and copy it back. WriteSystemArea and
 * PrepareMemory build a low-memory image for a routine in 68000 byte order and then swap it into
 * word layout; failures go to MachineReports when one is attached.
 */
#include "machine/EmuMachine.h"

#include "machine/MachineHandlers.h"
#include "machine/MachineReports.h"
#include "platform/win/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Ends each map and fills its unused slots; the main maps hold nine regions plus this marker,
// exactly their ten entries.
constexpr MemoryRegion EndOfMap{MapEnd, MapEnd, nullptr, 0};
constexpr FetchRegion EndOfFetchMap{MapEnd, MapEnd, 0};

// A null handler marks plain memory, and Memory carries the host address of the block.
MemoryRegion Plain(uint32_t first, uint32_t last, void* memory) {
    return {first, last, nullptr, reinterpret_cast<uintptr_t>(memory)};
}

// Memory carries the machine itself, which MachineHandlers::Of casts back when the region matches.
template <typename Handler>
MemoryRegion Device(uint32_t first, uint32_t last, Handler handler, EmuMachine* machine) {
    return {first, last, reinterpret_cast<void*>(handler), reinterpret_cast<uintptr_t>(machine)};
}

// The trap stubs push D0, hand the stack pointer to the port with one long write and load the
// result the port left in the pushed D0.
void WriteTrapStub(uint8_t* image, uint32_t offset, uint32_t port) {
    // Each word is stored high byte first, so the twelve-byte stub is in 68000 order; the port
    // address is split into its high and low words, and the stubs sit 16 bytes apart at 0x1000,
    // 0x1010 and 0x1020.
    const uint16_t words[] = {0x2F00, 0x23CF, uint16_t(port >> 16), uint16_t(port), 0x201F, 0x4E73};
    for (uint16_t word : words) {
        image[offset++] = uint8_t(word >> 8);
        image[offset++] = uint8_t(word);
    }
}

// Its address is stored at 0x5A0; the six 8-byte cookies fill 0x980 to 0x9AF.
constexpr uint32_t CookieJar = 0x980;

struct Cookie {
    char Name[5];
    uint32_t Value;
};
constexpr Cookie Cookies[] = {
    {"_CPU", 0x00000000},                       // 68000
    {"_VDO", 0x00010000},                       // STE video
    {"_MCH", 0x00010010},                       // Mega STE
    {"_SWI", 0x000000FF}, {"_SND", 0x00000003}, // YM2149 and DMA sound
    {"_FPU", 0x00000000},                       // none
};

} // namespace

// Byte i of value, most significant first, belongs at address + i and is stored at (address + i) ^
// 1. For address 4 and value 0x00010000, offset 4 gets 0x01 and offsets 5, 6 and 7 get 0x00.
void EmuPokeLong(uint8_t* memory, uint32_t size, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = address + i;
        if (at < size) memory[at ^ 1] = uint8_t(value >> (24 - 8 * i));
    }
}

namespace {

// The storage operator new has just handed out zeroed, for the constructor that runs in it.
thread_local const void* ZeroedStorage = nullptr;

} // namespace

// Records the zeroed block per thread, so that the constructor can skip clearing 2 MB and a
// construction on another thread cannot mistake it for its own.
void* EmuMachine::operator new(std::size_t size) {
    void* storage = std::calloc(1, size);
    if (storage == nullptr) throw std::bad_alloc();
    ZeroedStorage = storage;
    return storage;
}

void EmuMachine::operator delete(void* storage) noexcept {
    std::free(storage);
}

EmuMachine::EmuMachine() {
    // Storage that did not come from this operator new (a static or placed object) may hold
    // anything, so both RAMs are cleared here.
    if (ZeroedStorage != this) {
        std::memset(MainRam, 0, RamSize);
        std::memset(SecondRam, 0, RamSize);
    }
    // Cleared so that a later object built at the same address by other means is not taken as
    // zeroed.
    ZeroedStorage = nullptr;
    MfpRegisters[mfp::Gpip - 1] = mfp::GpipAtStart; // and the even byte paired with it
    MfpRegisters[mfp::Gpip] = mfp::GpipAtStart;
    // The maps hold pointers into this object, which is why copying is deleted.
    BuildMaps();
}

EmuMachine::~EmuMachine() = default;

// The four main maps list the same regions in the same order and differ only in their handlers.
// The port at 0xFFFC0000 appears as 0xFC0000 on the 68000's 24-bit bus: word writes serve the trap
// calls, reads return 0xFFFFFFFF and byte writes are ignored.
void EmuMachine::BuildMaps() {
    using H = MachineHandlers;
    // RAM first: nearly every access matches there at the first comparison.
    // The MFP block is served by handlers over whole words from its base, so that no word or
    // long access can reach past MfpRegisters whatever its address.
    const MemoryRegion writeWord[] = {
        Plain(0x000000, 0x0FFFFF, MainRam),
        Plain(0xBFE000, 0xBFE001, CiaA),
        Device(paula::CustomBase, paula::CustomLast, &H::CustomChipWriteWord, this),
        Plain(0xFF820A, 0xFF820B, SyncMode),
        Device(ym::First, ym::Last, &H::YmWriteWord, this),
        Device(dma::Base, dma::Last, &H::DmaSoundWriteWord, this),
        Device(microwire::First, microwire::Last, &H::MicrowireWriteWord, this),
        Device(0xFC0000, 0xFC0100, &H::OsCallPortAccess, this),
        Device(mfp::Base, mfp::MapLast, &H::MfpWriteWord, this),
        EndOfMap,
    };
    const MemoryRegion writeByte[] = {
        Plain(0x000000, 0x0FFFFF, MainRam),
        Plain(0xBFE000, 0xBFE001, CiaA),
        Device(paula::CustomBase, paula::CustomLast, &H::CustomChipWriteByte, this),
        Plain(0xFF820A, 0xFF820B, SyncMode),
        Device(ym::First, ym::Last, &H::YmWriteByte, this),
        Device(dma::Base, dma::Last, &H::DmaSoundWriteByte, this),
        Device(microwire::First, microwire::Last, &H::MicrowireWriteByte, this),
        Device(0xFC0000, 0xFC0100, &H::OsCallPortIgnore, this),
        Device(mfp::Base, mfp::MapLast, &H::MfpWriteByte, this),
        EndOfMap,
    };
    const MemoryRegion readWord[] = {
        Plain(0x000000, 0x0FFFFF, MainRam),
        Plain(0xBFE000, 0xBFE001, CiaA),
        Device(paula::CustomBase, paula::CustomLast, &H::CustomChipReadWord, this),
        Plain(0xFF820A, 0xFF820B, SyncMode),
        Device(ym::First, ym::Last, &H::YmReadWord, this),
        Device(dma::Base, dma::Last, &H::DmaSoundReadWord, this),
        Device(microwire::First, microwire::Last, &H::MicrowireReadWord, this),
        Device(0xFC0000, 0xFC0100, &H::OsCallPortRead, this),
        Device(mfp::Base, mfp::MapLast, &H::MfpReadWord, this),
        EndOfMap,
    };
    const MemoryRegion readByte[] = {
        Plain(0x000000, 0x0FFFFF, MainRam),
        Plain(0xBFE000, 0xBFE001, CiaA),
        Device(paula::CustomBase, paula::CustomLast, &H::CustomChipReadByte, this),
        Plain(0xFF820A, 0xFF820B, SyncMode),
        Device(ym::First, ym::Last, &H::YmReadByte, this),
        Device(dma::Base, dma::Last, &H::DmaSoundReadByte, this),
        Device(microwire::First, microwire::Last, &H::MicrowireReadByte, this),
        Device(0xFC0000, 0xFC0100, &H::OsCallPortRead, this),
        Device(mfp::Base, mfp::MapLast, &H::MfpReadByte, this),
        EndOfMap,
    };
    // Each copy fills all ten entries, so adding a region means enlarging the array in the header.
    std::copy(std::begin(writeWord), std::end(writeWord), MainWriteWordMap);
    std::copy(std::begin(writeByte), std::end(writeByte), MainWriteByteMap);
    std::copy(std::begin(readWord), std::end(readWord), MainReadWordMap);
    std::copy(std::begin(readByte), std::end(readByte), MainReadByteMap);

    // Code runs only from RAM.
    std::fill(std::begin(MainFetchMap), std::end(MainFetchMap), EndOfFetchMap);
    // Only slot 0 is a region, so a fetch outside RAM matches nothing.
    MainFetchMap[0] = {0x000000, 0x0FFFFF, reinterpret_cast<uintptr_t>(MainRam)};
    std::fill(std::begin(SecondFetchMap), std::end(SecondFetchMap), EndOfFetchMap);
    SecondFetchMap[0] = {0x000000, 0x0FFFFF, reinterpret_cast<uintptr_t>(SecondRam)};

    // The second machine has RAM in slot 0 and end markers after it: any access outside its RAM
    // matches no region.
    for (MemoryRegion* map : {SecondWriteByteMap, SecondWriteWordMap, SecondReadByteMap, SecondReadWordMap}) {
        std::fill(map, map + 4, EndOfMap);
        map[0] = Plain(0x000000, 0x0FFFFF, SecondRam);
    }
}

// Offsets 0 and 4 hold the reset stack pointer and program counter. Vectors 0x08 to 0x2C point to
// the RTE at DefaultHandler. With MachineType 1 the autovectors 0x60 to 0x7C are filled as well
// and nothing past 0x501 is written.
void EmuMachine::WriteSystemArea(uint8_t* image) {
    StoreBigEndianLong(image + 0, RamTop);
    StoreBigEndianLong(image + 4, LoadAddress);
    image[DefaultHandler] = 0x4E; // RTE
    image[DefaultHandler + 1] = 0x73;
    for (uint32_t vector = 0x08; vector <= 0x2C; vector += 4)
        StoreBigEndianLong(image + vector, DefaultHandler);
    if (MachineType == 1) {
        for (uint32_t vector = 0x60; vector <= 0x7C; vector += 4)
            StoreBigEndianLong(image + vector, DefaultHandler);
        return;
    }
    // Level-4 autovector and the MFP vectors.
    for (uint32_t vector :
         {0x70u, mfp::TimerDVector, mfp::TimerCVector, mfp::AciaVector, mfp::TimerBVector, mfp::TimerAVector})
        StoreBigEndianLong(image + vector, DefaultHandler);
    StoreBigEndianLong(image + 0x84, 0x1000); // TRAP #1, GEMDOS
    WriteTrapStub(image, 0x1000, 0xFFFC0000);
    StoreBigEndianLong(image + 0xB4, 0x1010); // TRAP #13, BIOS
    WriteTrapStub(image, 0x1010, 0xFFFC0010);
    StoreBigEndianLong(image + 0xB8, 0x1020); // TRAP #14, XBIOS
    WriteTrapStub(image, 0x1020, 0xFFFC0020);
    StoreBigEndianLong(image + 0x5A0, CookieJar);
    uint32_t offset = CookieJar;
    for (const Cookie& cookie : Cookies) {
        const auto* name = reinterpret_cast<const uint8_t*>(cookie.Name);
        // The first letter becomes the most significant byte, so "_CPU" lands in memory as _, C,
        // P, U.
        StoreBigEndianLong(image + offset, uint32_t(name[0]) << 24 | name[1] << 16 | name[2] << 8 | name[3]);
        StoreBigEndianLong(image + offset + 4, cookie.Value);
        offset += 8;
    }
}

void EmuMachine::PrepareMemory(uint8_t* image, uint32_t length) {
    WriteSystemArea(image);
    // The system area is written in 68000 order first, so it is swapped along with the rest. An
    // odd length swaps one byte beyond it, so the image must hold the length rounded up to even.
    for (uint32_t k = 0; k < length; k += 2) std::swap(image[k], image[k + 1]);
}

void EmuMachine::ResetMachine() {
    // Supervisor mode with interrupt mask 7.
    MainContext.Sr = 0x2700;
    SecondContext.Sr = 0x2700;
    const MapSet mainMaps{MainFetchMap, MainReadByteMap, MainReadWordMap, MainWriteByteMap, MainWriteWordMap};
    const MapSet secondMaps{SecondFetchMap, SecondReadByteMap, SecondReadWordMap, SecondWriteByteMap,
                            SecondWriteWordMap};
    MainContext.SupervisorMaps = MainContext.UserMaps = mainMaps;
    SecondContext.SupervisorMaps = SecondContext.UserMaps = secondMaps;
    // Written in word layout because the contexts are reset from these RAM vectors below; the
    // opcode table is built before either context is reset.
    for (uint8_t* ram : {MainRam, SecondRam}) {
        EmuPokeLong(ram, RamSize, 0, RamTop);
        EmuPokeLong(ram, RamSize, 4, LoadAddress);
    }
    CpuBuildTable();
    ResetContext(0);
    ResetContext(1);
}

void EmuMachine::ResetContext(uint8_t which) {
    CpuContext& image = which == 0 ? MainContext : SecondContext;
    // The core holds one context at a time, so loading, resetting and storing back happen under
    // the lock.
    std::lock_guard lock(MachineLock);
    CpuSetContext(&image);
    CpuReset(); // a failed reset leaves the context halted, and its next run fails
    CpuGetContext(&image);
}

bool EmuMachine::RunMain(uint32_t milliseconds) {
    // At the cap, 268435 × 8000 = 2,147,480,000 cycles, which still fits the signed count passed
    // to CpuRun.
    const uint32_t budget = std::min(milliseconds, MaxRunMainMilliseconds) * CyclesPerMillisecond;
    uint32_t result;
    uint32_t used;
    std::string trapMessage;
    {
        std::lock_guard lock(MachineLock);
        // While an earlier failure is still pending, the run does nothing and reports success.
        if (Reports && Reports->ErrorPending()) return true;
        CpuSetContext(&MainContext);
        result = CpuRun(int32_t(budget));
        used = CpuTakeCycleTotal();
        CycleCounter += used;
        CpuGetContext(&MainContext);
        // Taken and cleared under the lock, so each message is shown once.
        trapMessage = std::exchange(PendingTrapMessage, {});
    }
    if (!trapMessage.empty()) {
        // Shown only now, with the lock given back: the player may need its interface thread to
        // show the box, and that thread may itself be waiting for the lock.
        MessageBox(Reports ? Reports->OwnerWindow() : nullptr, trapMessage, "Trap Exception", MB_OK);
        if (Reports) Reports->ReportError();
    }
    // The routine's last RTS left every fetch region before the budget ran out.
    if (result == CpuRunNormal && used < budget) return true;
    // A failure already reported during this run, such as an unsupported trap, is not reported a
    // second time.
    if (Reports && Reports->ErrorPending()) return true;
    ReportFailure();
    return false;
}

bool EmuMachine::RunSecond(uint32_t milliseconds) {
    const uint32_t start = SecondContext.A[7];
    // The cap gives 536870 × 8000 = 4,294,960,000 cycles, just under 2^32; used counts in 64 bits.
    const uint64_t budget = uint64_t(std::min(milliseconds, MaxRunSecondMilliseconds)) * CyclesPerMillisecond;
    SecondContext.CycleTotal = 0;
    uint64_t used = 0; // the context's 32-bit total can wrap near the largest budget
    uint32_t lastTotal = 0;
    for (;;) {
        uint32_t result;
        uint32_t total;
        uint32_t stackPointer;
        {
            std::lock_guard lock(MachineLock);
            CpuSetContext(&SecondContext);
            result = CpuRun(int32_t(SecondSliceCycles));
            total = CpuCycleTotal();
            CpuGetContext(&SecondContext);
            stackPointer = SecondContext.A[7];
        }
        // Unsigned subtraction still yields the slice after the total wraps: 0x00002E80 −
        // 0xFFFFF000 = 0x3E80, 16000 cycles.
        const uint32_t slice = total - lastTotal;
        lastTotal = total;
        used += slice;
        // The budget is checked first, so a slice that both returns and spends the budget counts
        // as a failure.
        if (used >= budget) break;
        // Returned: its last RTS popped the return address.
        if (stackPointer > start) return true;
        // A processor that cannot fetch, is halted or sits on a RESET never gets any further.
        if (result != CpuRunNormal || slice == 0) break;
    }
    ReportFailure();
    return false;
}

void EmuMachine::ReportFailure() {
    // Without a MachineReports attached, the failure is only returned.
    if (!Reports) return;
    Reports->StopPlaying();
    Reports->ReportError();
}

// Plain 68000 order, for images that PrepareMemory later swaps.
void EmuMachine::StoreBigEndianLong(uint8_t* destination, uint32_t value) {
    destination[0] = uint8_t(value >> 24);
    destination[1] = uint8_t(value >> 16);
    destination[2] = uint8_t(value >> 8);
    destination[3] = uint8_t(value);
}

uint32_t EmuMachine::LoadEmuLong(const uint8_t* source) {
    // Undoes the word layout: host bytes 34 12 78 56 give 0x12345678.
    return uint32_t(source[1]) << 24 | uint32_t(source[0]) << 16 | uint32_t(source[3]) << 8 | source[2];
}
