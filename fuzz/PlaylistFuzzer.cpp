// The playlist file reader. Inputs whose first byte is odd get a right checksum first, so that
// the checks behind it are reached; whatever is accepted must hold only valid entries.
#include "winplayer/playlist/PlaylistFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size >= 20 && (data[0] & 1) != 0) {
        bytes[0] = '\x0f';
        uint32_t sum = 0;
        for (size_t i = 0; i < size; ++i)
            if (i < 16 || i >= 20) sum += static_cast<uint8_t>(bytes[i]);
        for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<char>(sum >> (8 * i));
    }
    PlaylistFileContents contents;
    std::string error;
    const bool isDefault = size > 1 && (data[1] & 1) != 0;
    if (!DecodePlaylist(bytes, "/fuzz/list.tvl", isDefault, contents, error)) {
        if (error.empty()) std::abort(); // every refusal says why
        return 0;
    }
    if (contents.Columns.size() != ColumnCount || contents.Entries.size() > PlaylistEntries::MaxEntries)
        std::abort();
    int current = 0;
    for (const PlaylistEntry& entry : contents.Entries) {
        if (entry.Rate() <= 0 || entry.Subtune() < 1 || entry.Subtune() > entry.SubtuneCount() ||
            entry.Path().empty())
            std::abort();
        current += entry.Has(EntryCurrent) ? 1 : 0;
    }
    if (current > (isDefault ? 1 : 0)) std::abort();
    // What was read is written and read again alike.
    PlaylistFileContents again;
    if (!DecodePlaylist(EncodePlaylist(contents.Columns, contents.Entries, "/elsewhere/x.tvl", true),
                        "/elsewhere/x.tvl", isDefault, again, error) ||
        again.Entries.size() != contents.Entries.size())
        std::abort();
    return 0;
}
