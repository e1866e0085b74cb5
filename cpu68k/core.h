// Inside the 68000 interpreter: the active context, the run state, instruction fetch, the
// memory access operations and the services every instruction family uses.
//
// A handler is a plain function called with its opcode word. It takes extension words with
// CpuFetchWord/CpuFetchLong, reaches memory only through CpuRead*/CpuWrite*, keeps the
// condition codes in the unpacked form of CpuRunState, charges its cost with CpuCharge once
// when it is done and then continues with CpuNextInstruction() as its very last act. A handler
// that changed the upper byte of SR, or that took an exception, calls CpuResumeAfterSrChange()
// or the exception entry last instead, and so returns to the run loop.
#pragma once

#include "cpu68k.h"
#include "run_registers.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#define CPU_LIKELY(x) __builtin_expect(!!(x), 1)
#define CPU_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define CPU_INLINE inline __attribute__((always_inline))

using OpcodeHandler = void (*)(uint32_t opcode);

// The units of handlers may keep the stack only 8-byte aligned (see CMakeLists.txt): the
// functions of other units they call align it themselves.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define CPU_ALIGNS_STACK [[gnu::force_align_arg_pointer]]
#else
#define CPU_ALIGNS_STACK
#endif

// Each thread that runs the processor has a core of its own: the active context and a copy of the
// opcode table side by side, so that a handler reaches its registers and the next handler from one
// base address. A machine's processor lives in its context, which its host exchanges with the
// running thread's core around every run, so machines run side by side on threads of their own.
struct CpuCore {
    CpuContext Context;
    OpcodeHandler Table[65536];
};

// The per-thread state is reached at a fixed offset from the thread pointer where the core is
// linked into the program, and through one offset looked up at load time where it is a library
// of its own.
#if defined(CPU_SHARED_LIBRARY)
#define CPU_THREAD_STATE thread_local constinit __attribute__((tls_model("initial-exec")))
#else
#define CPU_THREAD_STATE thread_local constinit __attribute__((tls_model("local-exec")))
#endif

// The table built from the families' decoding rules, once per process; every core copies it.
extern OpcodeHandler OpcodeHandlerTable[65536];

// This thread's core: every host operation that reaches it makes it first (ThreadCore); past
// that, the core's own code reaches the context as ActiveCpuContext().
extern CPU_THREAD_STATE CpuCore* CpuThreadCore;
CpuCore& CpuMakeThreadCore();
CPU_INLINE CpuCore& ThreadCore() {
    CpuCore* core = CpuThreadCore;
    return CPU_LIKELY(core != nullptr) ? *core : CpuMakeThreadCore();
}
CPU_INLINE CpuContext& ActiveCpuContext() {
    return CpuThreadCore->Context;
}

// Fast path for the first entry of a data map when it is plain memory: the offsets below each
// limit can be served straight from host memory without walking the map. The offset is taken
// from the whole 32-bit address: the window lies below 0x1000000, so an address with any upper
// bit set falls outside it and the slow path, which drops those bits, serves it.
struct PlainWindow {
    uintptr_t Memory = 0;
    uint32_t First = 0;
    uint32_t ByteLimit = 0; // offsets < ByteLimit hold a whole byte (0 disables the window)
    uint32_t WordLimit = 0; // ... a whole word
    uint32_t LongLimit = 0; // ... a whole long
};

// The two values every instruction changes: the host location of the next instruction word,
// and the cycles left in the run's budget (the loop ends when they are spent). Host handlers
// reach them only as parked in CpuRunState (see CpuParkedRun). Both are register-wide, so that
// putting back a parked value outside a run leaves the register exactly as the host had it.
#if CPU_RUN_REGISTERS
register uintptr_t CpuPosition asm("r15");
register int64_t CpuCyclesLeft asm("r14");
// And during a run, the address of the active context and opcode table, so that a handler
// reaches the next handler without forming it first.
register CpuCore* CpuRunCore asm("r13");
#else
extern CPU_THREAD_STATE uintptr_t CpuPosition;
extern CPU_THREAD_STATE int64_t CpuCyclesLeft;
#endif

