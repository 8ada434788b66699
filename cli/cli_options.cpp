#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>

namespace tovaro {

const char* const kCliUsage =
    "usage: tovaro-cli --out FILE.csv [--area N] (--place NAME ... | --all-places) --category N|NAME ... "
    "[--type 1..7 ...] [--word TEXT] [--sort 0..5] [--base-url URL] [--app-dir DIR] [--pace-ms N] "
    "[--retry-delay-ms N] [--resume] [--unique] [--skip-known FILE.csv ...]";

namespace {

// A decimal integer in lo..hi, the whole text; nothing otherwise.
std::optional<int> ToInt(const std::string& text, int lo, int hi)
{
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
    const auto n = ToInt(value, lo, hi);
    if (!n)
        return Fail(std::string(name) + " '" + value + "' is not " + std::to_string(lo) + " to " + std::to_string(hi));
    store(*n);
    return {};
}

const std::vector<CliOptionSpec> kOptions = {
    {"--out", "FILE.csv", "the CSV file to write (replaced when it exists)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.out = v;
         return {};
     }},
    {"--area", "N", "0: the places are prefectures (default); 1..47: cities of that prefecture",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         return ParseInt(n, v, 0, 47, [&](int x) { o.area = x; });
     }},
    {"--place", "NAME", "a place as the place list shows it (repeatable)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.places.push_back(v);
         return {};
     }},
    {"--all-places", "", "every place of the list",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.allPlaces = true;
         return {};
     }},
    {"--category", "N|NAME", "a category-tree node by flat number or text, checked as a click does (repeatable)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.categories.push_back(v);
         return {};
     }},
    {"--type", "1..7", "an employment type (repeatable)",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         return ParseInt(n, v, 1, 7, [&](int x) { o.types[static_cast<std::size_t>(x - 1)] = true; });
     }},
    {"--word", "TEXT", "the free word",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.word = v;
         return {};
     }},
    {"--sort", "0..5", "the sort order (0: recommended, the default)",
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
    {"--pace-ms", "N", "the pause after each download, 0..60000 ms; honoured for a loopback address only",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         return ParseInt(n, v, 0, 60000, [&](int x) { o.paceMs = x; });
     }},
    {"--retry-delay-ms", "N",
     "the first wait before a failed page is tried again, 0..60000 ms (then 3 times it); "
     "honoured for a loopback address only",
     [](std::string_view n, const std::string& v, CliOptions& o) {
         return ParseInt(n, v, 0, 60000, [&](int x) { o.retryDelayMs = x; });
     }},
    {"--resume", "", "go on with the run on --out that ended early (same conditions); without it a run starts over",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.resume = true;
         return {};
     }},
    {"--unique", "", "each posting once: a posting already written in this run is not fetched again",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.unique = true;
         return {};
     }},
    {"--skip-known", "FILE.csv", "leave out the postings already in this earlier CSV file (repeatable)",
     [](std::string_view, const std::string& v, CliOptions& o) -> Status {
         o.skipKnown.push_back(v);
         return {};
     }},
    {"--help", "", "this help",
     [](std::string_view, const std::string&, CliOptions& o) -> Status {
         o.help = true;
         return {};
     }},
};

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
    if (o.out.empty())
        return Fail("--out is missing");
    if (o.places.empty() && !o.allPlaces)
        return Fail("--place or --all-places is missing");
    if (!o.places.empty() && o.allPlaces)
        return Fail("--place and --all-places exclude each other");
    if (o.categories.empty())
        return Fail("--category is missing");
    return {};
}

} // namespace

const std::vector<CliOptionSpec>& CliOptionTable()
{
    return kOptions;
}

Result<CliOptions> ParseCliOptions(const std::vector<std::string>& args)
{
    CliOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const CliOptionSpec* entry = FindOption(args[i]);
        if (entry == nullptr)
            return Fail("unknown argument '" + args[i] + "'");
        std::string value;
        if (!entry->valueName.empty()) {
            if (i + 1 >= args.size())
                return Fail("missing value after '" + args[i] + "'");
            value = args[++i];
        }
        if (Status stored = entry->parse(entry->name, value, o); !stored)
            return Fail(stored.Error());
        if (o.help)
            return o;
    }
    if (Status complete = CheckComplete(o); !complete)
        return Fail(complete.Error());
    return o;
}

std::string CliHelpText()
{
    std::string text = std::string(kCliUsage) + "\n\nCollects the job postings of the chosen places and categories "
                                                "into a Shift-JIS CSV file.\n\noptions:\n";
    for (const CliOptionSpec& entry : kOptions) {
        std::string left = "  " + std::string(entry.name);
        if (!entry.valueName.empty())
            left += " " + std::string(entry.valueName);
        left.resize(std::max<std::size_t>(left.size() + 2, 26), ' ');
        text += left + std::string(entry.help) + "\n";
    }
    text += "\nexit status: 0 rows written, 1 nothing found, 2 stopped (Ctrl-C, SIGTERM, SIGHUP), 3 output file "
            "unusable,\n4 finished with failed pages, 9 site not reachable (or stopped answering), 64 bad arguments,\n"
            "66 reference database unusable\n";
    return text;
}

} // namespace tovaro
