// A failed page as a reader is told it, by its kind: the words in both languages, the transfer's
// own text in brackets where it adds to them, our own reasons alone.

#include "report/failure_words.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "crawl/page_fetch.h"
#include "crawl/result_list.h"

namespace tovaro {
namespace {

TEST(FailureWords, EachKindIsToldInBothLanguages)
{
    using F = DownloadFailure;
    const std::string late = "Timeout was reached: Operation timed out after 15000 milliseconds";
    const std::string refused = "certificate refused: the certificate of a.test has expired or is not yet valid";
    struct Case {
        DownloadFailure kind;
        std::string reason, english, japanese;
    };
    const Case cases[] = {
        {F::HttpStatus, "HTTP 503", "HTTP 503", "サイトがエラーを返しました（HTTP 503）"},
        {F::TimedOut, late, "no answer in time (" + late + ")",
         "サーバーから時間内に応答がありませんでした（" + late + "）"},
        {F::Refused, "Couldn't connect to server", "connection refused (Couldn't connect to server)",
         "サーバーが接続を受け付けません（Couldn't connect to server）"},
        {F::Certificate, refused, refused, "サーバーの証明書を信頼できません（" + refused + "）"},
        {F::CutShort, "Transferred a partial file", "Transferred a partial file",
         "ページが途中で切れました（Transferred a partial file）"},
        {F::TooLarge, "too large", "too large", "ページが大きすぎます"},
        {F::Stopped, std::string(kStoppedReason), std::string(kStoppedReason), "ページを読み終える前に中止しました"},
        {F::NotAResultList, std::string(kNoListTotalReason), std::string(kNoListTotalReason),
         "検索結果のページではありません（件数が書かれていません）"},
        // A journal of an earlier version: the reason as it was, of kind Other.
        {F::Other, "Server returned nothing", "Server returned nothing",
         "取得できませんでした（Server returned nothing）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const FailedPage page{"http://a.test/x", c.reason, 1, c.kind};
        EXPECT_EQ(FailureText(page, false), c.english);
        EXPECT_EQ(FailureText(page, true), c.japanese);
    }
}

TEST(FailureWords, EveryKindHasItsOwnNameAndJapaneseWords)
{
    std::set<std::string_view> names;
    for (int k = 0; k <= static_cast<int>(DownloadFailure::Other); ++k) {
        const FailureWords& words = WordsOf(static_cast<DownloadFailure>(k));
        EXPECT_EQ(static_cast<int>(words.kind), k);
        EXPECT_TRUE(names.insert(words.name).second) << words.name;
        if (words.kind != DownloadFailure::None) {
            EXPECT_FALSE(words.japanese.empty()) << words.name;
        }
    }
}

} // namespace
} // namespace tovaro
