/*
 * Turns argv into a CommandLine for the sample site and holds the text --help prints.
 * ParseCommandLine reads the arguments left to right. Four flags are handled inline. Every other
 * name is looked up in kValueOptions, and the matching entry takes the next argument through its
 * setter. The setters use the Count, Share, FieldName and PathStatus helpers, which throw on a bad
 * value, and the parser turns any such exception into a failure that names the option. A repeated
 * single-valued option overwrites the earlier value, while --rename-field and --status-path
 * accumulate. The TLS pair is checked only after all arguments have been read.
 */
#include "tools/sample-site/command_line.h"

#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tovaro::sample_site {

namespace {

// The text UsageText hands out. The raw literal keeps its quotes and layout as written. It starts
// with the program name right after the opening delimiter and ends with a newline just before the
// closing one.
constexpr std::string_view kUsage =
    R"(tovaro-sample-site: a local stand-in for the job-listing site, on 127.0.0.1.

  tovaro-sample-site [--port N] [--db PATH] [--seed N] [--truth FILE] [--page-kb N]
                     [--max-postings N] [--pages-total N] [--fail-rate P] [--reset-rate P]
                     [--truncate-rate P] [--stall-path SUBSTR] [--stall-ms N] [--huge-page] [--bad-utf8]
                     [--redirect-path SUBSTR] [--redirect-host NAME] [--endless-path SUBSTR]
                     [--big-path SUBSTR] [--big-bytes N] [--busy-path SUBSTR] [--busy-rate P]
                     [--busy-count N] [--retry-after N] [--die-after N] [--twice-path SUBSTR]
                     [--extra-path SUBSTR] [--cut-gzip-path SUBSTR] [--unasked-gzip-path SUBSTR]
                     [--maintenance-path SUBSTR]
                     [--per-page N] [--drawn-pages] [--shared-postings P] [--new-postings N]
                     [--unmarked-rate P]
                     [--rename-field NAME]... [--odd-chars-rate P] [--markup-rate P]
                     [--serve-log FILE] [--request-log FILE] [--connection-log FILE]
                     [--tls-cert FILE --tls-key FILE] [--status-path SUBSTR=CODE]...
  tovaro-sample-site --help | -h

