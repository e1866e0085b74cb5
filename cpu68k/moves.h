// MOVE and MOVEA in all three sizes (lines 1, 2 and 3): one handler per destination mode and
// register and per source mode, generated from one pattern.
#pragma once

#include "ea.h"

// The operand kinds of a 32-bit move: every mode as a source, the alterable modes as a destination
// (An being MOVEA.L, which the handler loads itself).
using LongSourceKind = EaMode;
using LongDestinationKind = EaMode;

constexpr bool IsLongDestinationKind(LongDestinationKind k) {
    return EaIsAlterable(k);
}

// The source of a long move: its extension words, its read and its (An)+/-(An) step.
template <LongSourceKind K>
CPU_INLINE uint32_t ReadLongSource(uint32_t reg) {
    return EaRead<K, 4>(reg);
}

// The destination of a MOVE.L: its extension words, its write and its (An)+/-(An) step.
template <LongDestinationKind K>
CPU_INLINE void WriteLongDestination(uint32_t reg, uint32_t value) {
    static_assert(IsLongDestinationKind(K) && K != EaAn, "MOVEA.L loads its register itself");
    EaWrite<K, 4>(reg, value);
}

// 4 + the source's effective-address time + the destination's, where -(An) as a destination
// costs what (An) costs.
template <EaMode Src, EaMode Dst, int S>
constexpr int MoveCycles = 4 + EaTime<Src, S> + EaTime<Dst == EaPreDec ? EaInd : Dst, S>;

// MOVE.B (d8,An,Xn),Dn followed by EXT.W Dn (a sample byte fetched and made a word), and then
// perhaps MULS.W Dy,Dn: the move's handler runs the EXT.W, and the MULS.W after it, itself when
// each comes next and cycles are left after the instruction before, as the next instruction
// would run anyway. The byte then goes into Dn already extended, and only the last
// instruction's flags are stored (they replace all of the ones before).
template <EaMode Src, EaMode Dst, int S>
constexpr bool MoveRunsExtend = Src == EaIndex && Dst == EaDn && S == 1;

// The whole source side (extension words, read, register step) comes before the destination's
// extension words, so a destination sees the source's step. MOVEA sign-extends and sets no flags.
template <EaMode Src, uint32_t SrcReg, EaMode Dst, uint32_t DstReg, int S>
void Move(uint32_t opcode) {
    uint32_t value;
    if constexpr (S == 4)
        value = ReadLongSource<Src>(EaRegister<SrcReg>(opcode));
    else
        value = EaRead<Src, S>(EaRegister<SrcReg>(opcode));
    if constexpr (MoveRunsExtend<Src, Dst, S>) {
        CpuCharge(MoveCycles<Src, Dst, S>);
        // With cycles left, the next opcode word lies within the region (see CpuNextInstruction).
        if (CpuCyclesLeft > 0 && *reinterpret_cast<const CpuHostWord*>(CpuPosition) == (0x4880 | DstReg)) {
            CpuPosition += 2;
            const uint32_t word = SignExtend<1>(value);
            SetDataRegister<2>(DstReg, word);
            CpuCharge(4);
            const uint32_t next = *reinterpret_cast<const CpuHostWord*>(CpuPosition);
            if (CpuCyclesLeft > 0 && (next & 0xFFF8) == (0xC1C0 | DstReg << 9)) {
                // And MULS.W Dy,Dn (a sample scaled by a volume): its flags replace the EXT.W's.
                CpuPosition += 2;
                CpuComplete(MultiplyInto<true>(RunContext().D[DstReg], RunContext().D[next & 7]));
                return;
            }
            SetFlagsLogic<2>(word);
            CpuNextInstruction(CpuCyclesLeft > 0);
            return;
        }
        SetDataRegister<1>(DstReg, value);
        SetFlagsLogic<1>(value);
        CpuNextInstruction(CpuCyclesLeft > 0);
        return;
    }
    if constexpr (Dst == EaAn) {
        RunContext().A[DstReg] = SignExtend<S>(value);
    } else {
        if constexpr (S == 4)
            WriteLongDestination<Dst>(DstReg, value);
        else
            EaWrite<Dst, S>(DstReg, value);
        SetFlagsLogic<S>(value);
    }
    CpuComplete(MoveCycles<Src, Dst, S>);
}

// The destination field of a move: register in bits 11-9, mode in bits 8-6; the absolute modes
// are mode 7 with register field 0 or 1.
constexpr uint32_t MoveDestinationField(EaMode m, uint32_t reg) {
    return EaTakesRegister(m) ? reg << 9 | uint32_t(m) << 6 : 7u << 6 | uint32_t(m - EaAbsW) << 9;
}

// Enters the moves of one line (1 byte, 3 word, 2 long) to the destination modes First to Last,
// with handlers of their own for each source and destination register. Byte moves have no An
// operand.
template <int S, EaMode First, EaMode Last>
void DefineMoveLine(uint32_t line) {
    ForEachEaMode([line]<EaMode Dst>() {
        if constexpr (Dst >= First && Dst <= Last && EaIsAlterable(Dst) && !(S == 1 && Dst == EaAn)) {
            StaticFor<EaTakesRegister(Dst) ? 8 : 1>([line]<int R>() {
                const uint32_t base = line << 12 | MoveDestinationField(Dst, uint32_t(R));
                ForEachEaMode([base]<EaMode Src>() {
                    if constexpr (!(S == 1 && Src == EaAn))
                        ForEachEaRegister<Src, true>(base, []<uint32_t SrcReg>(uint32_t word) {
                            OpcodeDefine(word, &Move<Src, SrcReg, Dst, uint32_t(R), S>);
                        });
                });
            });
        }
    });
}

void RegisterMoveBytes();
void RegisterMoveWords();
void RegisterMoveLongs();
// The same, each line's part to the memory destinations from -(An) on, in units of their own.
void RegisterMoveBytesToMemory();
void RegisterMoveWordsToMemory();
void RegisterMoveLongsToMemory();
