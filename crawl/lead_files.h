#pragma once
// The files a run writes or records in besides its output: the company list as a file of its own
// (--companies) and the posting book (--book). Their checks before anything is touched, and the
// company file written as the run ends.

#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.h"
#include "output/cell_table.h"

namespace tovaro {

// The files of a run that neither the company file nor the book may be: the output and the files
// beside it (journal, staging and part file), the known-postings files, the reports.
struct RunFiles {
    std::filesystem::path output; // empty: none (an export)
    std::vector<std::filesystem::path> skipKnown;
    std::vector<std::filesystem::path> reports;
    std::filesystem::path appDir;
};

// Why `companies` (empty: none) or `book` (empty: none) cannot be used with `files`: one of them is
// another of the run's files or one of the program's own, the company file is a folder or its
// folder is missing or not writable, or they are one file. Changes nothing.
std::optional<Failure> CheckLeadFiles(const RunFiles& files, const std::filesystem::path& companies,
                                      const std::filesystem::path& book);

// The name of the company list's sheet, in a run's workbook and in a company file of its own.
inline constexpr char kCompanySheetName[] = "会社一覧";

// The company list of a walk over rows (values in UTF-8, the 29 columns first).
Result<CellTable> CompanyTableOfWalk(const RowWalk& rows);

// The sheet 会社一覧 that a run's workbook adds after its rows: the company list of those rows.
TableSheet CompanySheet();

// Writes the company list of the rows a run wrote to `output` (a CSV of ours, or a workbook's
// staging file) to `companies` (a CSV or a workbook). Fails with the reason, naming the file.
Status WriteCompanyFile(const std::filesystem::path& output, const std::filesystem::path& companies);

} // namespace tovaro