// The active context as a handler reaches it: during a run, through the register that holds
// its address, so that a register picked at run time needs no address formed first. Only for
// handlers; whatever may run outside a run uses ActiveCpuContext().
CPU_INLINE CpuContext& RunContext() {
#if CPU_RUN_REGISTERS
    return CpuRunCore->Context;
#else
    return CpuThreadCore->Context; // a run has made it
#endif
}

struct CpuRunState {
    // Hot: read or written by nearly every instruction.
    uint8_t Flags; // N in bit 7, Z in bit 6, C in bit 0; other bits ignored
    uint8_t VFlag; // 0 or 1
    uint8_t XFlag; // 0 or 1
    uint8_t TracePending;
    uintptr_t RegionStart; // host location of the current fetch region's memory
    // The last host location of a whole word of it (p is fetchable when p <= FetchLimit).
    uintptr_t FetchLimit;
    // FetchLimit + 4: straight-line code runs without a look at the region's end while the
    // position plus 4 x the cycles left stays within it (see CpuHoldBack).
    intptr_t StraightLimit;
    uintptr_t HostOffset; // the current fetch region's HostOffset
    uint32_t PcHigh;      // upper byte of the PC that selected the region
    PlainWindow ReadByteWindow, ReadWordWindow, WriteByteWindow, WriteWordWindow;

    uint32_t RegionFirst; // with PcHigh put in
    uint32_t RegionSize;  // Last - First + 1 of the current fetch region; 0 after a fetch failure
    int32_t Requested;
    int32_t Borrowed;
    int64_t HeldBack;         // cycles of the budget kept from the cycles left near the region's end (>= 0)
    uint8_t RunFlags;         // bit 0 running, bit 1 the last fetch-region lookup failed
    uint8_t SrChanged;        // set by CpuResumeAfterSrChange while the loop has cycles set aside
    int64_t ParkedCyclesLeft; // only meaningful while a host handler runs
    uintptr_t ParkedPosition; // likewise
};
extern CPU_THREAD_STATE CpuRunState CpuState;

constexpr uint8_t RunFlagRunning = 1;
constexpr uint8_t RunFlagFetchFailed = 2;

// Condition-code helpers.
constexpr uint8_t FlagN = 0x80, FlagZ = 0x40, FlagC = 0x01;

CPU_INLINE uint8_t CpuPackCcr() {
    const CpuRunState& s = CpuState;
    return uint8_t((s.XFlag << 4) | ((s.Flags >> 7) & 1) << 3 | ((s.Flags >> 6) & 1) << 2 | (s.VFlag << 1) |
                   (s.Flags & 1));
}
CPU_INLINE void CpuUnpackCcr(uint32_t ccr) {
    CpuRunState& s = CpuState;
    s.XFlag = (ccr >> 4) & 1;
    s.Flags = uint8_t(((ccr & 8) << 4) | ((ccr & 4) << 4) | (ccr & 1));
    s.VFlag = (ccr >> 1) & 1;
}
// The full SR as an instruction sees it (upper byte from the context, CCR packed). For handlers.
CPU_INLINE uint16_t CpuGetSr() {
    return uint16_t((RunContext().Sr & 0xFF00) | CpuPackCcr());
}

// A 16-bit word of host memory, at any alignment, that may alias anything.
using CpuHostWord = uint16_t __attribute__((may_alias, aligned(1)));

CPU_INLINE void CpuCharge(int32_t cycles) {
    CpuCyclesLeft -= cycles;
}

// Handlers dispatch the next instruction themselves (threaded code) where the compiler is known
// to turn a call in tail position into a jump; elsewhere every handler returns to the run loop.
// The sanitizers' instrumentation keeps GCC from doing so in many handlers. The test of the
// core's object code checks that no handler calls another.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) &&     \
    !defined(__SANITIZE_THREAD__)
#define CPU_THREADED 1
#else
#define CPU_THREADED 0
#endif

