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
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0 || dst == buffer)
            return "?";
        return std::string(buffer, sizeof buffer - dstLeft);
    }

    std::string Convert(std::string_view utf8)
    {
        std::string out;
        for (std::size_t i = 0; i < utf8.size();) {
            const Utf8Sequence seq = ScanUtf8(utf8, i);
            out += seq.wellFormed ? Character(utf8.substr(i, seq.length)) : std::string("?");
            i += seq.length;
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

    const SjisText sjis = Utf8ToSjis(input);
    FUZZ_CHECK(sjis.size() <= 2 * input.size());
    FUZZ_CHECK(IsWellFormedSjis(sjis.Bytes()));
    FUZZ_CHECK(sjis.Bytes() == reference.Convert(input));

    // Appending keeps what the text held, also a two-byte character right before the new text.
    const SjisText held(std::string_view("a\x82\xa0"));
    SjisText appended = held;
    AppendUtf8ToSjis(input, appended);
    FUZZ_CHECK(appended == held + sjis);

    // Converted text survives the way back and forth unchanged.
    const std::string back = SjisToUtf8(sjis);
    FUZZ_CHECK(IsWellFormedUtf8(back));
    FUZZ_CHECK(Utf8ToSjis(back) == sjis);

    // The input read as code page 932.
    const std::string utf8 = SjisToUtf8(SjisText(input));
    FUZZ_CHECK(IsWellFormedUtf8(utf8));
    FUZZ_CHECK(utf8.size() <= 3 * input.size());
    return 0;
}
