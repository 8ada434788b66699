/*
 * Checks how a search becomes a site path and its captions. It covers the option segment built
 * from employment types, free word and sort order, the form encoding of text, and the joining of
 * area, job code and options. It also covers the caption for a place and category, and the status
 * line with its caption cut to fit. Each function is checked alone against literal expectations. S
 * and Sjis build Shift-JIS text from UTF-8 literals, and U turns a caption back into readable text
 * for failure messages.
 */
#include "crawl/search_address.h"

#include <gtest/gtest.h>

#include "crawl/crawl_run.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;
using test::Sjis;
using test::U;

TEST(BuildOptionPart, Segments)
{
    struct Case {
        const char* name;
        // The seven boxes map in order to btp1, btp3, btp4, btp5, btp8, btp9, btp7, as the
        // all-types case shows, not in numeric order.
        std::array<bool, 7> types;
        std::string word;
        // Sort 0 adds nothing, 1 gives srt2 and 5 gives srt9. 6 and -1 are out of range and add
        // nothing.
        int sort;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing", {}, "", 0, ""},
        {"blank word", {}, S("  \t"), 0, ""},
        {"all types in box order", {true, true, true, true, true, true, true}, "", 0,
         "btp1-btp3-btp4-btp5-btp8-btp9-btp7/"},
        {"two types, word, newest", {true, true, false, false, false, false, false}, S("東京"), 1,
         "btp1-btp3/wrd%e6%9d%b1%e4%ba%ac/srt2/"},
        {"word with a space", {}, S(" カフェ 店員 "), 0, "wrd%e3%82%ab%e3%83%95%e3%82%a7+%e5%ba%97%e5%93%a1/"},
        {"sort 5", {}, "", 5, "srt9/"},
        {"sort out of range", {}, "", 6, ""},
        {"sort none selected", {}, "", -1, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SearchSnapshot s;
        s.employmentTypes = c.types;
        s.freeWord = SjisText(c.word);
        s.sortOrder = c.sort;
        // The word is stored as Shift-JIS but appears in the path as percent-encoded UTF-8. Blanks
        // around it are trimmed, inner spaces become +, and a blank-only word adds no segment.
        EXPECT_EQ(BuildOptionPart(s), c.expected) << c.name;
    }
}

TEST(UrlFormEncode, KeepsTheSafeSet)
{
    EXPECT_EQ(UrlFormEncode("Az09!$'()*-.@_"), "Az09!$'()*-.@_");
    // A space becomes +, and every byte outside the kept set becomes %xx in lower-case hex,
    // including ~ and % itself.
    EXPECT_EQ(UrlFormEncode("a b/c?d=e&f+g~%"), "a+b%2fc%3fd%3de%26f%2bg%7e%25");
}

TEST(SearchPath, AreaJobAndOptions)
{
    // Blanks around the job code are trimmed and each part ends in a slash; an empty area simply
    // drops out.
    EXPECT_EQ(SearchPath("kanto/jlist/tokyo/", " food ", ""), "kanto/jlist/tokyo/food/");
    EXPECT_EQ(SearchPath("", "food", "srt2/"), "food/srt2/");
    EXPECT_EQ(SearchPath("kanto/jlist/tokyo/shinjuku/", "it", "btp1/"), "kanto/jlist/tokyo/shinjuku/it/btp1/");
}

TEST(BuildConditionText, CaptionForms)
{
    SearchSnapshot s;
    const SearchSnapshot::Category top{0, Sjis(" 飲食"), 0, {}, "food"};
    const SearchSnapshot::Category sub{1, Sjis(" ホール"), 1, Sjis(" 飲食"), "food-hall"};
    // With no prefecture in the snapshot the place text stands alone. A sub-category shows its
    // parent before " > ", leading blanks dropped, and a set prefecture is put in front of a city
    // place.
    EXPECT_EQ(BuildConditionText(s, {12, Sjis("東京都")}, top), Sjis("東京都 : 飲食"));
    EXPECT_EQ(BuildConditionText(s, {12, Sjis("東京都")}, sub), Sjis("東京都 : 飲食 > ホール"));
    s.prefecture = 13;
    s.prefectureText = Sjis("東京都");
    EXPECT_EQ(BuildConditionText(s, {0, Sjis("新宿区")}, top), Sjis("東京都新宿区 : 飲食"));
}

// At most 65 bytes of the caption, never half a character, then "...".
TEST(StatusText, CutsTheCaptionAt65BytesOnACharacter)
{
    // A Shift-JIS 営 is two bytes: after 64 bytes it would end at byte 66, over the limit, so it is
    // dropped; after 63 it ends at 65 and stays.
    const std::string a63(63, 'a'), a64(64, 'a'), a65(65, 'a');
    const struct {
        std::string caption, shown;
    } cases[] = {
        {a65, a65},
        {a65 + "a", a65 + "..."},
        {a64 + S("営"), a64 + "..."},                 // the character would end at byte 66
        {a63 + S("営") + "a", a63 + S("営") + "..."}, // it ends at byte 65
        {a63 + S("営"), a63 + S("営")},
        {S("北海道札幌市中央区 : 営業・販売・ネットワークエンジニア > ネットワーク・サーバー管理"),
         S("北海道札幌市中央区 : 営業・販売・ネットワークエンジニア > ネット") + "..."},
    };
    for (const auto& c : cases) {
        // The progress part, with done and total counts, follows the caption after two spaces.
        EXPECT_EQ(StatusText(SjisText(c.caption), 2, 30), SjisText(c.shown + S("  取得中... （2/30件）")))
            << U(c.caption);
        // A cut through a two-byte character would show up as ? once converted back to UTF-8.
        EXPECT_EQ(SjisToUtf8(StatusText(SjisText(c.caption), 2, 30)).find('?'), std::string::npos);
    }
}

} // namespace
} // namespace tovaro
