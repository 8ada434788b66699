/*
 * Picks the language of the command-line program's messages and turns each English message into
 * its Japanese form when the run is Japanese. One file-scope setting, English until SetCliLanguage
 * changes it, is read by Translated, Say and InUsersLanguage, so texts made before the language is
 * set come out in English. The language comes from LC_ALL, LC_MESSAGES and LANG, in that order,
 * and from the system's interface language when none of them is set. Say looks the English wording
 * up in a fixed table by its exact text and then fills the %1, %2 placeholders through
 * FillWording. Failures carry their own Japanese, and InUsersLanguage chooses between that and the
 * English.
 */
#include "cli/cli_text.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "common/platform.h"
#include "crawl/run_outcome.h"
#include "report/ending_texts.h"

namespace tovaro {

namespace {

// The language every lookup reads. Only SetCliLanguage writes it; until then every text stays
// English, whatever the locale is.
CliLanguage g_language = CliLanguage::English;

// Every text of the command line that has a Japanese form: the English as the program writes it,
// then the Japanese. "%1", "%2", ... stand for the values, in either order.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> kJapanese[] = {
    // The help.
    {"usage: tovaro-cli --out FILE.csv [--area N] (--place NAME ... | --all-places) --category N|NAME ... [OPTION ...]\n"
     "       tovaro-cli --book FILE.db --export FILE.csv|FILE.xlsx [--since WHEN] [--companies FILE]\n"
     "       tovaro-cli --list places [--area N] | --list categories\n"
     "       tovaro-cli --help | --version\n",
     "使い方: tovaro-cli --out FILE.csv [--area N] (--place NAME ... | --all-places) --category N|NAME ... [OPTION ...]\n"
     "        tovaro-cli --book FILE.db --export FILE.csv|FILE.xlsx [--since WHEN] [--companies FILE]\n"
     "        tovaro-cli --list places [--area N] | --list categories\n"
     "        tovaro-cli --help | --version\n"},
    {"tovaro-cli --help explains every option.\n", "オプションの説明は tovaro-cli --help で表示されます。\n"},
    {"Searches the Tovaro job-listing site for every chosen place and job category, visits every posting\n"
     "the searches list and writes one Shift-JIS CSV row per posting (company, telephone, address and more),\n"
     "as the window does. Places and categories are named as the window's lists show them: --list prints\n"
     "them with their numbers. Progress and messages go to stderr.\n",
     "選んだエリアと職種ごとに Tovaro の求人サイトを検索し、検索結果の求人をすべて開いて、1件につき1行\n"
     "（会社名、電話番号、住所など）を Shift-JIS の CSV ファイルに書き込みます。ウィンドウ版と同じ処理です。\n"
     "エリアと職種はウィンドウの一覧と同じ名前か、--list で表示される番号で指定します。\n"
     "進み具合とメッセージは標準エラー出力に表示されます。\n"},
    {"options:", "オプション:"},
    {"exit status:", "終了コード:"},
    {"connection:", "接続:"},
    {"proxy: the one set in Windows' settings (Network > Proxy, set by hand, with its list of addresses to reach "
     "directly); loopback always goes direct",
     "プロキシ: Windows の設定（ネットワーク > プロキシ、手動で設定したもの。直接接続するアドレスの一覧を含む）のもの。"
     "ループバックは常に直接接続します"},
    {"proxy: http_proxy for http addresses, https_proxy or HTTPS_PROXY for https, else all_proxy or ALL_PROXY; the "
     "hosts in no_proxy or NO_PROXY go direct, and loopback always does",
     "プロキシ: http のアドレスには http_proxy、https には https_proxy か HTTPS_PROXY、なければ all_proxy か "
     "ALL_PROXY。no_proxy か NO_PROXY にあるホストは直接接続し、ループバックも常に直接接続します"},
    {"now: http %1, https %2", "現在: http は%1、https は%2"},
    {"through %1", " %1 経由"},
    {"direct", "直接接続"},
    {"examples:", "例:"},
    {"the CSV file to write (replaced when it exists); FILE.xlsx: an Excel workbook instead; - writes the CSV to "
     "standard output, as a FIFO or a device does: without journal or lock, so such a run cannot be resumed",
     "書き込む CSV ファイル（あれば置き換えます）。FILE.xlsx なら代わりに Excel ブック。- なら CSV を標準出力に"
     "書き込みます（FIFO やデバイスも同じ）。このときは記録ファイルもロックもないため、再開はできません"},
    {"0: the places are the prefectures (default); 1..47: the cities of prefecture N (--list places)",
     "0: エリアは都道府県（既定）、1～47: 都道府県 N の市区町村（番号は --list places）"},
    {"a place as --list places prints it (repeatable)",
     "エリア。--list places で表示される名前か番号（繰り返し指定できます）"},
    {"every place of the list", "一覧のすべてのエリア"},
    {"a category by number or text as --list categories prints it, with its sub-categories (repeatable)",
     "職種。--list categories で表示される番号か名前。その下の職種も含みます（繰り返し指定できます）"},
    {"an employment type (repeatable): 1 バイト／パート 2 正社員 3 契約社員 4 派遣 5 無期雇用派遣 6 紹介予定派遣 7 業務委託",
     "雇用形態（繰り返し指定できます）: 1 バイト／パート 2 正社員 3 契約社員 4 派遣 5 無期雇用派遣 6 紹介予定派遣 7 業務委託"},
    {"the free word", "フリーワード"},
    {"the sort order: 0 オススメ順 (default) 1 新着順 2 時給順 3 日給順 4 月給順 5 年俸順",
     "並び順: 0 オススメ順（既定） 1 新着順 2 時給順 3 日給順 4 月給順 5 年俸順"},
    {"the site's address (default: db/tvo.ini [Site] BaseUrl, or the real site)",
     "サイトのアドレス（既定: db/tvo.ini の [Site] BaseUrl、なければ本来のサイト）"},
    {"the program folder holding db/ (default: the folder of tovaro-cli)",
     "db/ のあるプログラムのフォルダ（既定: tovaro-cli のあるフォルダ）"},
    {"the pause after each download, 0..60000 ms; for a loopback address only",
     "ダウンロードごとの待ち時間 0～60000 ミリ秒。ループバックのアドレスのときだけ"},
    {"the first wait before a failed page is tried again (then 3 times it), 0..60000 ms; loopback only",
     "失敗したページを取り直すまでの最初の待ち時間（次はその3倍）0～60000 ミリ秒。ループバックのときだけ"},
    {"ask the site for compressed pages (gzip, deflate): less to transfer, the same rows",
     "圧縮したページ（gzip、deflate）をサイトに求めます。転送量が減り、行は同じです"},
    {"verify https against the certificate authorities in FILE (PEM) instead of the system's",
     "https の証明書をシステムの代わりに FILE（PEM）の認証局で確かめます"},
    {"go on with the run on --out that ended early or with failed pages (same conditions, the file unchanged): it "
     "fetches what is missing and appends it, so rows fetched later may stand out of order",
     "途中で終わった、または取得できなかったページがある --out の取得を続きから再開します（同じ条件で、ファイルは"
     "そのままのこと）。足りない分を取得して追記するため、後から取得した行は順番が前後することがあります"},
    {"start over on --out although an earlier run on it did not finish: its rows and journal are replaced (without "
     "--resume or --restart such a run is refused)",
     "--out の前回の取得が途中で終わっていても最初から取り直します。その行と記録ファイルは置き換えます（--resume も "
     "--restart もないと、そのような実行は受け付けません）"},
    {"each posting once: a posting already written in this run is not fetched again",
     "同じ求人は1回だけ取得: この実行で書き込んだ求人は取得し直しません"},
    {"a search whose total is larger than its result page is split (cities, sub-categories, employment types, "
     "sort orders) until each part fits its page; each posting once",
     "件数が1ページに収まらない検索を、収まるまで市区町村・下の職種・雇用形態・並び順で分けて検索します。"
     "同じ求人は1回だけ取得します"},
    {"leave out the postings already in this earlier CSV file or workbook (repeatable)",
     "以前の CSV ファイルか Excel ブックにある求人を除外します（繰り返し指定できます）"},
    {"write the run's report when it ends: FILE.json for scripts, FILE.html to read (repeatable)",
     "終了時にレポートを書き込みます: FILE.json はプログラム向け、FILE.html は読む人向け（繰り返し指定できます）"},
    {"also write the company list (one row per company, most postings first) as a Shift-JIS CSV file; FILE.xlsx: "
     "a workbook",
     "会社一覧（1社1行、求人数の多い順）も Shift-JIS の CSV ファイルに書き込みます。FILE.xlsx なら Excel ブック"},
    {"record every posting the run lists in this posting book (made when missing): when first seen, last listed "
     "and fetched, and ended, with its row and the run",
     "実行で一覧に出たすべての求人を、この取得履歴ファイル（なければ作ります）に記録します: 初回確認日、最終確認日、"
     "取得日、掲載終了と、行と実行"},
    {"with --book: fetch and write only the postings the book does not hold; the others are recorded as listed "
     "again",
     "--book と共に: 履歴にない求人だけを取得して書き込みます。ほかの求人は再掲載として記録します"},
    {"--only-new needs --book", "--only-new には --book が必要です"},
    {"new %1, listed again %2, ended %3", "新着 %1 件、再掲載 %2 件、掲載終了 %3 件"},
    {"with --book: write the book's postings to FILE without touching the site: the run's 29 columns (a CSV that "
     "--skip-known reads); FILE.xlsx: a workbook that adds 初回確認日, 最終確認日, 掲載終了 and the 会社一覧 sheet",
     "--book と共に: サイトにアクセスせず、履歴の求人を FILE に書き出します。列は実行と同じ29列（--skip-known で"
     "読める CSV）。FILE.xlsx なら初回確認日、最終確認日、掲載終了の列と会社一覧のシートを加えた Excel ブック"},
    {"with --export: only the postings first seen from WHEN on: a date (2026-12-14), a date and time (local, "
     "\"2026-12-14 09:00\") or last (those the book's last run saw first)",
     "--export と共に: WHEN 以降に初めて確認した求人だけ。日付（2026-12-14）、日時（現地時刻、\"2026-12-14 09:00\"）"
     "か last（履歴の最後の実行で初めて確認した求人）"},
    {"--since needs --export", "--since には --export が必要です"},
    {"--export needs --book", "--export には --book が必要です"},
    {"--export writes from the book alone: leave out --out, the places, the categories and the run's options",
     "--export は履歴だけから書き出します。--out、エリア、職種と実行のオプションは指定しないでください"},
    {"--since '%1' is not a date (2026-12-14), a date and time (\"2026-12-14 09:00\") or last",
     "--since '%1' は日付（2026-12-14）、日時（\"2026-12-14 09:00\"）、last のいずれでもありません"},
    {"cannot write %1: %2", "%1 を書き込めません: %2"},
    {"%1 posting(s) written from the book", "履歴から %1 件の求人を書き出しました"},
    {"print the place list (with --area N: the cities of prefecture N) or the category tree, numbered",
     "エリアの一覧（--area N のときは都道府県 N の市区町村）か職種の一覧を番号付きで表示します"},
    {"this help", "このヘルプ"},
    {"the program's name and version", "プログラムの名前とバージョン"},
    {"rows written", "行を書き込みました"},
    {"nothing found", "該当する求人はありませんでした"},
    {"stopped (Ctrl-C, SIGTERM or SIGHUP); the rows so far are kept, the file is complete",
     "中止しました（Ctrl-C、SIGTERM、SIGHUP）。それまでの行は保存され、ファイルは壊れていません"},
    {"output file unusable (cannot be opened or written, in use by another run, or a file of the program), a "
     "--report or --companies file could not be written, or the --book is in use by another run or cannot be opened",
     "出力ファイルを使えません（開けない、書き込めない、別の実行が使用中、プログラムのファイル）、--report か "
     "--companies のファイルを書き込めませんでした、または --book を別の実行が使用中か開けません"},
    {"finished with failed pages (listed on stderr)", "取得できなかったページがあります（標準エラー出力に一覧）"},
    {"site not reachable, or it stopped answering", "サイトに接続できない、または応答しなくなりました"},
    {"bad arguments", "引数の誤り"},
    {"reference database (db/tvo_data.db), settings file (db/tvo.ini) or --book unusable (not a book, of a newer "
     "version, or damaged)",
     "参照データベース（db/tvo_data.db）、設定ファイル（db/tvo.ini）か --book を使えません（取得履歴ではない、"
     "新しい版のもの、または壊れている）"},
    // Arguments.
    {"unknown argument '%1'", "不明な引数 '%1'"},
    {"missing value after '%1'", "'%1' の後に値がありません"},
    {"%1 '%2' is not %3 to %4", "%1 '%2' は %3～%4 の数ではありません"},
    {"%1 '%2' is not %3", "%1 '%2' は %3 のどちらでもありません"},
    {"%1 '%2': the name must end in .json or .html", "%1 '%2': 名前は .json か .html で終わる必要があります"},
    {"--out is missing", "--out がありません"},
    {"--place or --all-places is missing", "--place か --all-places がありません"},
    {"--place and --all-places exclude each other", "--place と --all-places は同時に指定できません"},
    {"--category is missing", "--category がありません"},
    {"--place '%1' is not in the place list", "--place '%1' はエリアの一覧にありません"},
    {"--place '%1' is not in the place list; it is a city of %2: add --area %3",
     "--place '%1' はエリアの一覧にありません。%2の市区町村です: --area %3 を指定してください"},
    {"--category '%1' names no category", "--category '%1' に当たる職種はありません"},
    {"--category '%1' names several categories: %2", "--category '%1' に当たる職種が複数あります: %2"},
    {"reference database unusable: %1: %2", "参照データベースを使えません: %1: %2"},
    {"settings file unusable: %1", "設定ファイルを使えません: %1"},
    {"cannot resume: %1", "再開できません: %1"},
    {"--resume and --restart exclude each other", "--resume と --restart は同時に指定できません"},
    {"%1 holds an unfinished run (%2 row(s) saved): add --resume to go on with it, or --restart to start over and "
     "replace the file",
     "%1 には途中で終わった取得があります（%2 行保存済み）。続きから再開するには --resume を、最初から取り直して"
     "ファイルを置き換えるには --restart を指定してください"},
    {"%1 holds an unfinished run (%2 row(s) saved) that --resume cannot go on with: %3; add --restart to start over "
     "and replace the file",
     "%1 には --resume で再開できない途中の取得があります（%2 行保存済み）: %3。最初から取り直してファイルを置き換える"
     "には --restart を指定してください"},
    // The run.
    {"stopping after the current page...", "今のページが終わったら中止します..."},
    {"cannot write the report: %1", "レポートを書き込めません: %1"},
    {"%1 page(s) could not be fetched:", "%1 ページを取得できませんでした:"},
    {"run again with --resume to fetch them", "--resume を付けて実行し直すと取得します"},
    {"%1 posting(s) removed from the site:", "%1 件の求人はサイトから削除されています:"},
    {"%1 posting(s) left out as already in an earlier file", "%1 件の求人は以前のファイルにあるため除外しました"},
    {"%1 posting(s) left out as already written", "%1 件の求人は書き込み済みのため除外しました"},
    {"0 new postings", "新しい求人はありませんでした"},
    {"%1 row(s) in %2, %3 page(s) failed, %4 posting(s) left out, %5 warning(s)",
     "%1 行を %2 で書き込みました。取得できなかったページ %3、除外した求人 %4、警告 %5"},
    {"warning: %1", "警告: %1"},
    {"%1: site total %2, reached %3, not reached %4 (%5 narrower searches)",
     "%1: サイトの件数 %2、取得 %3、未取得 %4（絞り込み検索 %5）"},
    {"%1 character(s) the CSV cannot hold were written as \"?\"",
     "CSV ファイルに保存できない文字 %1 個を「?」にしました"},
    {"to go on from where it stopped: %1", "続きから再開するには: %1"},
    {kWorkbookFullCliText,
     "tovaro-cli: Excel ブックに保存できるのは %1 行までです。%3 には最初の %1 行を保存して終了しました。"
     "すべての求人を取得するには CSV ファイルに保存してください（--out NAME.csv）\n"},
    {"(the site password is shown as %1: put it in its place)", "（サイトのパスワードは %1 と表示しています。実行するときは元に戻してください）"},
    // The endings.
    {"tovaro-cli: nothing found\n", "tovaro-cli: 該当する求人はありませんでした\n"},
    {"tovaro-cli: the site could not be reached: %2\n", "tovaro-cli: サイトに接続できませんでした: %2\n"},
    {"%6tovaro-cli: %7: %2; %1 row(s) saved in %3\n",
     "%6tovaro-cli: %7: %2。%1 行を %3 に保存しました\n"},
    {"the site refuses this client (HTTP %1)", "サイトがこのプログラムからの取得を拒否しています（HTTP %1）"},
    {"the site answered with errors (HTTP %1) three times in a row", "サイトが3回続けてエラーを返しました（HTTP %1）"},
    {"the site stopped answering", "サイトが応答しなくなりました"},
    {"tovaro-cli: cannot write %3: %4\n", "tovaro-cli: %3 に書き込めません: %4\n"},
    {"tovaro-cli: the site's certificate was refused: it is not signed by an authority this computer trusts: "
     "%2\ntovaro-cli: nothing was retried; if the site is the right one and uses a private authority (or a "
     "proxy that inspects https), pass that authority's certificate with --ca-file FILE.pem, else check the "
     "address and the connection settings (https_proxy, the proxy)\n",
     "tovaro-cli: サイトの証明書を信頼できないため中止しました。証明書の発行元（認証局）が信頼されていません: %2\n"
     "tovaro-cli: 再試行はしていません。サイトが正しく、独自の認証局（または https を検査するプロキシ）を使う場合は、"
     "その認証局の証明書を --ca-file FILE.pem で指定してください。そうでなければアドレスと接続の設定"
     "（https_proxy、プロキシ）を確かめてください\n"},
    {"tovaro-cli: the site's certificate was refused: it has expired or is not yet valid: %2\n"
     "tovaro-cli: nothing was retried; check the computer's date and time, or ask the site to renew its "
     "certificate\n",
     "tovaro-cli: サイトの証明書を信頼できないため中止しました。証明書の有効期限が切れているか、まだ有効になっていません: "
     "%2\ntovaro-cli: 再試行はしていません。パソコンの日付と時刻を確かめるか、サイトに証明書の更新を依頼してください\n"},
    {"tovaro-cli: the site's certificate was refused: it was issued for another host name: %2\n"
     "tovaro-cli: nothing was retried; check the host name in the address and the connection settings (https_proxy, "
     "the proxy)\n",
     "tovaro-cli: サイトの証明書を信頼できないため中止しました。証明書が接続先のサーバー名のものではありません: %2\n"
     "tovaro-cli: 再試行はしていません。アドレスのサーバー名と接続の設定（https_proxy、プロキシ）を確かめてください\n"},
    {"tovaro-cli: the site's certificate was refused: %2\n"
     "tovaro-cli: nothing was retried; check the address and the connection settings (https_proxy, the proxy), or "
     "pass the right authority's certificate with --ca-file FILE.pem\n",
     "tovaro-cli: サイトの証明書を信頼できないため中止しました: %2\n"
     "tovaro-cli: 再試行はしていません。アドレスと接続の設定（https_proxy、プロキシ）を確かめるか、正しい認証局の証明書を "
     "--ca-file FILE.pem で指定してください\n"},
};
// clang-format on

} // namespace