// Where a handler goes when it is done, after charging its cost (cyclesLeft: whether cycles are
// left): while cycles are left it runs the next instruction's handler, as a jump since the call is
// the handler's last act. Anything else (the budget spent, trace, interrupts, the run's end, the
// cycles held back near the region's end) returns to the run loop, which dispatches again when
// there is more to run.
//
// The next opcode word needs no test against the region's end: every instruction takes at least
// 4 cycles and at most 10 bytes, so while the position plus 4 x the cycles left stays within
// StraightLimit, sequential execution cannot leave the region before the cycles run out. Whatever
// sets the position otherwise keeps to that (CpuHoldBack), and the run loop holds cycles back
// before it dispatches (CpuHoldBackCycles).
CPU_INLINE void CpuNextInstruction([[maybe_unused]] bool cyclesLeft) {
#if CPU_THREADED
    if (CPU_LIKELY(cyclesLeft)) {
        // Straight into the register that passes it on, zero-extended for the table index.
        uintptr_t op;
        asm("movzwl %[word], %k[op]"
            : [op] "=D"(op)
            : [word] "m"(*reinterpret_cast<const CpuHostWord*>(CpuPosition)));
        CpuPosition += 2;
#if CPU_RUN_REGISTERS
        CpuRunCore->Table[op](uint32_t(op));
#else
        OpcodeHandlerTable[op](uint32_t(op)); // the same handlers as every core's copy
#endif
    }
#endif
}

// The end of every handler that completes normally: charges its cost, then continues with
// CpuNextInstruction.
CPU_INLINE void CpuComplete(int32_t cycles) {
    assert(cycles >= 4); // what lets straight-line code run without a look at the region's end
#if CPU_THREADED && CPU_RUN_REGISTERS
    // The test of the cycles left takes the flags of the subtraction itself.
    bool left;
    asm("sub %[cycles], %[left]"
        : [left] "+r"(CpuCyclesLeft), "=@ccg"(left)
        : [cycles] "er"(int64_t(cycles)));
    CpuNextInstruction(left);
#else
    CpuCharge(cycles);
    CpuNextInstruction(CpuCyclesLeft > 0);
#endif
}

// The 68000 address of the instruction position.
CPU_INLINE uint32_t CpuPositionPc() {
    return uint32_t(CpuPosition - CpuState.HostOffset) + CpuState.PcHigh;
}

// --- Instruction stream ---------------------------------------------------------------------

// Called when a fetch would leave the current region's memory: treats the position as a jump
// to its address. Returns false (and ends the run as a fetch failure) when nothing holds it.
CPU_ALIGNS_STACK bool CpuFetchBeyondRegion();
[[noreturn]] CPU_ALIGNS_STACK void CpuAbortFetch();

// The slow paths a handler's fast path may call (a fetch beyond the region, memory outside the
// plain windows). Where handlers run the next instruction themselves, a handler reaches each
// through a small function of its own unit whose body is one call that changes no register but
// the result and the run's two registers: the Keep entry points (memory.cpp, run.cpp) save
// every register they use and align the stack themselves. Seeing that body, the compiler keeps
// a handler's values in scratch registers across the call, and the handler saves no register
// of its own on its way in and out.
#if CPU_THREADED && CPU_RUN_REGISTERS
#define CPU_KEEPS_REGISTERS 1
#define CPU_KEEP_ENTRY                                                                                       \
    extern "C" [[gnu::no_caller_saved_registers, gnu::target("general-regs-only"),                          \
                 gnu::force_align_arg_pointer, gnu::used]]
CPU_KEEP_ENTRY bool CpuKeepFetchBeyondRegion();
CPU_KEEP_ENTRY uint32_t CpuKeepReadByte(uint32_t address);
CPU_KEEP_ENTRY uint32_t CpuKeepReadWord(uint32_t address);
CPU_KEEP_ENTRY uint32_t CpuKeepReadLong(uint32_t address);
CPU_KEEP_ENTRY void CpuKeepWriteByte(uint32_t address, uint32_t data);
CPU_KEEP_ENTRY void CpuKeepWriteWord(uint32_t address, uint32_t data);
CPU_KEEP_ENTRY void CpuKeepWriteLong(uint32_t address, uint32_t data);

#define CPU_KEEP_READ(name, entry)                                                                           \
    [[gnu::noinline, maybe_unused]] static uint32_t name(uint32_t address) {                                 \
        uint32_t result;                                                                                     \
        asm volatile("call " #entry                                                                          \
                     : "=a"(result), "+r"(CpuPosition), "+r"(CpuCyclesLeft)                                  \
                     : "D"(address)                                                                          \
                     : "memory", "cc");                                                                      \
        return result;                                                                                       \
    }
