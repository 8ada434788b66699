#pragma once
// The command line of tovaro-cli: one table of options, read by the parser and the help text.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "crawl/run_outcome.h"

namespace tovaro {

// What --list prints instead of running: the place list or the category tree.
enum class CliList { None, Places, Categories };

struct CliOptions {
    std::string out;                 // output CSV (native path)
    int area = 0;                    // 0 = places are prefectures; 1..47 = cities of that prefecture
    std::vector<std::string> places; // list texts (UTF-8)
    bool allPlaces = false;
    std::vector<std::string> categories; // flat node numbers or node texts (UTF-8)
    std::array<bool, 7> types{};
    std::string word; // UTF-8
    int sort = 0;
    std::optional<std::string> baseUrl;
    std::optional<std::string> appDir;
    std::optional<int> paceMs;
    std::optional<int> retryDelayMs;
    bool compressed = false; // ask the site for compressed pages
    std::string caFile;      // trusted certificate authorities (PEM) in place of the system's; empty: the system's
    bool resume = false;     // go on with the interrupted run on --out
    bool restart = false;    // start over on --out although its journal says a run there is unfinished
    bool unique = false;     // each posting once
    bool complete = false;   // split searches larger than their result page
    std::vector<std::string> skipKnown; // CSV files whose postings are left out
    std::vector<std::string> reports;   // report files written at the end (.json or .html)
    std::string companies;              // the company list as a file of its own (.csv or .xlsx); empty: none
    std::string book;                   // the posting book the run records in; empty: none
    bool onlyNew = false;               // fetch and write only the postings the book does not hold
    std::string exportTo;               // --export: write from the book to this file instead of running
    std::string since;                  // --since: which postings --export writes; empty: all
    CliList list = CliList::None;       // --list: print a list and run nothing
    bool help = false;                  // --help: print the help and run nothing
    bool version = false;               // --version: print the version and run nothing
};

// One option: its spelling, the name of its value (empty for a switch), a line of help, and the
// function that stores it (or says why the value is wrong).
struct CliOptionSpec {
    std::string_view name;
    std::string_view valueName;
    std::string_view help;
    Status (*parse)(std::string_view name, const std::string& value, CliOptions& options);
};

// Every option, in the order the help lists them.
const std::vector<CliOptionSpec>& CliOptionTable();

// The options of `args` (without the program name). Fails with a text naming the bad argument.
// With --help or --version the rest of the line is not checked; --list needs only --area and
// --app-dir, so --out, --place and --category are not required with it.
Result<CliOptions> ParseCliOptions(const std::vector<std::string>& args);

// The synopsis with a pointer to --help, printed after a usage error; and the full help: the
// synopsis, what the program does, every option of the table, every exit status, examples.
std::string CliUsageText();
std::string CliHelpText();

} // namespace tovaro
