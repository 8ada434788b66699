// The generated code page 932 table against glibc's iconv "CP932", which it was made from: every BMP
// code point, every one- and two-byte sequence, and random byte strings, so the table never drifts
// from the conversion the program had when it used iconv at run time. Linux only.
#include "common/sjis_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>

namespace tovaro {
namespace {

// The conversion as it was done with iconv: on a sequence iconv cannot convert, "?" is written and
// `skip` tells how many input bytes to step over.
class IconvReference {
public:
    IconvReference(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvReference()
    {
        if (Valid())
            iconv_close(cd_);
    }
    IconvReference(const IconvReference&) = delete;
    IconvReference& operator=(const IconvReference&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    template <typename Skip>
    std::string Convert(std::string_view in, Skip skip)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char buffer[64];
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            const std::size_t n = skip(std::string_view(src, srcLeft));
            src += n;
            srcLeft -= n;
            out += '?';
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

std::string Utf8Of(unsigned cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::size_t OneCharacter(std::string_view s)
{
    return CharLength(s, 0);
}

TEST(Cp932Table, EveryBmpCodePointConvertsAsIconv)
{
    IconvReference iconv("CP932", "UTF-8");
    ASSERT_TRUE(iconv.Valid());
    int differ = 0;
    for (unsigned cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        const std::string utf8 = Utf8Of(cp);
        const std::string expected = iconv.Convert(utf8, [](std::string_view s) { return s.size(); });
        if (Utf8ToSjis(utf8).Bytes() != expected && ++differ <= 10)
            ADD_FAILURE() << "U+" << std::hex << cp;
    }
    EXPECT_EQ(differ, 0);
}

TEST(Cp932Table, EveryOneAndTwoByteSequenceReadsAsIconv)
{
    IconvReference iconv("UTF-8", "CP932");
    ASSERT_TRUE(iconv.Valid());
    int differ = 0;
    for (unsigned first = 0; first < 0x100; ++first) {
        const std::string one(1, static_cast<char>(first));
        if (SjisToUtf8(SjisText(one)) != iconv.Convert(one, OneCharacter) && ++differ <= 10)
            ADD_FAILURE() << "byte " << std::hex << first;
        for (unsigned second = 0; second < 0x100; ++second) {
            const std::string two{static_cast<char>(first), static_cast<char>(second)};
            if (SjisToUtf8(SjisText(two)) != iconv.Convert(two, OneCharacter) && ++differ <= 10)
                ADD_FAILURE() << "bytes " << std::hex << first << " " << second;
        }
    }
    EXPECT_EQ(differ, 0);
}

// Strings of lead bytes, trail bytes, ASCII and unmapped bytes in any order: where one character's
// "?" ends and the next begins must also match.
TEST(Cp932Table, RandomByteStringsReadAsIconv)
{
    IconvReference iconv("UTF-8", "CP932");
    ASSERT_TRUE(iconv.Valid());
    std::mt19937 random(932);
    const unsigned char picks[] = {0x00, 0x20, 0x41, 0x5C, 0x7F, 0x80, 0x81, 0x82, 0x85, 0x87, 0x88, 0x9F,
                                   0xA0, 0xA4, 0xB1, 0xDF, 0xE0, 0xEA, 0xED, 0xF0, 0xFA, 0xFC, 0xFD, 0xFF};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof picks - 1), any(0, 255), length(1, 24);
    int differ = 0;
    for (int k = 0; k < 20000; ++k) {
        std::string s(length(random), '\0');
        for (char& c : s)
            c = static_cast<char>(random() % 2 ? picks[pick(random)] : any(random));
        if (SjisToUtf8(SjisText(s)) != iconv.Convert(s, OneCharacter) && ++differ <= 10)
            ADD_FAILURE() << "string " << k;
    }
    EXPECT_EQ(differ, 0);
}

} // namespace
} // namespace tovaro
