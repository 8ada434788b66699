#include "crawl/run_outcome.h"

#include <array>
#include <utility>

namespace tovaro {

namespace {

// The ways a run ends, one row each; ClassifyRun picks the row.
enum Ending : std::size_t {
    kRows,
    kRowsWithFailedPages,
    kNothingFound,
    kNothingFoundWithFailedPages,
    kStopped,
    kClosed,
    kSiteUnreachable,
    kSiteStoppedAnswering,
    kSiteAnsweredErrors,
    kOutputNotOpened,
    kOutputNotWritten,
    kEndingCount,
};

constexpr std::string_view kDoneText = "情報の取得が完了しました。{summary}\n保存したファイルを開きますか？";
constexpr std::string_view kNothingFoundText = "該当する情報は見つかりませんでした。{summary}";
// A run that ended with failed pages: not everything was fetched. The summary's warning counts the
// pages and says that a resume fetches the rest.
constexpr std::string_view kNotAllText =
    "取得できなかったページがあるため、すべての情報は取得できていません。{summary}";
constexpr std::string_view kNotAllOpenText =
    "取得できなかったページがあるため、すべての情報は取得できていません。{summary}\n保存したファイルを開きますか？";
constexpr std::string_view kStoppedText = "中止されました（それまでの行は保存されています）";

constexpr std::array<RunEnding, kEndingCount> kEndings{{
    // kRows
    {"rows", "完了しました", kExitRows, "", "処理確認", kDoneText, true, false, false},
    // kRowsWithFailedPages
    {"finished-with-failures", "完了しました（取得できなかったページがあります）", kExitFailedPages, "{failed}",
     "処理確認", kNotAllOpenText, true, false, true},
    // kNothingFound
    {"nothing-found", "該当する求人はありませんでした", kExitNothingFound, "tovaro-cli: nothing found\n", "検索終了",
     kNothingFoundText, false, false, false},
    // kNothingFoundWithFailedPages
    {"finished-with-failures", "該当する求人はありませんでした（取得できなかったページがあります）", kExitFailedPages,
     "{failed}", "検索終了", kNotAllText, false, false, true},
    // kStopped
    {"stopped", kStoppedText, kExitStopped, "{failed}", "", "", false, true, false},
    // kClosed
    {"stopped", kStoppedText, kExitStopped, "", "", "", false, false, false},
    // kSiteUnreachable
    {"site-unreachable", "サイトに接続できませんでした", kExitSiteUnreachable,
     "tovaro-cli: the site could not be reached: {site}\n", "エラー",
     "サイトへのアクセスができませんでした。\r\nしばらく時間を置いてから再度実行してください。\r\n接続先: {site}",
     false, false, true},
    // kSiteStoppedAnswering
    {"site-unreachable", "サイトが応答しなくなったため途中で終了しました", kExitSiteUnreachable,
     "{failed}tovaro-cli: {stopped}: {site}; {rows} row(s) saved in {path}\n", "エラー",
     "サイトからの応答がなくなったため、取得を中断しました。\n接続先: {site}\n"
     "しばらく時間を置いてから、もう一度取得してください。{summary}",
     false, false, true},
    // kSiteAnsweredErrors
    {"site-unreachable", "サイトがエラーを返し続けたため途中で終了しました", kExitSiteUnreachable,
     "{failed}tovaro-cli: {stopped}: {site}; {rows} row(s) saved in {path}\n", "エラー",
     "サイトがエラー（HTTP {status}）を続けて返したため、取得を中断しました。\n接続先: {site}\n"
     "しばらく時間を置いてから、もう一度取得してください。{summary}",
     false, false, true},
    // kOutputNotOpened
    {"output-failed", "保存先のファイルに書き込めませんでした", kExitOutputFile,
     "tovaro-cli: cannot write {path}: {error}\n", "エラー", "保存先のファイルを作成できませんでした。\n{path}", false,
     false, true},
    // kOutputNotWritten
    {"output-failed", "保存先のファイルに書き込めませんでした", kExitOutputFile,
     "tovaro-cli: cannot write {path}: {error}\n", "エラー",
     "保存先のファイルに書き込めなくなったため、取得を中断しました（{rows}件保存済み）。\n{path}", false, false, true},
}};

Ending EndingOf(const RunResult& result)
{
    const bool failed = !result.failedPages.empty();
    switch (result.outcome) {
    case RunOutcome::RowsWritten:
        return failed ? kRowsWithFailedPages : kRows;
    case RunOutcome::NothingFound:
        return failed ? kNothingFoundWithFailedPages : kNothingFound;
    case RunOutcome::StoppedByUser:
        return kStopped;
    case RunOutcome::ClosedDuringRun:
        return kClosed;
    case RunOutcome::SiteUnreachable:
        return kSiteUnreachable;
    case RunOutcome::SiteStoppedAnswering:
        return result.stoppingStatus != 0 ? kSiteAnsweredErrors : kSiteStoppedAnswering;
    case RunOutcome::OutputFailed:
        return result.outputOpened ? kOutputNotWritten : kOutputNotOpened;
    }
    return kRows;
}

} // namespace

const RunEnding& ClassifyRun(const RunResult& result)
{
    return kEndings[EndingOf(result)];
}

std::chrono::system_clock::duration RunDuration(const RunResult& result)
{
    std::chrono::system_clock::duration sum = result.ended - result.began;
    for (const RunPart& part : result.earlierParts)
        sum += part.ended - part.began;
    return sum;
}

std::chrono::system_clock::time_point RunBegan(const RunResult& result)
{
    // A part of unknown time (a journal of an earlier version) is passed over.
    for (const RunPart& part : result.earlierParts) {
        if (part.began != std::chrono::system_clock::time_point{})
            return part.began;
    }
    return result.began;
}

std::string FillEndingText(std::string_view text, const EndingValues& values)
{
    const std::array<std::pair<std::string_view, const std::string*>, 8> names{{{"{rows}", &values.rows},
                                                                                {"{site}", &values.site},
                                                                                {"{path}", &values.path},
                                                                                {"{error}", &values.error},
                                                                                {"{summary}", &values.summary},
                                                                                {"{failed}", &values.failed},
                                                                                {"{stopped}", &values.stopped},
                                                                                {"{status}", &values.status}}};
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [name, value] : names) {
            if (text.substr(at, name.size()) == name) {
                filled += *value;
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            filled += text[at++];
    }
    return filled;
}

} // namespace tovaro
