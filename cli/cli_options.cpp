#include "cli/cli_options.h"

#include <charconv>

namespace tovaro {

const char* const kCliUsage =
    "usage: tovaro-cli --out FILE.csv [--area N] (--place NAME ... | --all-places) --category N|NAME ... "
    "[--type 1..7 ...] [--word TEXT] [--sort 0..5] [--base-url URL] [--app-dir DIR] [--pace-ms N]";

namespace {

std::optional<int> ToInt(const std::string& text, int lo, int hi)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

} // namespace

CliParse ParseCliOptions(const std::vector<std::string>& args)
{
    CliParse result;
    CliOptions o;
    const auto fail = [&](const std::string& why) {
        result.error = why;
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            result.help = true;
            return result;
        }
        if (a == "--all-places") {
            o.allPlaces = true;
            continue;
        }
        const bool takesValue = a == "--out" || a == "--area" || a == "--place" || a == "--category" ||
                                a == "--type" || a == "--word" || a == "--sort" || a == "--base-url" ||
                                a == "--app-dir" || a == "--pace-ms";
        if (!takesValue)
            return fail("unknown argument '" + a + "'");
        if (i + 1 >= args.size())
            return fail("missing value after '" + a + "'");
        const std::string& v = args[++i];
        if (a == "--out") {
            o.out = v;
        } else if (a == "--area") {
            const auto n = ToInt(v, 0, 47);
            if (!n)
                return fail("--area '" + v + "' is not 0 to 47");
            o.area = *n;
        } else if (a == "--place") {
            o.places.push_back(v);
        } else if (a == "--category") {
            o.categories.push_back(v);
        } else if (a == "--type") {
            const auto n = ToInt(v, 1, 7);
            if (!n)
                return fail("--type '" + v + "' is not 1 to 7");
            o.types[static_cast<std::size_t>(*n - 1)] = true;
        } else if (a == "--word") {
            o.word = v;
        } else if (a == "--sort") {
            const auto n = ToInt(v, 0, 5);
            if (!n)
                return fail("--sort '" + v + "' is not 0 to 5");
            o.sort = *n;
        } else if (a == "--base-url") {
            o.baseUrl = v;
        } else if (a == "--app-dir") {
            o.appDir = v;
        } else if (a == "--pace-ms") {
            const auto n = ToInt(v, 0, 60000);
            if (!n)
                return fail("--pace-ms '" + v + "' is not 0 to 60000");
            o.paceMs = *n;
        }
    }
    if (o.out.empty())
        return fail("--out is missing");
    if (o.places.empty() && !o.allPlaces)
        return fail("--place or --all-places is missing");
    if (!o.places.empty() && o.allPlaces)
        return fail("--place and --all-places exclude each other");
    if (o.categories.empty())
        return fail("--category is missing");
    result.options = std::move(o);
    return result;
}

} // namespace tovaro
