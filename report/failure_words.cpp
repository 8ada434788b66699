/*
 * Holds one row of names and texts for each kind of download failure, and builds a readable
 * failure line for a page from its kind's words and the transfer's reason. WordsOf finds the
 * kind's row, and FailureText chooses English or Japanese and decides whether to append the
 * reason.
 */
#include "report/failure_words.h"

#include <array>

#include "crawl/page_fetch.h"
#include "crawl/result_list.h"

namespace tovaro {

namespace {

using F = DownloadFailure;

// Reasons of our own are the English words themselves (a journal keeps them as they are); the
// transfer's texts follow the words in brackets.
constexpr std::array<FailureWords, 16> kWords{{
    {F::None, "none", "", "", false, ""},
    {F::NameNotFound, "name-not-found", "host name not found", "サーバーの名前が見つかりません", true,
     "アドレスを確かめてください。"},
    {F::Refused, "refused", "connection refused", "サーバーが接続を受け付けません", true,
     "アドレスとポート番号を確かめてください。"},
    {F::TimedOut, "timed-out", "no answer in time", "サーバーから時間内に応答がありませんでした", true, ""},
    {F::Certificate, "certificate", "", "サーバーの証明書を信頼できません", true,
     "https の証明書が正しいか確かめてください。"},
    {F::Tls, "tls", "no encrypted connection", "暗号化された接続（https）を確立できませんでした", true, ""},
    {F::ConnectionLost, "connection-lost", "connection lost", "通信の途中で接続が切れました", true, ""},
    {F::CutShort, "cut-short", "", "ページが途中で切れました", true, ""},
    {F::TooLarge, "too-large", "too large", "ページが大きすぎます", false, ""},
    {F::Damaged, "damaged", "the page's compressed data is damaged", "ページの圧縮されたデータが壊れています", false,
     ""},
    {F::UnknownCoding, "unknown-coding", "", "ページの圧縮形式を展開できません", true, ""},
    {F::Stopped, "stopped", kStoppedReason, "ページを読み終える前に中止しました", false, ""},
    {F::HttpStatus, "http-status", "", "サイトがエラーを返しました", true, ""},
    {F::WrongPage, "wrong-page", "", "別の求人のページが返されました", true, ""},
    {F::NotAResultList, "not-a-result-list", kNoListTotalReason,
     "検索結果のページではありません（件数が書かれていません）", false, ""},
    {F::Other, "other", "", "取得できませんでした", true, ""},
}};

} // namespace

const FailureWords& WordsOf(DownloadFailure kind)
{
    // A linear search over the 16 rows; the fallback is the table's last row, so Other must stay
    // last to cover kinds the table lacks.
    for (const FailureWords& words : kWords)
        if (words.kind == kind)
            return words;
    return kWords.back();
}

std::string FailureText(const FailedPage& page, bool japanese)
{
    const FailureWords& words = WordsOf(page.kind);
    const std::string_view lead = japanese ? words.japanese : words.english;
    // When the kind has no words in the chosen language the reason alone is returned, which is
    // empty if the reason is empty too; with no reason, the words alone are returned.
    if (lead.empty() || page.reason.empty())
        return lead.empty() ? page.reason : std::string(lead);
    // Kinds marked without a reason, and reasons identical to the words (as for Stopped, whose
    // English words are kStoppedReason), give the words alone.
    if (!words.withReason || page.reason == lead)
        return std::string(lead);
    // For example, TimedOut with the reason "x" gives "no answer in time (x)" in English; Japanese
    // uses full-width brackets and no space.
    return std::string(lead) + (japanese ? "（" : " (") + page.reason + (japanese ? "）" : ")");
}

} // namespace tovaro
