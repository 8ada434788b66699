#include "tools/sample-site/command_line.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace tovaro::sample_site {

namespace {

std::filesystem::path ExecutableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

// An option followed by a value; `set` throws std::invalid_argument or std::out_of_range on a bad one.
struct ValueOption {
    std::string_view name;
    void (*set)(CommandLine&, const char*);
};

constexpr std::array<ValueOption, 13> kValueOptions{{
    {"--port", [](CommandLine& o, const char* v) { o.port = std::stoi(v); }},
    {"--db", [](CommandLine& o, const char* v) { o.db = v; }},
    {"--seed", [](CommandLine& o, const char* v) { o.site.seed = std::stoull(v); }},
    {"--truth", [](CommandLine& o, const char* v) { o.truthPath = v; }},
    {"--serve-log", [](CommandLine& o, const char* v) { o.serveLogPath = v; }},
    {"--page-kb", [](CommandLine& o, const char* v) { o.site.pageKb = std::stoul(v); }},
    {"--max-postings", [](CommandLine& o, const char* v) { o.site.maxPostings = std::stoi(v); }},
    {"--pages-total", [](CommandLine& o, const char* v) { o.site.pagesTotal = std::stoll(v); }},
    {"--fail-rate", [](CommandLine& o, const char* v) { o.faults.failRate = std::stod(v); }},
    {"--reset-rate", [](CommandLine& o, const char* v) { o.faults.resetRate = std::stod(v); }},
    {"--truncate-rate", [](CommandLine& o, const char* v) { o.faults.truncateRate = std::stod(v); }},
    {"--stall-path", [](CommandLine& o, const char* v) { o.faults.stallPath = v; }},
    {"--stall-ms", [](CommandLine& o, const char* v) { o.stallMs = std::stoi(v); }},
}};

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
    o.db = ExecutableFolder() / "db" / "tvo_data.db";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--huge-page") {
            o.hugePage = true;
            continue;
        }
        if (arg == "--bad-utf8") {
            o.site.badUtf8 = true;
            continue;
        }
        const ValueOption* option = FindValueOption(arg);
        if (!option)
            return Fail("unknown option " + arg);
        if (i + 1 >= argc)
            return Fail(arg + " needs a value");
        try {
            option->set(o, argv[++i]);
        } catch (const std::exception&) {
            return Fail("bad value for " + arg);
        }
    }
    return o;
}

} // namespace tovaro::sample_site