  --port N          port to listen on; 0 (the default) lets the system choose. The first line on
                    stdout is the base address, "http://127.0.0.1:PORT", flushed at once
                    ("https://..." with --tls-cert).
  --db PATH         reference database whose segments the site accepts
                    (default: <folder of this executable>/db/tvo_data.db).
  --seed N          pages are a pure function of (seed, path); default 1.
  --truth FILE      append one JSON line per page served: what a correct reader takes from it,
                    with the fault the response got ("fault":"busy", ...).
  --page-kb N       pad every page to at least N KiB (default 24).
  --per-page N      postings a result page lists (default 30). Result pages select from a
                    population of postings, each with its prefecture, city, category,
                    sub-category, one or two employment types and a key per sort order: a
                    search reports how many postings match it as its total and lists the first
                    N of them in the order its sort asks for. The truth's line of a result page
                    gives every posting the search matches ("matches").
  --drawn-pages     result pages as before the population: each drawn from (seed, path) alone,
                    listing 2 to 8 postings under a total of its own. Implied by --max-postings,
                    --pages-total, --shared-postings and --new-postings, which describe it.
  --max-postings N  drawn pages: at most N counted links per result page (default 8).
  --pages-total N   drawn pages: every result page reports N as its total.
  --fail-rate P     answer HTTP 500 for this share of paths (0..1).
  --reset-rate P    close the connection without any response for this share of paths.
  --truncate-rate P send the headers and only part of the body for this share of paths.
  --stall-path S    a path containing S gets its headers and part of its body, then nothing for
  --stall-ms N      N ms (default 60000), then the rest.
  --huge-page       the first ordinary detail page served is padded to 50 MB.
  --bad-utf8        every page carries invalid UTF-8 and NUL bytes in its head.
  --redirect-path S a path containing S answers 302 to http://NAME followed by the request target,
  --redirect-host NAME  NAME being a host that is not loopback (default tovaro-elsewhere.invalid,
                    which does not resolve).
  --endless-path S  a path containing S gets a chunked body that never ends: the start of its head,
                    then padding lines for as long as the client reads.
  --big-path S      a path containing S gets a body of N bytes (default 1 GiB), padding lines in its
  --big-bytes N     head; past 32 MiB all of its content lies beyond the first 32 MiB.
  --busy-path S     a path containing S, or this share of paths, answers 503 to its first N
  --busy-rate P     requests (counted per path, default 2), then serves its page; with
  --busy-count N    --retry-after, each 503 carries "Retry-After: SECONDS".
  --retry-after N
  --twice-path S    a path containing S is answered twice in a row: a copy of the whole
                    response follows it on the connection, unasked.
  --extra-path S    ... is followed, past its Content-Length, by a complete response carrying
                    another posting's page.
  --cut-gzip-path S ... gets its body gzip-compressed and cut short half-way (Content-Length that
                    of the part sent), whatever the request accepts.
  --unasked-gzip-path S  ... gets its body gzip-compressed although the request did not ask for it.
  --maintenance-path S  ... gets HTTP 200 with a maintenance page instead of its own.
  --die-after N     after N requests the site dies: the next request's connection is dropped,
                    the listener is closed (later connections are refused) and the process
                    waits for SIGINT or SIGTERM.
  --shared-postings P  each counted link of a result page is, with the chance P (0..1), one of a
                    pool of 12 postings common to every search of the site (drawn from the seed),
                    so that a run over several searches meets the same posting several times; a
                    page never lists one twice. Default 0.
  --new-postings N  every result page that finds anything lists N more postings (fresh paths,
                    at most 1000) among or right after the ones it lists for a reader without
                    this option, and reports a total N higher: the earlier postings keep their
                    paths and pages and are all visited still, and only the N new ones come in.
                    Default 0.
  --unmarked-rate P  this share of detail pages (ordinary and service, per (seed, path)) come
                    after a redesign: the same content, every class name, heading and page data
                    key a reader looks for spelled differently (a service page's title no longer
                    an <h1>). A reader takes nothing from them; the truth says "fault":"unmarked"
                    and gives the empty row (the address, and 応募先 for a service page).
  --rename-field NAME  on every detail page the one marker of NAME is spelled differently, so
                    that its CSV column stays empty: company (会社名（店舗名）; on a service page
                    the name moves away from its place before the title), salary (給与), fax
                    (会社FAX番号). Repeatable; the truth's row has the column empty.
  --odd-chars-rate P  this share of postings (per (seed, path)) carry characters without a code
                    page 932 form: "・Café丂" (U+00E9, U+4E02) after the company name and "😀"
                    (U+1F600) before the job title (columns 会社名（店舗名） and 求人内容). The
                    truth's row has "?" for each, as the CSV does; "utf8" gives the row with them.
  --markup-rate P   this share of ordinary postings (per (seed, path)) carry markup in columns
                    会社名（店舗名） and 求人内容, escaped as the site escapes text (character
                    references in the HTML; \u003c, \u003e, \u0026 and an escaped quote in the
                    page data); the truth's row holds the literal text. Before the company name:
                        <script>alert(1)</script>
                    after the job title:
                        "><img src=x onerror=alert(1)>
  --serve-log FILE  append "MICROSECONDS PATH" per request: from the request's arrival at the
                    handler until its last body byte was handed to the socket (the site's own
                    serving time, for measuring a client's overhead beside it).
  --request-log FILE  append "MICROSECONDS PATH" per request at its arrival, counted from the
                    site's start (for the spacing of a client's requests).
  --connection-log FILE  append "MICROSECONDS NUMBER" per TCP connection accepted, counted from
                    the site's start (NUMBER: 1 for the first). A connection stays open between
                    requests for 10 s and any number of requests.
  --tls-cert FILE   serve https with this certificate and its private key (PEM files); a client
  --tls-key FILE    must trust the certificate explicitly.
  --status-path SUBSTR=CODE  a path containing SUBSTR answers HTTP CODE (400 to 599) with a short
                    error page: 403 for a site that refuses the client, 404 for a posting taken
                    off. Repeatable; the first match wins.
  --help, -h        print this text and exit.

Faults are decided per (seed, path), in the order status, redirect, endless, big, busy, stall, fail,
reset, truncate; a path always gets the same fault (a busy one only for its first requests).
A page without a fault is sent gzip-compressed to a request that accepts gzip. Unknown addresses
answer 404. SIGINT and SIGTERM stop the server cleanly.
)";

