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

constexpr bool EaIsControlAlterable(EaMode m) {
    return EaIsControl(m) && EaIsAlterable(m);
}
