// Fuzz target: recognition of David Whittaker tune code (the PLAYER routine's recognition,
// built for the host) on any input. It must never read outside the input, loop without end or
// report entries outside the file.
extern "C" {
#include "dw_layout.h"
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    dw_tune tune{};
    const int recognised = dw_recognise(data, uint32_t(size), &tune);
    if (!recognised) {
        if (tune.layout != DW_NOT_RECOGNISED) std::abort();
        return 0;
    }
    if (tune.layout < DW_LAYOUT_STUBS || tune.layout > DW_LAYOUT_BASE) std::abort();
    if (tune.init >= size || tune.play >= size || (tune.play & 1) != 0) std::abort();
    if (tune.subtunes < 1 || tune.subtunes > DW_MAX_SUBTUNES) std::abort();
    return 0;
}