// The folder holding the running executable, found through the /proc/self/exe link that Linux
// provides.
std::filesystem::path ExecutableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the current working directory is used instead, so the default
    // --db then resolves against wherever the site was started.
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

// A count: decimal digits only, at most `most`; throws std::invalid_argument or std::out_of_range.
std::uint64_t Count(const char* text, std::uint64_t most = UINT64_MAX)
{
    // text must point to a NUL-terminated string. An empty one is rejected before any conversion.
    const std::string_view digits(text);
    // Only ASCII digits pass. "+5", "-1", " 7" and "0x10" all throw invalid_argument here, before
    // std::stoull could accept a sign or leading whitespace.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        throw std::invalid_argument("not a count");
    // With digits only, stoull throws out_of_range just for values past UINT64_MAX, such as a
    // count of 21 digits.
    const std::uint64_t n = std::stoull(std::string(digits));
    // most bounds the value so callers can narrow it. Count(v, INT_MAX) makes the static_cast<int>
    // in the table lossless.
    if (n > most)
        throw std::out_of_range("too large");
    return n;
}

// An option followed by a value; `set` throws std::invalid_argument or std::out_of_range on a bad one.
struct ValueOption {
    // Compared with the whole argument, so a name must match exactly.
    std::string_view name;
    // A plain function pointer, so the captureless lambdas of kValueOptions convert to it and the
    // table can be constexpr.
    void (*set)(CommandLine&, const char*);
};

// A share from 0 to 1; throws std::invalid_argument or std::out_of_range.
double Share(const char* text)
{
    // used receives how many characters stod consumed. Anything left over, as in "0.5x", rejects
    // the value.
    std::size_t used = 0;
    const double share = std::stod(text, &used);
    if (used != std::string_view(text).size())
        throw std::invalid_argument("not a number");
    // Written as a negated range test so that NaN is rejected too, because both comparisons are
    // false for it. "nan" parses but throws out_of_range here, as does "1.5".
    if (!(share >= 0 && share <= 1))
        throw std::out_of_range("not a share");
    return share;
}

// A name --rename-field takes; throws std::invalid_argument on any other.
std::string FieldName(const char* text)
{
    // The accepted names are those of kRenameableFields. The name is returned as given, and the
    // std::set it goes into drops repeats.
    if (!IsRenameableField(text))
        throw std::invalid_argument("not a field");
    return text;
}

// "SUBSTR=CODE" of --status-path, CODE from 400 to 599; throws std::invalid_argument or std::out_of_range.
std::pair<std::string, int> PathStatus(const char* text)
{
    const std::string_view value(text);
    // rfind splits at the last '=', so SUBSTR may itself contain '='. For example, "a=b=503" gives
    // {"a=b", 503}.
    const std::size_t eq = value.rfind('=');
    // A value with no '=' is rejected, and so is an empty SUBSTR such as "=404". An empty CODE
    // such as "x=" fails inside Count.
    if (eq == std::string_view::npos || eq == 0)
        throw std::invalid_argument("not SUBSTR=CODE");
    // Count admits only digits and caps CODE at 599, so the cast to int is lossless. For example,
    // "/job/7=404" yields {"/job/7", 404}.
    const auto code = static_cast<int>(Count(std::string(value.substr(eq + 1)).c_str(), 599));
    // The lower bound completes the 400 to 599 range, so "x=302" throws out_of_range.
    if (code < 400)
        throw std::out_of_range("not an error status");
    return {std::string(value.substr(0, eq)), code};
}

