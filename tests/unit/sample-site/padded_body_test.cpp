#include "tools/sample-site/padded_body.h"

#include <gtest/gtest.h>

#include <string>

#include "site_fixture.h"

namespace tovaro::sample_site {
namespace {

// The body read in pieces of `piece` bytes from `from` up to `to`.
std::string ReadRange(const PaddedBody& body, std::uint64_t from, std::uint64_t to, std::size_t piece)
{
    std::string out;
    for (std::uint64_t at = from; at < to;) {
        const std::size_t before = out.size();
        body.Read(at, static_cast<std::size_t>(std::min<std::uint64_t>(piece, to - at)), out);
        if (out.size() == before)
            break;
        at += out.size() - before;
    }
    return out;
}

TEST(SampleSitePaddedBody, PaddingForASize)
{
    const std::uint64_t cap = kReaderBodyCap;
    const struct {
        std::size_t page;
        std::uint64_t body;
        std::uint64_t padding;
        // clang-format off
    } cases[] = {
        {1000, 0, 0},            // the page is longer already
        {1000, 1000, 0},         // exactly the page
        {1000, 4096, 3096},      // padded up to the size
        {1000, cap, cap - 1000}, // what a reader keeps, all of it
        {1000, cap + 1, cap},    // one byte more: the content moves past the cap
        {1000, cap + 999, cap},  // longer than asked by the page's bytes at most
        {1000, 1ull << 30, (1ull << 30) - 1000},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(PaddingFor(c.page, c.body), c.padding) << c.page << " " << c.body;
}

// The page's bytes come around the padding unchanged, whatever the pieces it is read in; the padding
// starts a line inside the head and ends where a line of the page begins.
TEST_F(SampleSiteTest, PaddedBodyIsThePageWithPaddingLinesInItsHead)
{
    const Page page = Model(2).Render("/jobdetail/12345678/", kBase);
    for (const std::uint64_t padding : {0ull, 1ull, 80ull, 100000ull}) {
        const PaddedBody body(page, padding);
        ASSERT_EQ(body.Size(), page.body.size() + padding);
        const std::size_t at = body.PaddingStart();
        EXPECT_GT(at, page.cutAt);
        EXPECT_EQ(page.body[at - 1], '\n');
        EXPECT_LT(at, page.body.find("</head>"));
        const std::string whole = ReadRange(body, 0, *body.Size(), 1 << 20);
        ASSERT_EQ(whole.size(), *body.Size()) << padding;
        for (const std::size_t piece : {1u, 7u, 4096u})
            EXPECT_EQ(ReadRange(body, 0, *body.Size(), piece), whole) << padding << " in pieces of " << piece;
        EXPECT_EQ(whole.substr(0, at) + whole.substr(at + padding), page.body) << padding;
        const std::string pad = whole.substr(at, padding);
        EXPECT_EQ(pad.find("</head>"), std::string::npos);
        if (padding >= 80) {
            EXPECT_EQ(pad.back(), '\n') << padding;
        }
        std::string past;
        body.Read(*body.Size(), 10, past);
        EXPECT_TRUE(past.empty()) << "nothing past the end";
    }
}

// A 1 GiB body is produced piece by piece: what a reader keeps holds no page content, the end is the
// page's own end. A body without end goes on with padding.
TEST_F(SampleSiteTest, HugeAndEndlessBodiesKeepTheContentOutOfReach)
{
    const Page page = Model(2).Render("/jobdetail/12345678/", kBase);
    const std::string content = page.body.substr(page.body.find("</head>"));
    const PaddedBody huge(page, PaddingFor(page.body.size(), 1ull << 30));
    ASSERT_EQ(huge.Size(), 1ull << 30);
    const std::string kept = ReadRange(huge, 0, kReaderBodyCap, 1 << 20);
    EXPECT_EQ(kept.find("</head>"), std::string::npos);
    EXPECT_EQ(kept.find("__next_f"), std::string::npos);
    EXPECT_EQ(ReadRange(huge, *huge.Size() - content.size(), *huge.Size(), 1000), content);

    const PaddedBody endless(page, std::nullopt);
    EXPECT_FALSE(endless.Size());
    const std::uint64_t far = 5ull << 30;
    const std::string tail = ReadRange(endless, far, far + 200000, 65536);
    EXPECT_EQ(tail.size(), 200000u);
    EXPECT_EQ(tail.find("</head>"), std::string::npos);
    EXPECT_EQ(ReadRange(endless, 0, endless.PaddingStart(), 100), page.body.substr(0, endless.PaddingStart()));
}

} // namespace
} // namespace tovaro::sample_site
