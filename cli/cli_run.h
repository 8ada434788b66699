#pragma once
// A whole run without a window: the same engine, conditions from the command line.

#include <atomic>
#include <filesystem>
#include <vector>

#include "cli/cli_options.h"
#include "crawl/category_tree.h"
#include "crawl/search_snapshot.h"
#include "refdata/reference_database.h"

namespace tovaro {

// The program folder: --app-dir, else the folder of tovaro-cli.
std::filesystem::path AppDirOf(const CliOptions& options, const std::filesystem::path& exeDir);

// The line that tells why the reference database cannot be used: its path and `reason`.
std::string DatabaseUnusable(const ReferenceDatabase& db, const std::string& reason);

// The place list the window shows for `area`: the prefectures for 0, the cities of prefecture
// `area` for 1..47. Fails with the database's reason when it cannot be read.
Result<std::vector<SjisText>> ReadPlaceList(ReferenceDatabase& db, int area);

// The flat node number that one --category names: a number below the node count, or the one node
// whose trimmed text it is. Fails naming the argument (and the nodes, when several have its text).
Result<int> FindCategoryNode(const std::string& arg, const std::vector<CategoryNode>& tree);

// The search conditions of the command line, with the place list and the category tree of the
// reference database. Fails with a usage error when a place or category names nothing.
Result<SearchSnapshot> TakeSearchSnapshot(const CliOptions& options, ReferenceDatabase& db);

// The words the program was started with: its name as given, then its arguments (UTF-8).
struct CommandLine {
    std::string program;
    std::vector<std::string> args;
};

// Runs the search; `interrupted` (Ctrl-C) asks the run to stop as the Cancel button does. When the
// run can go on later (its journal kept), the summary ends with `command` and --resume.
int RunCli(const CliOptions& options, const CommandLine& command, const std::filesystem::path& exeDir,
           const std::atomic<bool>& interrupted);

} // namespace tovaro