// Maps each value-taking option to a setter that parses the following argument into the
// CommandLine. No name appears twice. The declared size of 41 has to grow with each entry added,
// since more initializers than that do not compile.
constexpr std::array<ValueOption, 41> kValueOptions{{
    {"--port", [](CommandLine& o, const char* v) { o.port = std::stoi(v); }},
    {"--db", [](CommandLine& o, const char* v) { o.db = v; }},
    {"--seed", [](CommandLine& o, const char* v) { o.site.seed = std::stoull(v); }},
    {"--truth", [](CommandLine& o, const char* v) { o.truthPath = v; }},
    {"--serve-log", [](CommandLine& o, const char* v) { o.serveLogPath = v; }},
    {"--page-kb", [](CommandLine& o, const char* v) { o.site.pageKb = std::stoul(v); }},
    {"--per-page", [](CommandLine& o, const char* v) { o.site.perPage = static_cast<int>(Count(v, 1000)); }},
    {"--max-postings",
     [](CommandLine& o, const char* v) {
         // Any of the drawn-page parameters turns the population model off, as --drawn-pages does.
         o.site.maxPostings = std::stoi(v);
         // The value is stored first, so a value that throws leaves population as it was, and the
         // parse then fails anyway.
         o.site.population = false;
     }},
    {"--pages-total",
     [](CommandLine& o, const char* v) {
         // Switches to drawn pages like --max-postings. The total is kept as a long long.
         o.site.pagesTotal = std::stoll(v);
         o.site.population = false;
     }},
    {"--fail-rate", [](CommandLine& o, const char* v) { o.faults.failRate = std::stod(v); }},
    {"--reset-rate", [](CommandLine& o, const char* v) { o.faults.resetRate = std::stod(v); }},
    {"--truncate-rate", [](CommandLine& o, const char* v) { o.faults.truncateRate = std::stod(v); }},
    {"--stall-path", [](CommandLine& o, const char* v) { o.faults.stallPath = v; }},
    {"--stall-ms", [](CommandLine& o, const char* v) { o.stallMs = std::stoi(v); }},
    {"--request-log", [](CommandLine& o, const char* v) { o.requestLogPath = v; }},
    {"--connection-log", [](CommandLine& o, const char* v) { o.connectionLogPath = v; }},
    {"--tls-cert", [](CommandLine& o, const char* v) { o.tlsCertPath = v; }},
    {"--tls-key", [](CommandLine& o, const char* v) { o.tlsKeyPath = v; }},
    {"--redirect-path", [](CommandLine& o, const char* v) { o.faults.redirectPath = v; }},
    {"--redirect-host", [](CommandLine& o, const char* v) { o.redirectHost = v; }},
    {"--endless-path", [](CommandLine& o, const char* v) { o.faults.endlessPath = v; }},
    {"--big-path", [](CommandLine& o, const char* v) { o.faults.bigPath = v; }},
    {"--big-bytes", [](CommandLine& o, const char* v) { o.bigBytes = Count(v); }},
    {"--busy-path", [](CommandLine& o, const char* v) { o.faults.busyPath = v; }},
    {"--twice-path", [](CommandLine& o, const char* v) { o.faults.twicePath = v; }},
    {"--extra-path", [](CommandLine& o, const char* v) { o.faults.extraPath = v; }},
    {"--cut-gzip-path", [](CommandLine& o, const char* v) { o.faults.cutGzipPath = v; }},
    {"--unasked-gzip-path", [](CommandLine& o, const char* v) { o.faults.unaskedGzipPath = v; }},
    {"--maintenance-path", [](CommandLine& o, const char* v) { o.faults.maintenancePath = v; }},
    {"--busy-rate", [](CommandLine& o, const char* v) { o.faults.busyRate = std::stod(v); }},
    {"--busy-count", [](CommandLine& o, const char* v) { o.faults.busyCount = static_cast<int>(Count(v, INT_MAX)); }},
    {"--retry-after", [](CommandLine& o, const char* v) { o.retryAfterSeconds = static_cast<int>(Count(v, INT_MAX)); }},
    {"--die-after",
     [](CommandLine& o, const char* v) { o.faults.dieAfter = static_cast<long long>(Count(v, LLONG_MAX)); }},
    {"--shared-postings",
     [](CommandLine& o, const char* v) {
         // Goes through Share, so the chance must lie between 0 and 1 and may not carry trailing
         // characters.
         o.site.sharedPostings = Share(v);
         o.site.population = false;
     }},
    {"--new-postings",
     [](CommandLine& o, const char* v) {
         // Count caps the value at 1000, the limit the help text gives for fresh paths. The option
         // also switches to drawn pages.
         o.site.newPostings = static_cast<int>(Count(v, 1000));
         o.site.population = false;
     }},
    {"--repeated-postings", [](CommandLine& o, const char* v) { o.site.repeatedPostings = Share(v); }},
    {"--unmarked-rate", [](CommandLine& o, const char* v) { o.site.content.unmarkedRate = Share(v); }},
    {"--rename-field", [](CommandLine& o, const char* v) { o.site.content.renamedFields.insert(FieldName(v)); }},
    {"--odd-chars-rate", [](CommandLine& o, const char* v) { o.site.content.oddCharsRate = Share(v); }},
    {"--markup-rate", [](CommandLine& o, const char* v) { o.site.content.markupRate = Share(v); }},
    {"--status-path", [](CommandLine& o, const char* v) { o.faults.statusPaths.push_back(PathStatus(v)); }},
}};

