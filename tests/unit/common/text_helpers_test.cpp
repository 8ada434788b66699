/*
 * Unit tests for the byte-level text helpers that work on Shift JIS text: splitting on a delimiter
 * or on commas with quotes, mapping full-width digits and dashes to ASCII, undoing a few escapes,
 * and cutting content into lines. Most tests are tables, one row per input and its expected
 * output, so a new edge case is one more row. Several rows put a lead byte just before a byte that
 * looks like the delimiter, quote or backslash. They check that the helpers step by character, and
 * that a lead byte followed by a byte that cannot be a trail byte still counts as a character of
 * its own.
 */
#include "common/text_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/line_reader.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// SplitByDelimiter appends to the given vector and drops empty pieces. With "a>>b>" the run ">>"
// and the final ">" yield no empty strings. An empty delimiter leaves the text whole as one piece,
// while empty text yields nothing.
TEST(SplitByDelimiter, DropsEmptyPiecesAndAppends)
{
    struct Case {
        std::string text, delimiter;
        std::vector<std::string> pieces;
    };
    // clang-format off
    const Case cases[] = {
        {"a>>b>", ">", {"a", "b"}},
        {">", ">", {}},
        {"abc", ">", {"abc"}},
        {"", ">", {}},
        {"a>b", "", {"a>b"}},
        {"<p >x</p>", ">", {"<p ", "x</p"}},
        {"a, b,,c ", ",", {"a", " b", "c "}},
        {"\x83\x3e" "a>b", ">", {"\x83", "a", "b"}},      // 0x3E is no trail byte: a stray lead byte
        {"\x83\x3e\x83\x40>", ">", {"\x83", "\x83\x40"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A fresh vector for each case, since the function appends and pieces left from an earlier
        // case would be compared too.
        std::vector<std::string> pieces;
        SplitByDelimiter(c.text, c.delimiter, pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    // Starting with "old" shows that existing elements stay in front of the newly split pieces.
    std::vector<std::string> list{"old"};
    SplitByDelimiter("x>y", ">", list);
    EXPECT_THAT(list, ElementsAre("old", "x", "y"));
}

// Full-width digits, the full-width space and several dash forms become ASCII. The last two checks
// show that a character whose trail byte is an ASCII letter is left alone, and that surrounding
// spaces are kept.
TEST(NormalizeNumberText, MapsFullWidthFormsToAscii)
{
    EXPECT_EQ(NormalizeNumberText(S("０３－１２３４－５６７８")), "03-1234-5678");
    EXPECT_EQ(NormalizeNumberText(S("東京都　港区１‐２")), S("東京都 港区1-2"));
    EXPECT_EQ(NormalizeNumberText(S("１―２?３")), "1-2-3");
    EXPECT_EQ(NormalizeNumberText("\x83\x82\x50"), "\x83\x82\x50"); // モP stays
    EXPECT_EQ(NormalizeNumberText(S(" ０ ")), " 0 ");               // not trimmed
}

TEST(UnescapeJsonText, UndoesTheFewEscapesThenTrims)
{
    struct Case {
        std::string in, out;
    };
    // clang-format off
    const Case cases[] = {
        {S("　A \\u0026amp; B\\\\r\\\\nD　"), "A &amp; B D"},
        {"", ""},
        {"\\u003Cb\\U003E", "<b>"},
        {"a\\\\R\\\\Nb", "a b"},
        {"\\u0022 \\/ \\\\ a\\r\\nb \\u00e9", "\\u0022 \\/ \\\\ a\\r\\nb \\u00e9"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeJsonText(c.in), c.out) << c.in;
}

// Unlike SplitByDelimiter, empty items are kept and a trailing comma adds one: "," gives two empty
// items, while "" gives none. Quotes group commas, a doubled quote is one quote, text after a
// closing quote becomes its own item, and an unclosed quote runs to the end. After a lead byte,
// 0x5C and 0x22 are trail bytes, not a backslash or a quote.
TEST(SplitDelimitedText, StrictCommaSeparatedItems)
{
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // clang-format off
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {" a , b", {" a ", " b"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"\"", {""}},
        {"\"ab\"cd,e", {"ab", "cd", "e"}},
        {"\"abc", {"abc"}},
        {"\\\"jobId\\\",\\\"1\\\"", {"\\\"jobId\\\"", "\\\"1\\\""}},
        {"\x83\x2c", {"\x83", ""}},          // a stray lead byte does not hide the comma
        {"\x83\x5c,\x83\x22", {"\x83\x5c", "\x83\x22"}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimitedText(c.text), c.items) << c.text;
}

// The lines of `content` as ForEachLine cuts them.
std::vector<std::string> Lines(std::string_view content)
{
    std::vector<std::string> lines;
    // Each view is copied into an owned string, so the result does not depend on how long content
    // lives.
    ForEachLine(content, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// A final line end adds no empty line, but a blank line before it does, so "a\n\n" gives "a" and
// "". CR LF counts as one end. The last check shows that ReadFileBytes gives an empty string for
// an unreadable path instead of failing.
TEST(ForEachLine, EndsAtCrLfCrOrLf)
{
    EXPECT_THAT(Lines("a\r\nb\rc\nd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(Lines("a\n"), ElementsAre("a"));
    EXPECT_THAT(Lines("a\n\n"), ElementsAre("a", ""));
    EXPECT_THAT(Lines("\r\n"), ElementsAre(""));
    EXPECT_THAT(Lines(""), IsEmpty());
    EXPECT_EQ(ReadFileBytes("/nonexistent/file"), "");
}

TEST(LastLine, IsTheLastOfTheLines)
{
    // For every case, including mixed and doubled line ends, LastLine must equal the last line
    // ForEachLine yields, or "" when it yields none.
    for (const std::string text : {"", "a", "a\n", "a\n\n", "\r\n", "\n", "a\r", "a\r\r\n", "a\n\r", "x\n\r\n",
                                   "ab\r\ncd", "ab\rcd\n", "\n\nlast"}) {
        const auto lines = Lines(text);
        EXPECT_EQ(LastLine(text), lines.empty() ? "" : lines.back()) << text;
    }
}

} // namespace
} // namespace tovaro