#define CPU_KEEP_WRITE(name, entry)                                                                          \
    [[gnu::noinline, maybe_unused]] static void name(uint32_t address, uint32_t data) {                      \
        asm volatile("call " #entry                                                                          \
                     : "+r"(CpuPosition), "+r"(CpuCyclesLeft)                                                \
                     : "D"(address), "S"(data)                                                               \
                     : "rax", "memory", "cc");                                                               \
    }
[[gnu::noinline, maybe_unused]] static bool CpuCallFetchBeyondRegion() {
    bool result;
    asm volatile("call CpuKeepFetchBeyondRegion"
                 : "=a"(result), "+r"(CpuPosition), "+r"(CpuCyclesLeft)
                 :
                 : "memory", "cc");
    return result;
}
#else
#define CPU_KEEPS_REGISTERS 0
CPU_INLINE bool CpuCallFetchBeyondRegion() {
    return CpuFetchBeyondRegion();
}
#endif

CPU_INLINE uint16_t CpuFetchWord() {
    CpuRunState& s = CpuState;
    if (CPU_UNLIKELY(CpuPosition > s.FetchLimit)) {
        if (!CpuCallFetchBeyondRegion()) CpuAbortFetch();
    }
    const uint16_t w = *reinterpret_cast<const CpuHostWord*>(CpuPosition);
    CpuPosition += 2;
    return w;
}
CPU_INLINE uint32_t CpuFetchLong() {
    CpuRunState& s = CpuState;
    if (CPU_LIKELY(CpuPosition + 2 <= s.FetchLimit)) {
        uint32_t v;
        std::memcpy(&v, reinterpret_cast<const void*>(CpuPosition), 4);
        CpuPosition += 4;
        return (v << 16) | (v >> 16);
    }
    const uint32_t hi = CpuFetchWord();
    return (hi << 16) | CpuFetchWord();
}

// After a handler moved the position within the region: when the position plus 4 x the cycles
// left passes StraightLimit, the cycles left are held back, so that the run loop looks at the
// position before the next instruction.
CPU_INLINE void CpuHoldBack() {
    CpuRunState& s = CpuState;
    if (CPU_UNLIKELY(intptr_t(CpuPosition) + 4 * CpuCyclesLeft > s.StraightLimit) && CpuCyclesLeft > 0) {
        s.HeldBack += CpuCyclesLeft;
        CpuCyclesLeft = 0;
    }
}

// Sets the PC from a computed value: stays in the current region when it holds the new PC,
// else looks the region up (a miss is a fetch failure and ends the run after this instruction).
CPU_ALIGNS_STACK void CpuRebasePc(uint32_t pc);
CPU_INLINE void CpuJump(uint32_t pc) {
    CpuRunState& s = CpuState;
    if (CPU_LIKELY(pc - s.RegionFirst < s.RegionSize)) {
        CpuPosition = s.HostOffset + (pc & 0xFFFFFF);
        CpuHoldBack();
    } else {
        CpuRebasePc(pc);
    }
}
// Relative move of the instruction position (branches, DBcc) from base, the position of the
// PC the displacement is added to. Within the region this is host arithmetic alone: the target
// is in the region exactly when its host location is. A target outside the region is left to
// the run loop, which looks it up as it would after sequential execution: the cycles left are
// held back so that the loop looks at once (such a position is below RegionStart, or it plus
// 4 x any cycles left passes StraightLimit).
CPU_INLINE void CpuBranch(int32_t displacement, uintptr_t base) {
    CpuRunState& s = CpuState;
    const uintptr_t target = base + uintptr_t(intptr_t(displacement));
    CpuPosition = target;
    if (CPU_UNLIKELY(target < s.RegionStart || intptr_t(target) + 4 * CpuCyclesLeft > s.StraightLimit) &&
        CpuCyclesLeft > 0) {
        s.HeldBack += CpuCyclesLeft;
        CpuCyclesLeft = 0;
    }
}

// --- Memory ---------------------------------------------------------------------------------

