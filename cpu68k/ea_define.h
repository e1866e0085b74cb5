// Entering a family's handlers into the opcode table by addressing mode.
#pragma once

#include "ea.h"

// For every mode M that Accepts, stores handlerFor.template operator()<M>() for every opcode
// word of base with M's effective-address field. Handlers are instantiated only for accepted
// modes.
template <auto Accepts, typename F>
void DefineEaModes(uint32_t base, F handlerFor) {
    ForEachEaMode([&]<EaMode M>() {
        if constexpr (Accepts(M)) {
            const OpcodeHandler handler = handlerFor.template operator()<M>();
            ForEachEaWord(M, base, [&](uint32_t word) { OpcodeDefine(word, handler); });
        }
    });
}

constexpr bool EaIsAny(EaMode) {
    return true;
}

constexpr bool EaIsControlAlterable(EaMode m) {
    return EaIsControl(m) && EaIsAlterable(m);
}

// Like DefineEaModes, with handlerFor.template operator()<M, R>(): handlers of their own for each
// register of the modes where Own(M) holds (see EaRegister).
template <auto Accepts, auto Own, typename F>
void DefineEaRegisters(uint32_t base, F handlerFor) {
    ForEachEaMode([&]<EaMode M>() {
        if constexpr (Accepts(M))
            ForEachEaRegister<M, Own(M)>(
                base, [&]<uint32_t R>(uint32_t word) { OpcodeDefine(word, handlerFor.template operator()<M, R>()); });
    });
}

// The register-direct modes, where a register of its own saves most.
constexpr bool EaIsRegisterDirect(EaMode m) {
    return m == EaDn || m == EaAn;
}
