#pragma once
// tovaro-cli --list: what the window's place list and category tree hold, numbered as the command
// line takes them, so a user can pick places and categories without guessing.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "crawl/category_tree.h"
#include "report/ending_texts.h"

namespace tovaro {

// One line per entry of a place list (UTF-8): its position counted from 1, then its text. For the
// prefectures the position is the number --area takes.
std::string PlaceListText(const std::vector<SjisText>& list);

// One line per node of the category tree in flat order: its flat number (what --category takes),
// then its text, a sub-category indented under its category. UTF-8.
std::string CategoryListText(const std::vector<CategoryNode>& tree);

// Prints the list that `options.list` names to `out`: the places of `options.area` or the category
// tree. Returns the exit status: 0, or kExitDatabase (with its line on stderr) when the
// reference database cannot be read.
int ListCli(const CliOptions& options, const std::filesystem::path& exeDir, std::ostream& out);

} // namespace tovaro