// Takes the three variable values as arguments rather than reading the environment, so any set of
// values can be passed in; LanguageOfEnvironment supplies the real ones. The first value that is
// set and not empty decides alone, and later ones are not looked at.
CliLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
    // The order follows the usual locale precedence: LC_ALL outranks LC_MESSAGES, which outranks
    // LANG. Example: LC_ALL="C" with LANG="ja_JP.UTF-8" gives English, because "C" decides first.
    // LC_ALL unset, LC_MESSAGES="" and LANG="ja_JP.UTF-8" gives Japanese, because the empty
    // LC_MESSAGES is passed over.
    for (const char* value : {lcAll, lcMessages, lang}) {
        // A null or empty value counts as unset. Any value that starts with "ja" ("ja", "ja_JP",
        // "ja_JP.UTF-8") gives Japanese. Every other value ("C", "POSIX", "en_US.UTF-8") gives
        // English at once, with no fall-back to the system setting.
        if (value != nullptr && *value != '\0')
            return std::string_view(value).starts_with("ja") ? CliLanguage::Japanese : CliLanguage::English;
    }
    // Reached only when all three values are null or empty. The system's interface language then
    // decides.
    return SystemUiLanguageIsJapanese() ? CliLanguage::Japanese : CliLanguage::English;
}