// A linear search with exact comparison. "--port=8080" or an abbreviated name is not found, and
// ParseCommandLine then reports it as an unknown option.
const ValueOption* FindValueOption(std::string_view name)
{
    for (const auto& option : kValueOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

Result<CommandLine> ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine o;
    // The default database is filled in before the loop, so a --db argument later replaces it.
    o.db = ExecutableFolder() / "db" / "tvo_data.db";
    // argv[0], the program name, is skipped.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns at once with help set. Later arguments are not examined and the TLS pairing test
        // below is skipped, while options before it have already been applied or have already
        // failed.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        // The four value-less flags are tested before the table lookup, because the table holds
        // only options that take a value.
        if (arg == "--huge-page") {
            o.hugePage = true;
            continue;
        }
        if (arg == "--drawn-pages") {
            o.site.population = false;
            continue;
        }
        if (arg == "--bad-utf8") {
            o.site.badUtf8 = true;
            continue;
        }
        const ValueOption* option = FindValueOption(arg);
        if (!option)
            return Fail("unknown option " + arg);
        // A value-taking option given as the last argument fails here rather than reading past
        // argv.
        if (i + 1 >= argc)
            return Fail(arg + " needs a value");
        try {
            // ++i takes the next argument as the value whatever it looks like. "--db --port" sets
            // db to "--port" and parsing resumes after it.
            option->set(o, argv[++i]);
        } catch (const std::exception&) {
            return Fail("bad value for " + arg);
        }
    }
    // The TLS files must come together. Giving only --tls-cert leaves tlsKeyPath empty, so the two
    // emptiness tests differ and the message asks for --tls-key. Giving neither means plain http.
    if (o.tlsCertPath.empty() != o.tlsKeyPath.empty())
        return Fail(o.tlsCertPath.empty() ? "--tls-key needs --tls-cert" : "--tls-cert needs --tls-key");
    return o;
}

std::string_view UsageText()
{
    // A view of the constexpr literal, valid for the whole run of the program.
    return kUsage;
}

} // namespace tovaro::sample_site
