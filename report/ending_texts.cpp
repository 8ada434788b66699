/*
 * Maps a finished run's result to one fixed row of texts and flags: the report's name for the
 * ending, the command line's exit status and stderr lines, and the window's message. EndingOf
 * picks an Ending from the outcome, the failed pages, a refused certificate, the HTTP status and
 * the output state. ClassifyRun returns that row of kEndings, and the host fills the row's
 * templates through FillEndingText. The table is a namespace-scope constant, so the reference
 * returned stays valid for the whole program.
 */
#include "report/ending_texts.h"

#include <array>

#include "common/result.h"

namespace tovaro {

namespace {

// The ways a run ends, one row each; ClassifyRun picks the row.
enum Ending : std::size_t {
    // The enumerators index kEndings directly, so their order must match the rows of the table.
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
    kCertificateUnknownAuthority,
    kCertificateExpired,
    kCertificateWrongHost,
    kCertificateOther,
    kWorkbookFull,
    // kEndingCount must stay last because it sizes kEndings; a new ending needs its row at the
    // same position in the table.
    kEndingCount,
};

// %5 is the summary; the closing question goes with offerToOpen being true in the rows that use
// this text.
constexpr std::string_view kDoneText = "情報の取得が完了しました。%5\n保存したファイルを開きますか？";
constexpr std::string_view kNothingFoundText = "該当する情報は見つかりませんでした。%5";
// A run that ended with failed pages: not everything was fetched. The summary's warning counts the
// pages and says that a resume fetches the rest.
constexpr std::string_view kNotAllText = "取得できなかったページがあるため、すべての情報は取得できていません。%5";
constexpr std::string_view kNotAllOpenText =
    "取得できなかったページがあるため、すべての情報は取得できていません。%5\n保存したファイルを開きますか？";
constexpr std::string_view kStoppedText = "中止されました（それまでの行は保存されています）";
// A refused certificate: the run ends at once, it is not retried. The command line's words (English;
// cli_text.cpp has the Japanese); the window's are in the table.
constexpr std::string_view kCertificateUnknownAuthorityCli =
    "tovaro-cli: the site's certificate was refused: it is not signed by an authority this computer trusts: "
    "%2\ntovaro-cli: nothing was retried; if the site is the right one and uses a private authority (or a "
    "proxy that inspects https), pass that authority's certificate with --ca-file FILE.pem, else check the "
    "address and the connection settings (https_proxy, the proxy)\n";
constexpr std::string_view kCertificateExpiredCli =
    "tovaro-cli: the site's certificate was refused: it has expired or is not yet valid: %2\n"
    "tovaro-cli: nothing was retried; check the computer's date and time, or ask the site to renew its "
    "certificate\n";
constexpr std::string_view kCertificateWrongHostCli =
    "tovaro-cli: the site's certificate was refused: it was issued for another host name: %2\n"
    "tovaro-cli: nothing was retried; check the host name in the address and the connection settings (https_proxy, "
    "the proxy)\n";
constexpr std::string_view kCertificateOtherCli =
    "tovaro-cli: the site's certificate was refused: %2\n"
    "tovaro-cli: nothing was retried; check the address and the connection settings (https_proxy, the proxy), or "
    "pass the right authority's certificate with --ca-file FILE.pem\n";

// Each row follows RunEnding's field order: report name, report text, exit status, command-line
// lines, window title, window text, then offerToOpen, statusResumable and windowWarning. An empty
// window title means no message, as in both stopped rows. Of those two, only kStopped marks the
// status line as resumable, and kClosed prints nothing on the command line. Rows whose
// command-line text is just "%6" print only the failed pages' list.
constexpr std::array<RunEnding, kEndingCount> kEndings{{
    // kRows
    {"rows", "完了しました", kExitRows, "", "処理確認", kDoneText, true, false, false},
    // kRowsWithFailedPages
    {"finished-with-failures", "完了しました（取得できなかったページがあります）", kExitFailedPages, "%6", "処理確認",
     kNotAllOpenText, true, false, true},
    // kNothingFound
    {"nothing-found", "該当する求人はありませんでした", kExitNothingFound, "tovaro-cli: nothing found\n", "検索終了",
     kNothingFoundText, false, false, false},
    // kNothingFoundWithFailedPages
    {"finished-with-failures", "該当する求人はありませんでした（取得できなかったページがあります）", kExitFailedPages,
     "%6", "検索終了", kNotAllText, false, false, true},
    // kStopped
    {"stopped", kStoppedText, kExitStopped, "%6", "", "", false, true, false},
    // kClosed
    {"stopped", kStoppedText, kExitStopped, "", "", "", false, false, false},
    // kSiteUnreachable
    {"site-unreachable", "サイトに接続できませんでした", kExitSiteUnreachable,
     "tovaro-cli: the site could not be reached: %2\n", "エラー",
     "サイトへのアクセスができませんでした。\r\nしばらく時間を置いてから再度実行してください。\r\n接続先: %2", false,
     false, true},
    // kSiteStoppedAnswering
    {"site-unreachable", "サイトが応答しなくなったため途中で終了しました", kExitSiteUnreachable,
     "%6tovaro-cli: %7: %2; %1 row(s) saved in %3\n", "エラー",
     "サイトからの応答がなくなったため、取得を中断しました。\n接続先: %2\n"
     "しばらく時間を置いてから、もう一度取得してください。%5",
     false, false, true},
    // kSiteAnsweredErrors
    {"site-unreachable", "サイトがエラーを返し続けたため途中で終了しました", kExitSiteUnreachable,
     "%6tovaro-cli: %7: %2; %1 row(s) saved in %3\n", "エラー",
     "サイトがエラー（HTTP %8）を続けて返したため、取得を中断しました。\n接続先: %2\n"
     "しばらく時間を置いてから、もう一度取得してください。%5",
     false, false, true},
    // kOutputNotOpened
    {"output-failed", "保存先のファイルに書き込めませんでした", kExitOutputFile, "tovaro-cli: cannot write %3: %4\n",
     "エラー", "保存先のファイルを作成できませんでした。\n%3", false, false, true},
    // kOutputNotWritten
    {"output-failed", "保存先のファイルに書き込めませんでした", kExitOutputFile, "tovaro-cli: cannot write %3: %4\n",
     "エラー", "保存先のファイルに書き込めなくなったため、取得を中断しました（%1件保存済み）。\n%3", false, false,
     true},
    // kCertificateUnknownAuthority
    {"certificate-refused", "サイトの証明書を信頼できないため中止しました（発行元が不明）", kExitSiteUnreachable,
     kCertificateUnknownAuthorityCli, "エラー",
     "サイトの証明書を信頼できないため、接続を中止しました。\n理由: 証明書の発行元（認証局）が信頼されていません。\n"
     "接続先: %2\n"
     "社内のプロキシなどが独自の証明書を使う場合は、その認証局の証明書をパソコンの信頼されたルート証明機関に登録するか、"
     "接続の設定（プロキシ）を確かめてください。コマンドライン版では --ca-file でその認証局の証明書を指定できます。",
     false, false, true},
    // kCertificateExpired
    {"certificate-refused", "サイトの証明書を信頼できないため中止しました（有効期限外）", kExitSiteUnreachable,
     kCertificateExpiredCli, "エラー",
     "サイトの証明書を信頼できないため、接続を中止しました。\n理由: 証明書の有効期限が切れているか、まだ有効になっていません。\n"
     "接続先: %2\nサイトの管理者に証明書の更新を依頼するか、パソコンの日付と時刻を確かめてください。",
     false, false, true},
    // kCertificateWrongHost
    {"certificate-refused", "サイトの証明書を信頼できないため中止しました（別のサーバーの証明書）",
     kExitSiteUnreachable, kCertificateWrongHostCli, "エラー",
     "サイトの証明書を信頼できないため、接続を中止しました。\n理由: 証明書が接続先のサーバー名のものではありません。\n"
     "接続先: %2\nアドレスのサーバー名が正しいか確かめてください。"
     "社内のプロキシなどが独自の証明書を使う場合は、その認証局の証明書をパソコンの信頼されたルート証明機関に登録するか、"
     "接続の設定（プロキシ）を確かめてください。コマンドライン版では --ca-file でその認証局の証明書を指定できます。",
     false, false, true},
    // kCertificateOther
    {"certificate-refused", "サイトの証明書を信頼できないため中止しました", kExitSiteUnreachable, kCertificateOtherCli,
     "エラー",
     "サイトの証明書を信頼できないため、接続を中止しました。\n接続先: %2\n"
     "社内のプロキシなどが独自の証明書を使う場合は、その認証局の証明書をパソコンの信頼されたルート証明機関に登録するか、"
     "接続の設定（プロキシ）を確かめてください。コマンドライン版では --ca-file でその認証局の証明書を指定できます。",
     false, false, true},
    // kWorkbookFull
    {"workbook-full", "ブックの行数の上限に達しました", kExitOutputFile, kWorkbookFullCliText, "エラー",
     "Excel ブックに保存できる行数の上限（%1行）に達したため、取得を終了しました。\n"
     "ここまでの行はブックに保存されています。すべての求人を取得するには、CSV ファイルに保存してください。\n%3",
     true, false, true},
}};

// Three known checks each have a row of their own; Other, and None should it ever arrive, fall
// back to the general certificate row.
Ending CertificateEnding(CertificateCheck check)
{
    switch (check) {
    case CertificateCheck::UnknownAuthority:
        return kCertificateUnknownAuthority;
    case CertificateCheck::Expired:
        return kCertificateExpired;
    case CertificateCheck::WrongHost:
        return kCertificateWrongHost;
    case CertificateCheck::None:
    case CertificateCheck::Other:
        break;
    }
    return kCertificateOther;
}

Ending EndingOf(const RunResult& result)
{
    // Failed pages split only the two outcomes that went through: rows written and nothing found.
    const bool failed = !result.failedPages.empty();
    const bool ended = result.outcome == RunOutcome::SiteUnreachable ||
                       result.outcome == RunOutcome::SiteStoppedAnswering;
    // A refused certificate overrides both site outcomes: SiteStoppedAnswering with
    // refusedCertificate Expired gives kCertificateExpired, not kSiteStoppedAnswering. Every other
    // outcome ignores the certificate field.
    if (ended && result.refusedCertificate != CertificateCheck::None)
        return CertificateEnding(result.refusedCertificate);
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
        // A nonzero HTTP status means the site kept answering with errors, and that row's window
        // text shows the status as %8. For example, stoppingStatus 503 gives kSiteAnsweredErrors,
        // while 0 gives kSiteStoppedAnswering.
        return result.stoppingStatus != 0 ? kSiteAnsweredErrors : kSiteStoppedAnswering;
    case RunOutcome::OutputFailed:
        // A full workbook is checked before whether the output was opened, because its row keeps
        // the rows saved and offers to open the file.
        if (result.workbookFull)
            return kWorkbookFull;
        // outputOpened tells a file that could not be created apart from one that stopped taking
        // rows partway; the second text shows the rows already saved as %1.
        return result.outputOpened ? kOutputNotWritten : kOutputNotOpened;
    }
    // Reached only for an outcome value that none of the cases above names.
    return kRows;
}

} // namespace

const RunEnding& ClassifyRun(const RunResult& result)
{
    return kEndings[EndingOf(result)];
}

std::string FillEndingText(std::string_view text, const EndingValues& values)
{
    // Each position in the array is the placeholder's number minus one: values.rows fills %1 and
    // values.status fills %8. Reordering the array changes what every template shows.
    const std::array<std::string_view, 8> ordered{values.rows,    values.site,   values.path,    values.error,
                                                  values.summary, values.failed, values.stopped, values.status};
    return FillWording(text, ordered);
}

} // namespace tovaro
