// The SNDH header parser on an unpacked tune of exactly the input's size.
#include "plugins/sndh/SndhHeaderParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> tune(data, data + size);
    const SndhHeader header = SndhHeaderParser(tune.data(), tune.size(), "/music/Some_Composer/tune.sndh");
    for (const std::string* text :
         {&header.Title, &header.Composer, &header.Ripper, &header.Converter, &header.Year})
        if (text->size() > SndhHeader::MaxTextLength) std::abort();
    if (header.SubtuneCount < 1 || header.SubtuneCount > SndhHeader::MaxSubtunes) std::abort();
    if (header.DefaultSubtune < 1 || header.DefaultSubtune > header.SubtuneCount) std::abort();
    if (header.ReplayRate < 1 || header.ReplayRate > 999) std::abort();
    return 0;
}
