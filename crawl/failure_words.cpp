/*
 * Turns an English failure reason into Japanese for the user. A reason that matches a whole-text
 * entry exactly is replaced. A reason that begins with a transfer text gets the Japanese words
 * with the English reason after them in full-width parentheses. Any other reason is returned
 * unchanged.
 */
#include "crawl/failure_words.h"

#include <utility>

#include "crawl/page_fetch.h"

namespace tovaro {

namespace {

// Reasons that are the whole text.
constexpr std::pair<std::string_view, std::string_view> kWholeReasons[] = {
    {"too large", "ページが大きすぎます"},
    {"incomplete", "ページが途中で切れました"},
    {kStoppedReason, "ページを読み終える前に中止しました"},
    {"transfer aborted: still running after the stop request", "中止の後も転送が終わらないため打ち切りました"},
    {"the page's compressed data was cut short", "ページが途中で切れました（圧縮されたデータが終わっていません）"},
    {"the page's compressed data is damaged", "ページの圧縮されたデータが壊れています"},
};

// The transfer's texts, each the beginning of a reason that may go on with details.
constexpr std::pair<std::string_view, std::string_view> kTransferReasons[] = {
    {"Couldn't resolve host name", "サーバーの名前が見つかりません"},
    {"Couldn't resolve proxy name", "プロキシの名前が見つかりません"},
    {"Couldn't connect to server", "サーバーに接続できません"},
    {"Timeout was reached", "時間内に応答がありませんでした"},
    {"Failure when receiving data from the peer", "受信中に接続が切れました"},
    {"Failure when sending data to the peer", "送信中に接続が切れました"},
    {"Transferred a partial file", "ページが途中で切れました"},
    {"Server returned nothing", "サーバーが何も返しませんでした"},
    {"SSL peer certificate or SSH remote key was not OK", "サーバーの証明書を確認できません"},
    {"SSL connect error", "暗号化された接続（https）を確立できません"},
    {"Unrecognized or bad HTTP Content or Transfer-Encoding", "ページの圧縮を展開できません"},
    {"the page came in a content coding that cannot be decoded", "ページの圧縮形式を展開できません"},
    {"certificate refused", "サーバーの証明書を信頼できません"},
};

} // namespace

std::string ReasonInJapanese(std::string_view reason)
{
    // Exact matches are tried first, so a whole reason never falls through to a prefix entry.
    for (const auto& [english, japanese] : kWholeReasons)
        if (reason == english)
            return std::string(japanese);
    for (const auto& [english, japanese] : kTransferReasons)
        if (reason.starts_with(english))
            return std::string(japanese) + "（" + std::string(reason) + "）";
    // A reason with no entry stays in English rather than being dropped.
    return std::string(reason);
}

} // namespace tovaro