CPU_ALIGNS_STACK uint32_t CpuReadByteSlow(uint32_t address);
CPU_ALIGNS_STACK uint32_t CpuReadWordSlow(uint32_t address);
CPU_ALIGNS_STACK uint32_t CpuReadLongSlow(uint32_t address);
CPU_ALIGNS_STACK void CpuWriteByteSlow(uint32_t address, uint32_t data);
CPU_ALIGNS_STACK void CpuWriteWordSlow(uint32_t address, uint32_t data);
CPU_ALIGNS_STACK void CpuWriteLongSlow(uint32_t address, uint32_t data);

#if CPU_KEEPS_REGISTERS
CPU_KEEP_READ(CpuCallReadByteSlow, CpuKeepReadByte)
CPU_KEEP_READ(CpuCallReadWordSlow, CpuKeepReadWord)
CPU_KEEP_READ(CpuCallReadLongSlow, CpuKeepReadLong)
CPU_KEEP_WRITE(CpuCallWriteByteSlow, CpuKeepWriteByte)
CPU_KEEP_WRITE(CpuCallWriteWordSlow, CpuKeepWriteWord)
CPU_KEEP_WRITE(CpuCallWriteLongSlow, CpuKeepWriteLong)
#else
#define CpuCallReadByteSlow CpuReadByteSlow
#define CpuCallReadWordSlow CpuReadWordSlow
#define CpuCallReadLongSlow CpuReadLongSlow
#define CpuCallWriteByteSlow CpuWriteByteSlow
#define CpuCallWriteWordSlow CpuWriteWordSlow
#define CpuCallWriteLongSlow CpuWriteLongSlow
#endif

CPU_INLINE uint32_t CpuReadByte(uint32_t address) {
    const PlainWindow& w = CpuState.ReadByteWindow;
    uint32_t off = address - w.First;
    if (CPU_LIKELY(off < w.ByteLimit)) return reinterpret_cast<const uint8_t*>(w.Memory)[off ^ 1];
    return CpuCallReadByteSlow(address);
}
CPU_INLINE uint32_t CpuReadWord(uint32_t address) {
    const PlainWindow& w = CpuState.ReadWordWindow;
    uint32_t off = address - w.First;
    if (CPU_LIKELY(off < w.WordLimit)) {
        uint16_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(w.Memory) + off, 2);
        return v;
    }
    return CpuCallReadWordSlow(address);
}
CPU_INLINE uint32_t CpuReadLong(uint32_t address) {
    const PlainWindow& w = CpuState.ReadWordWindow;
    uint32_t off = address - w.First;
    if (CPU_LIKELY(off < w.LongLimit)) {
        uint32_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(w.Memory) + off, 4);
        return (v << 16) | (v >> 16);
    }
    return CpuCallReadLongSlow(address);
}
CPU_INLINE void CpuWriteByte(uint32_t address, uint32_t data) {
    const PlainWindow& w = CpuState.WriteByteWindow;
    uint32_t off = address - w.First;
    if (CPU_LIKELY(off < w.ByteLimit)) {
        reinterpret_cast<uint8_t*>(w.Memory)[off ^ 1] = uint8_t(data);
        return;
    }
    CpuCallWriteByteSlow(address, data & 0xFF);
}
CPU_INLINE void CpuWriteWord(uint32_t address, uint32_t data) {
    const PlainWindow& w = CpuState.WriteWordWindow;
    uint32_t off = address - w.First;
    if (CPU_LIKELY(off < w.WordLimit)) {
        uint16_t v = uint16_t(data);
        std::memcpy(reinterpret_cast<uint8_t*>(w.Memory) + off, &v, 2);
        return;
    }
    CpuCallWriteWordSlow(address, data & 0xFFFF);
}
CPU_INLINE void CpuWriteLong(uint32_t address, uint32_t data) {
    const PlainWindow& w = CpuState.WriteWordWindow;
    uint32_t off = address - w.First;
    if (CPU_LIKELY(off < w.LongLimit)) {
        uint32_t v = (data << 16) | (data >> 16);
        std::memcpy(reinterpret_cast<uint8_t*>(w.Memory) + off, &v, 4);
        return;
    }
    CpuCallWriteLongSlow(address, data);
}

