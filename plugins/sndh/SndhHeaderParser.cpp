#include "plugins/sndh/SndhHeaderParser.h"

#include "machine/AtariText.h"
#include "platform/win/AnsiText.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr size_t HeaderWindow = 512;

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

std::string Trim(std::string_view text) {
    constexpr const char* Blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(Blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string Cut(std::string text) {
    if (text.size() > SndhHeader::MaxTextLength) text.resize(SndhHeader::MaxTextLength);
    return text;
}

// The tag searches of one header. Positions 0 to Window may start a tag; a tag and the bytes
// its form needs must lie inside the data.
class HeaderReader {
  public:
    HeaderReader(uint8_t* data, size_t length) : Data(data), Length(length) {}

    size_t Window = HeaderWindow;

    using Form = std::function<bool(size_t valueAt)>;

    // The offset of the first occurrence of tag whose value passes form, or npos.
    size_t Find(const char* tag, const Form& form = {}) {
        const size_t n = std::strlen(tag);
        const size_t limit = std::min(Window + n, Length);
        for (size_t from = 0; from < limit;) {
            const uint8_t* hit = atari_text::FindTag(tag, Data + from, uint32_t(limit - from));
            if (hit == nullptr) break;
            const size_t at = size_t(hit - Data);
            if (!form || form(at + n)) {
                if (FirstTag.empty() || at < FirstTagAt) {
                    FirstTag = tag;
                    FirstTagAt = at;
                }
                return at;
            }
            from = at + 1;
        }
        return std::string_view::npos;
    }

    // The NUL-terminated text at offset, ending at the end of the data when no NUL follows.
    std::string_view Text(size_t at) const {
        if (at >= Length) return {};
        const auto* begin = reinterpret_cast<const char*>(Data + at);
        const void* nul = std::memchr(begin, 0, Length - at);
        return {begin, nul ? size_t(static_cast<const char*>(nul) - begin) : Length - at};
    }

    bool DigitAt(size_t at) const { return at < Length && IsDigit(Data[at]); }

    // A text tag's value; the tag and its text are then cleared in the data. Where the tag
    // was, or npos.
    size_t TakeText(const char* tag, std::string& text) {
        const size_t at = Find(tag);
        if (at == std::string_view::npos) return at;
        const size_t n = std::strlen(tag);
        const std::string_view value = Text(at + n);
        text.assign(value);
        std::memset(Data + at, 0, n + value.size());
        return at;
    }

    uint8_t* const Data;
    const size_t Length;
    // The tag found that starts first, and where.
    std::string FirstTag;
    size_t FirstTagAt = 0;
};

// The file's name without folder, up to its first '.'; empty when it has none.
std::string NameTitle(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return {};
    return AnsiUpper(Utf8ToAnsi(name.substr(0, dot)));
}

// The name of the folder that holds the file, with '_' read as a blank.
std::string FolderComposer(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    const std::string folder = path.substr(0, slash);
    std::string name =
        folder.substr(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/') + 1);
    if (name.find(':') != std::string::npos) return {}; // a drive root
    std::replace(name.begin(), name.end(), '_', ' ');
    return AnsiUpper(Utf8ToAnsi(Trim(name)));
}

// The decimal value of the digits at the start of text (capped, so that long runs of digits
// cannot overflow).
int32_t DecimalPrefix(std::string_view text) {
    int32_t value = 0;
    for (char c : text) {
        if (!IsDigit(uint8_t(c))) break;
        value = std::min(value * 10 + (c - '0'), 1000000);
    }
    return value;
}

struct TimerTag {
    char Timer = 'V';
    int32_t Value = 50; // as written
    size_t At = std::string_view::npos;
    size_t End = 0; // after the tag, its text and the NUL
    bool Valid = false;
};

TimerTag ReadTimer(HeaderReader& header) {
    TimerTag result;
    for (const char* vbl : {"!V50", "!V60"}) {
        const size_t at = header.Find(vbl);
        if (at == std::string_view::npos) continue;
        result.Value = vbl[2] == '5' ? 50 : 60;
        result.At = at;
        result.End = at + 4 + header.Text(at + 4).size() + 1;
        result.Valid = true;
        return result;
    }
    // A timer tag is followed by its frequency in digits; "TC" elsewhere (in code, or in a tag
    // such as "FLAG~TC") is not the tag.
    const auto digits = [&](size_t at) { return header.DigitAt(at); };
    static constexpr struct {
        const char* Tag;
        char Timer;
    } Timers[] = {{"TC", 'C'}, {"TD", 'D'}, {"TA", 'A'}, {"TB", 'B'}};
    for (const auto& timer : Timers) {
        const size_t at = header.Find(timer.Tag, digits);
        if (at == std::string_view::npos) continue;
        const std::string_view text = header.Text(at + 2);
        if (text.size() > 3 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(uint8_t(c)); }))
            return result;
        result.Timer = timer.Timer;
        result.Value = DecimalPrefix(text);
        result.At = at;
        result.End = at + 2 + text.size() + 1;
        result.Valid = true;
        return result;
    }
    return result;
}

int32_t RateOf(const TimerTag& timer) {
    if (timer.Timer == 'V') return timer.Value;
    return timer.Value >= 1 && timer.Value <= 999 ? timer.Value : 50;
}

} // namespace

