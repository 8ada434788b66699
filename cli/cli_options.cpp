/*
 * Turns the argument list into CliOptions through a single table: each entry pairs an option's
 * spelling, the name of its value, a help line and a function that stores the value or refuses it.
 * ParseCliOptions finds each argument in the table, takes the following argument as its value when
 * the entry names one, and lets the entry's function store it. It then checks the combined
 * options, either for a run or for --export. --help, --version and --list bypass that check.
 * CliHelpText builds the help from the same table, then adds the proxy in effect, the exit
 * statuses and the examples.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "cli/cli_text.h"
#include "common/download.h"
#include "common/settings_file.h"
#include "report/ending_texts.h"
#include "report/report_file.h"

namespace tovaro {

namespace {

// A decimal integer in lo..hi, the whole text; nothing otherwise.
std::optional<int> ToInt(const std::string& text, int lo, int hi)
{
    // from_chars reads neither leading spaces nor a plus sign, so " 5" and "+5" are refused along
    // with "5a", whose parse stops before the end. Overflow sets ec. Example: ToInt("48", 0, 47)
    // parses 48, fails v > hi and gives nothing.
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Stores a number in lo..hi through `store`, or names the option and the range it must lie in.
template <class Store>
Status ParseInt(std::string_view name, const std::string& value, int lo, int hi, Store store)
{
    // `store` runs only for a value in range, so a refused value leaves the option as it was.
    // Example: --area 99 fails with "--area '99' is not 0 to 47".
    const auto n = ToInt(value, lo, hi);
    if (!n)
        return Fail(Say("%1 '%2' is not %3 to %4", {name, value, std::to_string(lo), std::to_string(hi)}));
    store(*n);
    return {};
}

// The values --list accepts.
constexpr std::array<std::pair<std::string_view, CliList>, 2> kLists = {{
    {"places", CliList::Places},
    {"categories", CliList::Categories},
}};

// Signature matches CliOptionSpec::parse, so the table points at this function directly for
// --list.
Status ParseList(std::string_view name, const std::string& value, CliOptions& o)
{
    // The accepted spellings are joined while scanning. The loop returns on a match, so the full
    // list is built only when nothing matched, for example "--list 'x' is not places or
    // categories".
    std::string accepted;
    for (const auto& [text, list] : kLists) {
        if (value == text) {
            o.list = list;
            return {};
        }
        accepted += (accepted.empty() ? "" : " or ") + std::string(text);
    }
    return Fail(Say("%1 '%2' is not %3", {name, value, accepted}));
}

// Which proxy downloads go through, with the one this environment gives for http and https.
std::string ProxyHelpText()
{
#ifdef _WIN32
    // On Windows the help points to the system proxy settings; elsewhere it names the environment
    // variables the downloader reads.
    std::string text = Say("proxy: the one set in Windows' settings (Network > Proxy, set by hand, with its list of "
                           "addresses to reach directly); loopback always goes direct");
#else
    std::string text = Say("proxy: http_proxy for http addresses, https_proxy or HTTPS_PROXY for https, else all_proxy "
                           "or ALL_PROXY; the hosts in no_proxy or NO_PROXY go direct, and loopback always does");
#endif
    // The real site's address, by either scheme.
    const std::string https(kDefaultBaseUrl);
    const std::string http = "http" + https.substr(https.find(':'));
    // A Downloader is built only to ask which proxy it would use for each address. An empty answer
    // means no proxy and is shown as "direct".
    const Downloader downloader;
    const auto shown = [&](const std::string& url) {
        const std::string proxy = downloader.ProxyFor(url);
        return proxy.empty() ? Say("direct") : Say("through %1", {proxy});
    };
    return Say("connection:") + "\n  " + text + "\n  " + Say("now: http %1, https %2", {shown(http), shown(https)}) +
           "\n";
}

// The help lists the options in this order. FindOption returns the first entry whose name matches.
const std::vector<CliOptionSpec> kOptions = {
    {"--out", "FILE.csv",
     "the CSV file to write (replaced when it exists); FILE.xlsx: an Excel workbook instead; - writes the CSV to "
     "standard output, as a FIFO or a device does: without journal or lock, so such a run cannot be resumed",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.out = v;
         return {};
     }},
    {"--area", "N", "0: the places are the prefectures (default); 1..47: the cities of prefecture N (--list places)",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         // 0 selects the prefectures' list; 1..47 selects the cities of that prefecture number.
         return ParseInt(n, v, 0, 47, [&](int x) { o.area = x; });
     }},
    {"--place", "NAME", "a place as --list places prints it (repeatable)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.places.push_back(v);
         return {};
     }},
    {"--all-places", "", "every place of the list",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.allPlaces = true;
         return {};
     }},
    {"--category", "N|NAME",
     "a category by number or text as --list categories prints it, with its sub-categories "
     "(repeatable)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.categories.push_back(v);
         return {};
     }},
    {"--type", "1..7",
     "an employment type (repeatable): 1 バイト／パート 2 正社員 3 契約社員 4 派遣 5 無期雇用派遣 "
     "6 紹介予定派遣 7 業務委託",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         // Type N sets types[N-1], so --type 3 marks the third type. Repeating a type sets the
         // same flag again.
         return ParseInt(n, v, 1, 7, [&](int x) { o.types[static_cast<std::size_t>(x - 1)] = true; });
     }},
    {"--word", "TEXT", "the free word",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.word = v;
         return {};
     }},
    {"--sort", "0..5", "the sort order: 0 オススメ順 (default) 1 新着順 2 時給順 3 日給順 4 月給順 5 年俸順",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         return ParseInt(n, v, 0, 5, [&](int x) { o.sort = x; });
     }},
    {"--base-url", "URL", "the site's address (default: db/tvo.ini [Site] BaseUrl, or the real site)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.baseUrl = v;
         return {};
     }},
    {"--app-dir", "DIR", "the program folder holding db/ (default: the folder of tovaro-cli)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.appDir = v;
         return {};
     }},
    {"--pace-ms", "N", "the pause after each download, 0..60000 ms; for a loopback address only",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         // Both waits share the upper bound kLongestSiteWaitMs. Leaving the option out keeps
         // paceMs empty, so the saved or default pause applies.
         return ParseInt(n, v, 0, kLongestSiteWaitMs, [&](int x) { o.paceMs = x; });
     }},
    {"--retry-delay-ms", "N",
     "the first wait before a failed page is tried again (then 3 times it), 0..60000 ms; loopback only",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         return ParseInt(n, v, 0, kLongestSiteWaitMs, [&](int x) { o.retryDelayMs = x; });
     }},
    {"--compressed", "", "ask the site for compressed pages (gzip, deflate): less to transfer, the same rows",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.compressed = true;
         return {};
     }},
    {"--ca-file", "FILE", "verify https against the certificate authorities in FILE (PEM) instead of the system's",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         // The certificate file is checked while parsing, so an unusable file fails as a bad
         // argument before anything else happens.
         if (Status usable = CheckCertificateAuthorities(v); !usable)
             return usable;
         o.caFile = v;
         return {};
     }},
    {"--resume", "",
     "go on with the run on --out that ended early or with failed pages (same conditions, the file unchanged): it "
     "fetches what is missing and appends it, so rows fetched later may stand out of order",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.resume = true;
         return {};
     }},
    {"--restart", "",
     "start over on --out although an earlier run on it did not finish: its rows and journal are replaced (without "
     "--resume or --restart such a run is refused)",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.restart = true;
         return {};
     }},
    {"--unique", "", "each posting once: a posting already written in this run is not fetched again",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.unique = true;
         return {};
     }},
    {"--complete", "",
     "a search whose total is larger than its result page is split (cities, sub-categories, employment types, "
     "sort orders) until each part fits its page; each posting once",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.complete = true;
         return {};
     }},
    {"--skip-known", "FILE.csv", "leave out the postings already in this earlier CSV file or workbook (repeatable)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.skipKnown.push_back(v);
         return {};
     }},
    {"--report", "FILE", "write the run's report when it ends: FILE.json for scripts, FILE.html to read (repeatable)",
     [](std::string_view n, const std::string& v, CliOptions& o) -> Status {
         // Only a name that ReportFormatOf recognises is kept. This lets the report's format be
         // chosen later from the name alone.
         if (!ReportFormatOf(v))
             return Fail(Say("%1 '%2': the name must end in .json or .html", {n, v}));
         o.reports.push_back(v);
         return {};
     }},
    {"--companies", "FILE.csv",
     "also write the company list (one row per company, most postings first) as a Shift-JIS CSV file; FILE.xlsx: "
     "a workbook",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.companies = v;
         return {};
     }},
    {"--book", "FILE.db",
     "record every posting the run lists in this posting book (made when missing): when first seen, last listed "
     "and fetched, and ended, with its row and the run",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.book = v;
         return {};
     }},
    {"--only-new", "",
     "with --book: fetch and write only the postings the book does not hold; the others are recorded as listed "
     "again",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.onlyNew = true;
         return {};
     }},
    {"--export", "FILE.csv",
     "with --book: write the book's postings to FILE without touching the site: the run's 29 columns (a CSV that "
     "--skip-known reads); FILE.xlsx: a workbook that adds 初回確認日, 最終確認日, 掲載終了 and the 会社一覧 sheet",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.exportTo = v;
         return {};
     }},
    {"--since", "WHEN",
     "with --export: only the postings first seen from WHEN on: a date (2026-12-14), a date and time (local, "
     "\"2026-12-14 09:00\") or last (those the book's last run saw first)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.since = v;
         return {};
     }},
    {"--list", "places|categories",
     "print the place list (with --area N: the cities of prefecture N) or the category tree, numbered", ParseList},
    {"--help", "", "this help",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.help = true;
         return {};
     }},
    {"--version", "", "the program's name and version",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.version = true;
         return {};
     }},
};

// Every exit status and what it means, as the help lists them.
struct CliExitSpec {
    // The numeric exit code printed in the help's left column.
    CliExit status;
    std::string_view meaning;
};

// clang-format off
const std::vector<CliExitSpec> kExits = {
    {kExitRows,            "rows written"},
    {kExitNothingFound,    "nothing found"},
    {kExitStopped,         "stopped (Ctrl-C, SIGTERM or SIGHUP); the rows so far are kept, the file is complete"},
    {kExitOutputFile,      "output file unusable (cannot be opened or written, in use by another run, or a file "
                           "of the program), a --report or --companies file could not be written, or the --book "
                           "is in use by another run or cannot be opened"},
    {kExitFailedPages,     "finished with failed pages (listed on stderr)"},
    {kExitSiteUnreachable, "site not reachable, or it stopped answering"},
    {kExitUsage,           "bad arguments"},
    {kExitDatabase,        "reference database (db/tvo_data.db), settings file (db/tvo.ini) or --book unusable "
                           "(not a book, of a newer version, or damaged)"},
};
// clang-format on

const char kSynopsis[] =
    "usage: tovaro-cli --out FILE.csv [--area N] (--place NAME ... | --all-places) --category N|NAME ... [OPTION ...]\n"
    "       tovaro-cli --book FILE.db --export FILE.csv|FILE.xlsx [--since WHEN] [--companies FILE]\n"
    "       tovaro-cli --list places [--area N] | --list categories\n"
    "       tovaro-cli --help | --version\n";

// Passed through Say when the help is built, like the synopsis and every help line.
const char kAbout[] =
    "Searches the Tovaro job-listing site for every chosen place and job category, visits every posting\n"
    "the searches list and writes one Shift-JIS CSV row per posting (company, telephone, address and more),\n"
    "as the window does. Places and categories are named as the window's lists show them: --list prints\n"
    "them with their numbers. Progress and messages go to stderr.\n";

const char kExamples[] =
    "  tovaro-cli --list places --area 13\n"
    "  tovaro-cli --out jobs.csv --place 東京都 --place 大阪府 --category 飲食・フード\n"
    "  tovaro-cli --out jobs.csv --area 13 --all-places --category 3 --type 1 --word カフェ --sort 1\n"
    "  tovaro-cli --out new.xlsx --place 東京都 --category 3 --book leads.db --only-new --companies companies.csv\n"
    "  tovaro-cli --book leads.db --export week.xlsx --since 2026-12-14\n";

// "-h" is the only short spelling; it is mapped to --help before the table lookup.
const CliOptionSpec* FindOption(std::string_view arg)
{
    if (arg == "-h")
        arg = "--help";
    for (const CliOptionSpec& entry : kOptions)
        if (entry.name == arg)
            return &entry;
    return nullptr;
}

// The conditions that no single option can check.
Status CheckComplete(const CliOptions& o)
{
    // The checks run in this order and the first failure is reported, so a line lacking both --out
    // and --place names only --out.
    if (o.out.empty())
        return Fail(Say("--out is missing"));
    if (o.places.empty() && !o.allPlaces)
        return Fail(Say("--place or --all-places is missing"));
    if (!o.places.empty() && o.allPlaces)
        return Fail(Say("--place and --all-places exclude each other"));
    if (o.categories.empty())
        return Fail(Say("--category is missing"));
    if (o.resume && o.restart)
        return Fail(Say("--resume and --restart exclude each other"));
    if (o.onlyNew && o.book.empty())
        return Fail(Say("--only-new needs --book"));
    return {};
}

// --export writes from the book alone: none of the run's options go with it.
Status CheckExport(const CliOptions& o)
{
    // This check is reached when --export or --since was given. An empty exportTo therefore means
    // --since came alone.
    if (o.exportTo.empty())
        return Fail(Say("--since needs --export"));
    if (o.book.empty())
        return Fail(Say("--export needs --book"));
    // An export writes from the book alone, so any option that shapes a run is refused together
    // with it.
    if (!o.out.empty() || !o.places.empty() || o.allPlaces || !o.categories.empty() || o.onlyNew || o.resume ||
        o.restart)
        return Fail(Say("--export writes from the book alone: leave out --out, the places, the categories and the "
                        "run's options"));
    return {};
}

// An option as the help's left column shows it: its name and the name of its value.
std::string Spelling(const CliOptionSpec& entry)
{
    // A switch shows its name alone; an option with a value shows, for example, "--area N".
    return entry.valueName.empty() ? std::string(entry.name)
                                   : std::string(entry.name) + " " + std::string(entry.valueName);
}

} // namespace

const std::vector<CliOptionSpec>& CliOptionTable()
{
    return kOptions;
}

Result<CliOptions> ParseCliOptions(const std::vector<std::string>& args)
{
    CliOptions o;
    // Arguments are read strictly in pairs where a value is expected. The next word is taken even
    // if it looks like an option, so "--out --area" stores "--area" as the output file.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const CliOptionSpec* entry = FindOption(args[i]);
        // An unrecognised argument stops parsing at once; the failure names that argument.
        if (entry == nullptr)
            return Fail(Say("unknown argument '%1'", {args[i]}));
        std::string value;
        if (!entry->valueName.empty()) {
            if (i + 1 >= args.size())
                return Fail(Say("missing value after '%1'", {args[i]}));
            value = args[++i];
        }
        // The entry's function receives its own name, so its message names the option as written
        // in the table. For "-h" that name is "--help".
        if (Status stored = entry->parse(entry->name, value, o); !stored)
            return Fail(stored.Error());
        // Once --help or --version is stored, the rest of the line is not read, even unknown or
        // malformed arguments after it.
        if (o.help || o.version)
            return o;
    }
    // --list needs none of the run's or the export's options, so neither check runs. Stray run
    // options are accepted silently.
    if (o.list != CliList::None)
        return o;
    // Giving --since alone also counts as exporting, so it is refused by CheckExport rather than
    // reported as a missing --out.
    const bool exporting = !o.exportTo.empty() || !o.since.empty();
    if (Status checked = exporting ? CheckExport(o) : CheckComplete(o); !checked)
        return Fail(checked.Error());
    return o;
}

std::string CliUsageText()
{
    return Say(kSynopsis) + Say("tovaro-cli --help explains every option.\n");
}

std::string CliHelpText()
{
    // The left column is as wide as the widest spelling. "--list places|categories" has 24
    // characters, so every spelling is padded to 26 and the help texts line up.
    std::size_t column = 0;
    for (const CliOptionSpec& entry : kOptions)
        column = std::max(column, Spelling(entry).size());
    std::string text = Say(kSynopsis) + "\n" + Say(kAbout) + "\n" + Say("options:") + "\n";
    for (const CliOptionSpec& entry : kOptions) {
        std::string left = Spelling(entry);
        // resize only pads, because column + 2 is larger than any spelling.
        left.resize(column + 2, ' ');
        text += "  " + left + Say(entry.help) + "\n";
    }
    text += "\n" + ProxyHelpText();
    text += "\n" + Say("exit status:") + "\n";
    for (const CliExitSpec& exit : kExits) {
        // Status numbers are padded to four characters so the meanings start in the same column.
        std::string status = std::to_string(exit.status);
        status.resize(4, ' ');
        text += "  " + status + Say(exit.meaning) + "\n";
    }
    // The examples are appended as written, not through Say: they are command lines and keep their
    // Japanese place and category names.
    return text + "\n" + Say("examples:") + "\n" + kExamples;
}

} // namespace tovaro