// Host location of count consecutive words (S 2) or longs (S 4) from address when all of them
// lie in the window's plain memory, else null.
template <int S>
CPU_INLINE uint8_t* CpuPlainBlock(const PlainWindow& w, uint32_t address, uint32_t count) {
    const uint32_t off = address - w.First;
    const uint32_t limit = S == 2 ? w.WordLimit : w.LongLimit;
    if (CPU_LIKELY(off < limit && off + (count - 1) * S < limit))
        return reinterpret_cast<uint8_t*>(w.Memory) + off;
    return nullptr;
}

// D0-D7 and A0-A7 as one array of sixteen (for handlers).
static_assert(offsetof(CpuContext, A) == offsetof(CpuContext, D) + 8 * sizeof(uint32_t));
CPU_INLINE uint32_t* CpuRegisterFile() {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&RunContext()) + offsetof(CpuContext, D));
}

// Host handlers and the reset callback run with the run state parked: the host operations
// they may call (end the slice, request an interrupt, count cycles, read the PC) act on it.
// Outside a run the cycles left are only put back as they were.
struct CpuParkedRun {
    CPU_INLINE CpuParkedRun() {
        CpuState.ParkedCyclesLeft = CpuCyclesLeft;
        CpuState.ParkedPosition = CpuPosition;
    }
    CPU_INLINE ~CpuParkedRun() { CpuCyclesLeft = CpuState.ParkedCyclesLeft; }
};

// Gives cycles held back near the region's end to the cycles left (before any use of the cycles
// still available).
CPU_INLINE void CpuReleaseHeldBack() {
    CpuCyclesLeft += CpuState.HeldBack;
    CpuState.HeldBack = 0;
}

// CpuRun and CpuTakeInterrupts, behind the entry points that keep the host's registers.
uint32_t CpuRunInside(int32_t budget);
void CpuTakeInterruptsInside();

// Makes a map set current (and refreshes the plain-memory windows).
CPU_ALIGNS_STACK void CpuSetCurrentMaps(const MapSet& maps);

// --- Exceptions and control -------------------------------------------------------------------

// Exception entry: stacks the instruction position as the PC and the SR, enters supervisor
// mode and returns the new PC read from the vector. The caller jumps there (CpuJump) and
// charges the exception's cost.
CPU_ALIGNS_STACK uint32_t CpuRaiseException(uint32_t vector);
// Raise, jump and charge in one: for handlers that end in an exception.
CPU_ALIGNS_STACK void CpuTakeException(uint32_t vector, int32_t cycles);
// Where a privileged instruction goes in user mode.
CPU_ALIGNS_STACK void CpuPrivilegeViolation(uint32_t opcode);
// A handler that changed the upper byte of SR calls this last.
CPU_ALIGNS_STACK void CpuResumeAfterSrChange();
// Loads the whole SR (value AND 0xA71F): switches stacks and maps when S changes; the caller
// then calls CpuResumeAfterSrChange.
CPU_ALIGNS_STACK void CpuLoadSr(uint32_t value);
// RESET in supervisor mode: calls the reset callback when there is one (the caller charges
// 132 cycles), else ends the run at the RESET instruction (CpuStopAtReset).
CPU_ALIGNS_STACK void CpuCallResetCallback();
// Ends the run at once with the given result (RESET without a callback).
[[noreturn]] CPU_ALIGNS_STACK void CpuStopAtReset();
// STOP: enters the stopped state and gives up the rest of the budget.
CPU_ALIGNS_STACK void CpuEnterStopped();

// For handlers.
CPU_INLINE bool CpuSupervisor() {
    return (RunContext().Sr & 0x2000) != 0;
}

// Calls f.template operator()<I>() for I = 0 .. N-1: instantiates one handler per value of a
// fixed field while the table is built.
template <int N, typename F>
CPU_INLINE void StaticFor(F&& f) {
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (f.template operator()<I>(), ...);
    }
    (std::make_integer_sequence<int, N>{});
}

// --- Opcode table -----------------------------------------------------------------------------

CPU_ALIGNS_STACK void CpuIllegalInstruction(uint32_t opcode);
CPU_ALIGNS_STACK void CpuLineA(uint32_t opcode);
CPU_ALIGNS_STACK void CpuLineF(uint32_t opcode);

// Families store their handlers through this while the table is built; it counts any word
// that is defined twice.
void OpcodeDefine(uint32_t opcode, OpcodeHandler handler);
int OpcodeDoubleDefinitions();
