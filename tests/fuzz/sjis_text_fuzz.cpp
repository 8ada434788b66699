// UTF-8 to code page 932 and back, against a slow reference: glibc iconv on one character at a time.

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/sjis_text.h"
#include "fuzz_checks.h"

namespace {

using namespace tovaro;
using namespace tovaro::fuzz;

// Length of the maximal ill-formed prefix at `i` (at least 1): the bytes that could still begin a
// well-formed sequence. Each such prefix counts as one malformed sequence.
std::size_t MaximalSubpart(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    }
    std::size_t k = 1;
    for (; k <= need && i + k < s.size(); ++k) {
        const auto x = static_cast<unsigned char>(s[i + k]);
        if (x < (k == 1 ? lo : 0x80) || x > (k == 1 ? hi : 0xBF))
            break;
    }
    return k;
}

class ReferenceConverter {
public:
    ReferenceConverter() : cd_(iconv_open("CP932", "UTF-8")) {}
    ~ReferenceConverter() { iconv_close(cd_); }
    ReferenceConverter(const ReferenceConverter&) = delete;
    ReferenceConverter& operator=(const ReferenceConverter&) = delete;

    // One well-formed character: its code-page form, or "?" when it has none (also for the
    // characters that glibc drops without a word, such as the tag characters U+E0000-U+E007F).
    std::string Character(std::string_view utf8)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* src = const_cast<char*>(utf8.data());
        std::size_t srcLeft = utf8.size();
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0 ||
            dst == buffer)
            return "?";
        return std::string(buffer, sizeof buffer - dstLeft);
    }

    std::string Convert(std::string_view utf8)
    {
        std::string out;
        for (std::size_t i = 0; i < utf8.size();) {
            const std::size_t n = WellFormedUtf8Length(utf8, i);
            if (n == 0) {
                out += '?';
                i += MaximalSubpart(utf8, i);
            } else {
                out += Character(utf8.substr(i, n));
                i += n;
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReferenceConverter reference;
    const std::string_view input = AsText(data, size);

    const std::string sjis = Utf8ToSjis(input);
    FUZZ_CHECK(sjis.size() <= 2 * input.size());
    FUZZ_CHECK(IsWellFormedSjis(sjis));
    FUZZ_CHECK(sjis == reference.Convert(input));

    // Appending keeps what the string held, also a two-byte character right before the new text.
    const std::string held = "a\x82\xa0";
    std::string appended = held;
    AppendUtf8ToSjis(input, appended);
    FUZZ_CHECK(appended == held + sjis);

    // Converted text survives the way back and forth unchanged.
    const std::string back = SjisToUtf8(sjis);
    FUZZ_CHECK(IsWellFormedUtf8(back));
    FUZZ_CHECK(Utf8ToSjis(back) == sjis);

    // The input read as code page 932.
    const std::string utf8 = SjisToUtf8(input);
    FUZZ_CHECK(IsWellFormedUtf8(utf8));
    FUZZ_CHECK(utf8.size() <= 3 * input.size());
    return 0;
}
