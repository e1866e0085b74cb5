// Line E: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL and ROR, on a data register (count 1-8 in the
// opcode word or 0-63 from a register) and on a word in memory (count 1).
#include "ea_define.h"
#include "families.h"

#include <bit>

namespace {

// The operation field (bits 4-3 of the register form, bits 10-9 of the memory form).
enum ShiftOp : uint32_t { Arithmetic, Logical, RotateExtend, Rotate };

// Shifts or rotates the low S bytes of v by n (1-63) as n one-bit steps would, and sets the
// condition codes: N and Z from the result, C from the last bit out, X with C except for ROL
// and ROR, V only for ASL (bit w-1 changed at some step).
template <ShiftOp Op, bool Left, int S>
CPU_INLINE uint32_t ShiftBy(uint32_t v, uint32_t n) {
    constexpr uint32_t w = SizeBits<S>;
    constexpr uint32_t mask = SizeMask<S>;
    v &= mask;
    uint32_t r;
    uint32_t c;
    uint8_t overflow = 0;
    if constexpr (Op == Arithmetic || Op == Logical) {
        if constexpr (Left) {
            const uint64_t wide = uint64_t(v) << n;
            r = uint32_t(wide) & mask;
            c = uint32_t(wide >> w) & 1;
            if constexpr (Op == Arithmetic) {
                // Bit w-1 stays put through every step only if the n+1 top bits are all equal
                // (for n >= w: only if the operand is 0).
                if (n >= w)
                    overflow = v != 0;
                else {
                    const uint32_t top = uint32_t(int64_t(int32_t(SignExtend<S>(v))) >> (w - 1 - n));
                    overflow = top != 0 && top != 0xFFFFFFFF;
                }
            }
        } else {
            const uint64_t wide =
                Op == Arithmetic ? uint64_t(int64_t(int32_t(SignExtend<S>(v)))) : uint64_t(v);
            // An arithmetic shift right by 63 or more fills with the sign, like one by 63.
            r = uint32_t(Op == Arithmetic ? uint64_t(int64_t(wide) >> n) : wide >> n) & mask;
            c = uint32_t(Op == Arithmetic ? uint64_t(int64_t(wide) >> (n - 1)) : wide >> (n - 1)) & 1;
        }
    } else if constexpr (Op == Rotate) {
        const uint32_t m = n % w;
        r = m == 0 ? v : Left ? ((v << m) | (v >> (w - m))) & mask : ((v >> m) | (v << (w - m))) & mask;
        c = Left ? r & 1 : r >> (w - 1);
    } else {
        // Rotation through X: a ring of w + 1 bits with X on top.
        const uint32_t m = n % (w + 1);
        const uint64_t ring = uint64_t(CpuState.XFlag) << w | v;
        const uint32_t left = Left ? m : (w + 1 - m) % (w + 1);
        const uint64_t ringMask = (uint64_t(1) << (w + 1)) - 1;
        const uint64_t rotated = left == 0 ? ring : ((ring << left) | (ring >> (w + 1 - left))) & ringMask;
        r = uint32_t(rotated) & mask;
        c = uint32_t(rotated >> w) & 1;
    }
    CpuState.Flags = uint8_t(((r >> (w - 1)) & 1) << 7 | (r == 0 ? FlagZ : 0) | c);
    CpuState.VFlag = overflow;
    if constexpr (Op != Rotate) CpuState.XFlag = uint8_t(c);
    return r;
}

// Field is bits 11-9: the count (0 standing for 8) or the number of the count register.
template <ShiftOp Op, bool Left, int S, bool CountInRegister, uint32_t Field, uint32_t R>
void ShiftRegister(uint32_t) {
    constexpr uint32_t reg = R;
    constexpr int base = S == 4 ? 8 : 6;
    if constexpr (CountInRegister) {
        const uint32_t n = RunContext().D[Field] & 63;
        const uint32_t v = RunContext().D[reg];
        if (n == 0) {
            SetFlagsLogic<S>(v);
            if constexpr (Op == RotateExtend) CpuState.Flags |= CpuState.XFlag;
            CpuComplete(base);
            return;
        }
        SetDataRegister<S>(reg, ShiftBy<Op, Left, S>(v, n));
        CpuComplete(base + 2 * int32_t(n));
    } else {
        constexpr uint32_t n = Field == 0 ? 8 : Field;
        SetDataRegister<S>(reg, ShiftBy<Op, Left, S>(RunContext().D[reg], n));
        CpuComplete(base + 2 * int32_t(n));
    }
}

template <ShiftOp Op, bool Left, EaMode M>
void ShiftMemory(uint32_t opcode) {
    const EaModify<M, 2> operand(opcode & 7);
    operand.Write(ShiftBy<Op, Left, 2>(operand.Read(), 1));
    CpuComplete(8 + EaTime<M, 2>);
}

template <ShiftOp Op, bool Left, int S, bool CountInRegister>
void DefineRegisterForms() {
    StaticFor<8>([]<int F>() {
        constexpr uint32_t base = 0xE000 | uint32_t(F) << 9 | (Left ? 0x100 : 0) |
                              (S == 1   ? 0
                               : S == 2 ? 0x40
                                        : 0x80) |
                              (CountInRegister ? 0x20 : 0) | uint32_t(Op) << 3;
        StaticFor<8>([]<int R>() {
            OpcodeDefine(base | R, &ShiftRegister<Op, Left, S, CountInRegister, uint32_t(F), uint32_t(R)>);
        });
    });
}

template <ShiftOp Op, bool Left>
void DefineOperation() {
    StaticFor<3>([]<int SizeIndex>() {
        constexpr int S = 1 << SizeIndex;
        DefineRegisterForms<Op, Left, S, false>();
        DefineRegisterForms<Op, Left, S, true>();
    });
    DefineEaModes<EaIsMemoryAlterable>(0xE0C0 | uint32_t(Op) << 9 | (Left ? 0x100 : 0),
                                       []<EaMode M>() { return &ShiftMemory<Op, Left, M>; });
}

} // namespace

void RegisterShifts() {
    StaticFor<4>([]<int Op>() {
        DefineOperation<ShiftOp(Op), false>();
        DefineOperation<ShiftOp(Op), true>();
    });
}
