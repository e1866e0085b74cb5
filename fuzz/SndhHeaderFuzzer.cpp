// The SNDH header parser on an unpacked tune of exactly the input's size, and the header editor's
// reading of the tags it keeps, carried into headers for other subtune counts.
#include "plugins/sndh/SndhHeaderParser.h"
#include "plugins/sndh/SndhOtherTags.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> tune(data, data + size);
    SndhHeaderLayout layout;
    const SndhHeader header =
        SndhHeaderParser(tune.data(), tune.size(), "/music/Some_Composer/tune.sndh", &layout);
    for (const std::string* text :
         {&header.Title, &header.Composer, &header.Ripper, &header.Converter, &header.Year})
        if (text->size() > SndhHeader::MaxTextLength) std::abort();
    if (header.SubtuneCount < 1 || header.SubtuneCount > SndhHeader::MaxSubtunes) std::abort();
    if (header.DefaultSubtune < 1 || header.DefaultSubtune > header.SubtuneCount) std::abort();
    if (header.ReplayRate < 1 || header.ReplayRate > 999) std::abort();

    // The editor reads the tags from the tune as it is, not from the parser's blanked copy.
    const size_t end = layout.Complete ? layout.Length - 4 : layout.Length;
    const sndh::OtherTags others = sndh::ReadOtherTags({data, size}, end, header.SubtuneCount);
    if (others.Rest.size() > size || others.Frames.size() > size_t(header.SubtuneCount)) std::abort();
    const std::vector<uint32_t> frames(SndhHeader::MaxSubtunes + 1, 0x01020304);
    for (const int32_t count : {header.SubtuneCount, 1, SndhHeader::MaxSubtunes}) {
        const std::vector<uint8_t> kept = sndh::OtherTagBytes(others, count, frames);
        // Each table grows by at most one entry and one NUL per subtune, each tag by a padding byte.
        if (kept.size() > size + 4 * size_t(count) * (others.Tags.size() + 1) + others.Tags.size() + 1)
            std::abort();
    }
    return 0;
}
