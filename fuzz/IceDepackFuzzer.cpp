// ICE! depacking: the announced length, then unpacking into a buffer of exactly that size and
// into one that is too small by one byte.
#include "plugins/sndh/IceDepack.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t announced = IceDepack(data, size, nullptr, 0, false);
    if (announced < 0 || announced > (16 << 20)) return 0;
    const size_t length = size_t(announced);
    const auto exact = std::make_unique<uint8_t[]>(length + 1);
    const int32_t unpacked = IceDepack(data, size, exact.get(), length, true);
    if (unpacked != announced && unpacked != IceCorrupt) std::abort();
    if (length > 0 && IceDepack(data, size, exact.get(), length - 1, true) != IceCorrupt) std::abort();
    return 0;
}