// The language the process's environment asks for. It does not set it: the caller passes the
// result to SetCliLanguage.
CliLanguage LanguageOfEnvironment()
{
    // std::getenv returns null for a variable that is not set, and LanguageOfLocale treats that
    // the same as an empty value.
    return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// Sets the language for every later Say and InUsersLanguage. Texts already built keep the language
// they were made in.
void SetCliLanguage(CliLanguage language)
{
    // A plain assignment to the file-scope setting.
    g_language = language;
}

// Reports the language the lookups use now: English unless SetCliLanguage has been called with
// another.
CliLanguage CurrentCliLanguage()
{
    // Returns the stored setting, not the environment's choice.
    return g_language;
}

namespace {

// The table's Japanese for `english` in a Japanese run; `english` otherwise.
std::string_view Translated(std::string_view english)
{
    // An English run returns `english` without searching the table.
    if (g_language == CliLanguage::Japanese) {
        // A linear scan of the table; the first key equal to `english` wins. The comparison is
        // byte for byte, trailing "\n" and spacing included, so a caller's wording must match a
        // key exactly to get the Japanese.
        for (const auto& [key, japanese] : kJapanese) {
            // A text with no exact key, such as one that differs from its table entry by a single
            // character, matches nothing here and falls through to the English return below.
            if (key == english)
                return japanese;
        }
    }
    // Returned in an English run, and also in a Japanese run when the table has no entry for this
    // wording. In that case the message still appears, in English.
    return english;
}

} // namespace

// The message in the user's language with its values filled in. Translated chooses the wording,
// then FillWording puts the values in by number, not by where the placeholders stand, because the
// Japanese may order them differently. Example: in a Japanese run, Say("cannot write %1: %2",
// {"out.csv", "disk full"}) takes "%1 を書き込めません: %2" and fills it to "out.csv を書き込めません: disk full".
// The values themselves are never translated.
std::string Say(std::string_view english, std::initializer_list<std::string_view> values)
{
    // The table lookup happens before filling, so the key is the English with its placeholders
    // still in it, never the finished text.
    return FillWording(Translated(english), values);
}

// A failure's message in the user's language. It does not use the table: it chooses between the
// failure's own English text and the Japanese that JapaneseOf gives for it.
std::string Say(const Failure& failure)
{
    // failure.error is the English form. The current language setting decides which of the two
    // forms is returned.
    return InUsersLanguage(failure.error, JapaneseOf(failure));
}

// Chooses between two wordings the caller already has, with no table lookup. It returns a
// reference to one of the arguments, not a copy, so the result is valid only as long as that
// argument lives. Holding on to it after passing a temporary string leaves a dangling reference.
const std::string& InUsersLanguage(const std::string& english, const std::string& japanese)
{
    // A Japanese run gets `japanese` and every other run gets `english`. An empty `japanese` is
    // returned as it is, with no fall-back to the English.
    return g_language == CliLanguage::Japanese ? japanese : english;
}

} // namespace tovaro