SndhHeader SndhHeaderParser(uint8_t* data, size_t length, const std::string& path, SndhHeaderLayout* layout) {
    SndhHeader result;
    HeaderReader header(data, length);

    const size_t end = header.Find("HDNS");
    const bool complete = end != std::string_view::npos;
    if (complete) header.Window = end + 4;

    std::string texts[5];
    std::string& title = texts[0];
    std::string& composer = texts[1];
    bool fromTune[5] = {};
    // The last of the tags read ends the header when there is no "HDNS".
    size_t lastTag = 0;
    size_t headerEnd = 16;
    const auto tagRead = [&](size_t at, size_t end) {
        if (at == std::string_view::npos || at < lastTag) return;
        lastTag = at;
        headerEnd = end;
    };
    static constexpr const char* TextTags[] = {"TITL", "COMM", "RIPP", "CONV"};
    for (int i = 0; i < 4; ++i) {
        const size_t at = header.TakeText(TextTags[i], texts[i]);
        fromTune[i] = at != std::string_view::npos;
        if (fromTune[i]) tagRead(at, at + 4 + texts[i].size() + 1);
    }
    if (!fromTune[0]) title = NameTitle(path);
    if (!fromTune[1]) composer = FolderComposer(path);

    const size_t count =
        header.Find("##", [&](size_t at) { return header.DigitAt(at) && header.DigitAt(at + 1); });
    int32_t countDigits = -1;
    if (count != std::string_view::npos) {
        countDigits = (data[count + 2] - '0') * 10 + (data[count + 3] - '0');
        if (countDigits >= 1 && countDigits <= SndhHeader::MaxSubtunes) result.SubtuneCount = countDigits;
        // Old headers may run straight on into code after the two digits.
        tagRead(count, count + 4 + (count + 4 < length && data[count + 4] == 0 ? 1 : 0));
    }

    const TimerTag timer = ReadTimer(header);
    result.ReplayRate = RateOf(timer);
    if (timer.Valid) tagRead(timer.At, timer.End);

    if (layout != nullptr) {
        layout->Complete = complete;
        layout->Length = complete ? end + 4 : std::max<size_t>(16, headerEnd + (headerEnd & 1));
        layout->Count = countDigits;
        layout->Timer = timer.Timer;
        layout->TimerValue = timer.Value;
        for (int i = 0; i < 4; ++i)
            if (fromTune[i]) layout->Texts[i] = texts[i];
    }

    if (complete) {
        const size_t year = header.Find("YEAR");
        if (year != std::string_view::npos) {
            texts[4] = header.Text(year + 4);
            fromTune[4] = true;
            if (layout != nullptr) layout->Texts[4] = texts[4];
        }
        const size_t start = header.Find("!#", [&](size_t at) { return header.DigitAt(at); });
        if (start != std::string_view::npos) {
            const int32_t value = DecimalPrefix(header.Text(start + 2));
            if (value >= 1 && value <= result.SubtuneCount) result.DefaultSubtune = value;
        }
        const size_t times = header.Find("TIME");
        if (times != std::string_view::npos) {
            for (int32_t i = 1; i <= result.SubtuneCount; ++i) {
                const size_t at = times + 4 + 2 * size_t(i - 1);
                if (at + 2 > length) break;
                result.SubtuneTimes[i] = uint16_t(data[at] << 8 | data[at + 1]);
            }
        }
    }

    if (layout != nullptr) {
        layout->FirstTag = header.FirstTag;
        layout->FirstTagAt = header.FirstTagAt;
    }

    // Texts from the tune are in the Atari ST character set; names from the file system are not.
    for (int i = 0; i < 5; ++i) {
        if (fromTune[i]) texts[i] = atari_text::AtariToAnsi(texts[i]);
        texts[i] = Cut(Trim(texts[i]));
    }
    result.Title = std::move(texts[0]);
    result.Composer = std::move(texts[1]);
    result.Ripper = std::move(texts[2]);
    result.Converter = std::move(texts[3]);
    result.Year = std::move(texts[4]);
    return result;
}
