#include "crawl/result_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/text_helpers.h"

namespace tovaro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::atomic<bool> kGo{false};

std::string Q(std::string_view x)
{
    return "\\\"" + std::string(x) + "\\\"";
}

// The result line whose tokens are `items`.
SjisText Tokens(const std::vector<std::string>& items)
{
    std::string line;
    for (const auto& item : items)
        line += (line.empty() ? "" : ",") + item;
    return SjisText(std::move(line));
}

std::vector<std::string> Visit(const SjisText& tokens, int total, const std::atomic<bool>& stop = kGo)
{
    std::vector<std::string> visited;
    int done = 0;
    WalkResultLinks(tokens, done, total, stop, [&](const DetailLink& link) {
        visited.push_back((link.service ? "hw:" : "") + link.path);
        ++done;
        return true;
    });
    return visited;
}

// A page states its total, 0 included, or it states none: then it is no result list.
TEST(FindListTotal, NumberAfterTheMarkerOrNone)
{
    struct Case {
        std::vector<std::string> items;
        std::optional<int> total;
    };
    // clang-format off
    const Case cases[] = {
        {{"a", Q("totalCount"), "42", "b"}, 42},
        {{Q("totalCount"), "\"1,234\""}, 1234},
        {{Q("totalCount"), " 7 "}, 7},
        {{Q("totalCount"), "0"}, 0},                          // a true empty search
        {{"a", Q("totalCount")}, std::nullopt},               // marker is the last token
        {{Q("totalCount"), "x12"}, std::nullopt},
        {{Q("totalCount"), "99999999999"}, std::nullopt},
        {{Q("totalCount"), "-3"}, -3},
        {{Q("totalCount"), "5", Q("totalCount"), "9"}, 5},
        {{"no", "marker"}, std::nullopt},
        {{}, std::nullopt},                                   // a maintenance page's last line, or none
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(FindListTotal(Tokens(c.items), kGo), c.total) << c.items.size();
        EXPECT_EQ(ReadListTotal(Tokens(c.items), kGo), c.total.value_or(0)) << c.items.size();
    }
}

TEST(ResultLine, LastLineOnlyTrimmed)
{
    EXPECT_EQ(ResultLine("x,y\n a,b \r\n"), Utf8ToSjis("a,b"));
    EXPECT_TRUE(ResultLine("a,b\n\n").empty()); // the page ended with two line breaks
    EXPECT_TRUE(ResultLine("").empty());
}

TEST(WalkResultLinks, KindMarkWithinFourTokens)
{
    const auto tokens = Tokens({Q("/jobdetail/1/"), "x", Q("D"), Q("/jobdetail/2/"), "a", "b", "c", "d", Q("D"),
                                Q("/hw-jobdetail/3/"), "z", Q("/jobdetail/4/"), "k", Q("D"), "end"});
    // link 2's mark stands five tokens later: skipped and not counted
    EXPECT_THAT(Visit(tokens, 10), ElementsAre("/jobdetail/1/", "hw:/hw-jobdetail/3/", "/jobdetail/4/"));
    EXPECT_EQ(CountResultLinks(tokens, kGo), 3);
}

TEST(WalkResultLinks, TheLastTokenIsNeverExamined)
{
    EXPECT_THAT(Visit(Tokens({"a", Q("/jobdetail/1/"), Q("D")}), 10), IsEmpty());
    EXPECT_THAT(Visit(Tokens({Q("/jobdetail/1/"), Q("D"), "end"}), 10), ElementsAre("/jobdetail/1/"));
}

TEST(WalkResultLinks, StopsAtTheTotal)
{
    std::vector<std::string> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(Q("/jobdetail/" + std::to_string(i) + "/"));
        items.push_back(Q("D"));
    }
    items.push_back("end");
    EXPECT_THAT(Visit(Tokens(items), 3), ElementsAre("/jobdetail/0/", "/jobdetail/1/", "/jobdetail/2/"));
    EXPECT_EQ(CountResultLinks(Tokens(items), kGo), 10); // the links the page holds, whatever its total
    const std::atomic<bool> stop{true};
    EXPECT_THAT(Visit(Tokens(items), 3, stop), IsEmpty());
}

TEST(CleanLink, BarePath)
{
    EXPECT_EQ(CleanLink(Utf8ToSjis(" \\\"/jobdetail/abc123/\\\" ")), "/jobdetail/abc123/");
    EXPECT_EQ(CleanLink(Utf8ToSjis("\\\"/hw-jobdetail/13010-1/\\\"]")), "/hw-jobdetail/13010-1/]");
    // Not ASCII (not a link of the site): never passed on as it is.
    EXPECT_EQ(CleanLink(Utf8ToSjis("\\\"/jobdetail/東京/\\\"")), "/jobdetail/\?\?\?\?/");
}

} // namespace
} // namespace tovaro
