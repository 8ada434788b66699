#include "common/sjis_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;
using test::Sjis;
using test::U;

// The two encodings do not mix: UTF-8 (std::string, a literal) never becomes a SjisText on its
// own, a SjisText never passes for UTF-8, and the conversions take only their own side.
static_assert(!std::is_convertible_v<std::string, SjisText>);
static_assert(!std::is_convertible_v<std::string_view, SjisText>);
static_assert(!std::is_constructible_v<SjisText, const char*>);
static_assert(!std::is_convertible_v<SjisText, std::string>);
static_assert(!std::is_convertible_v<SjisText, std::string_view>);
static_assert(!std::is_invocable_v<decltype(SjisToUtf8), std::string>);
static_assert(!std::is_invocable_v<decltype(Utf8ToSjis), SjisText>);

TEST(Trim, DropsBytesUpToSpaceButKeepsFullWidthSpace)
{
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f"), "a b");
    EXPECT_EQ(Trim(S("　東京　")), S("　東京　"));
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
}

TEST(FindText, MatchesOnlyOnCharacterBoundaries)
{
    constexpr std::size_t none = std::string_view::npos;
    struct Case {
        std::string text, pattern;
        std::size_t at;
    };
    // clang-format off
    const Case cases[] = {
        {"abcabc", "c", 2},
        {"abc", "", none},
        {"", "a", none},
        {"abc", "abcd", none},
        {"ABC", "b", none},                  // case-sensitive
        {"\x83\x82\x50", "\x82\x50", none},  // モP: 0x82 0x50 begins on a trail byte
        {"\x83\x82\x50", "P", 2},
        {"\x83\x41" "A", "A", 2},            // ア then A: the trail byte 0x41 is not "A"
        {S("東京都港区"), S("港区"), 6},
        {"\x81", "\x81", 0},                 // a lead byte alone at the end is one character
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(FindText(c.text, c.pattern), c.at) << c.text << " / " << c.pattern;
}

TEST(ReplaceAll, IgnoresCaseOfAsciiLettersOnly)
{
    struct Case {
        std::string text, pattern, replacement, expected;
    };
    // clang-format off
    const Case cases[] = {
        {"a\\u003Cb\\U003cc", "\\u003c", "<", "a<b<c"},
        {"aaa", "aa", "b", "ba"},                      // left to right, no overlaps
        {"aa", "a", "aa", "aaaa"},                     // inserted text is not searched again
        {"abc", "", "x", "abc"},
        {"\x82\x61", "a", "X", "\x82\x61"},            // ａ: trail byte 0x61 is no letter
        {"\x83\x61", "\x83\x41", "X", "\x83\x61"},     // two-byte characters compare exactly
        {S("ｔｅｌ：03"), "TEL", "", S("ｔｅｌ：03")},    // full-width letters are not ASCII
        {"receptionHoursABC", "RECEPTIONHOURS", "", "ABC"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text;
}

TEST(Utf8ToSjis, ConvertsAsCodePage932)
{
    struct Case {
        std::string utf8, sjis;
    };
    // clang-format off
    const Case cases[] = {
        {"abc<>\\~", "abc<>\\~"},
        {"〜", "\x81\x60"},                // U+301C maps to the wave dash
        {"～", "\x81\x60"},
        {"−", "\x81\x7C"},                 // U+2212
        {"①", "\x87\x40"},
        {"（株）", "\x81\x69\x8A\x94\x81\x6A"},
        {"ｱ", "\xB1"},
        {"a😀b", "a?b"},                   // no code-page form
        {"a\xff" "b", "a?b"},              // malformed
        {"a\xe3\x81", "a?"},               // cut off at the end
        {"\xe3\x81" "a", "?a"},            // cut off before ASCII
        {"\xc0\xaf", "??"},                // overlong form: each byte is malformed
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToSjis(c.utf8).Bytes(), c.sjis) << c.utf8;
}

TEST(Utf8ToSjis, ListsCharactersWithoutAForm)
{
    // An emoji, a malformed byte (not listed), a character outside code page 932, after text
    // already in the output; a limit of two keeps the third out.
    const std::string input = "あ😀\xff"
                              "b丂c😀";
    SjisText out(std::string("x"));
    std::vector<UnconvertibleChar> misses;
    AppendUtf8ToSjis(input, out, misses, 2);
    EXPECT_EQ(out.Bytes(), "x\x82\xa0??b?c?");
    ASSERT_EQ(misses.size(), 2u);
    EXPECT_EQ(misses[0].utf8Offset, 3u);
    EXPECT_EQ(misses[0].sjisOffset, 3u);
    EXPECT_EQ(misses[0].code, U'\U0001F600');
    EXPECT_EQ(misses[1].utf8Offset, 9u);
    EXPECT_EQ(misses[1].sjisOffset, 6u);
    EXPECT_EQ(misses[1].code, U'\u4E02');
}

TEST(SjisToUtf8, RoundTripsAndMarksUnknownBytes)
{
    EXPECT_EQ(SjisToUtf8(Sjis("東京都　港区１－２")), "東京都　港区１－２");
    EXPECT_EQ(U("\x81\x60"), "～");
    EXPECT_EQ(U("a\x80"
                "b"),
              "a?b");
    EXPECT_EQ(U("\x81\x20"
                "abc"),
              "? abc"); // a stray lead byte does not take the space
}

} // namespace
} // namespace tovaro
