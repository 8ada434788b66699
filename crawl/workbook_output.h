#pragma once
// The Excel workbook output (a run's output file named *.xlsx). A workbook is a zip written whole,
// so a run cannot append to it row by row: the run writes its rows to a staging file beside the
// workbook (NAME.xlsx.rows), in the CSV's layout but in UTF-8, one whole write per row, kept by the
// journal exactly as a CSV is; the workbook is written from the staging file whole (to a temporary
// file, then renamed) when the run ends for any reason. The staging file goes with the journal once
// the run is complete; until then it is what --resume goes on from.

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sjis_text.h"
#include "crawl/known_postings.h"
#include "extract/job_record.h"
#include "leads/company_list.h"

namespace tovaro {

using RowValues = std::array<std::string, kJobColumnCount>;

// The most rows below its header that a sheet holds (1,048,576 rows in all).
inline constexpr int kWorkbookMostRows = 1048575;

// Whether the output `path` is a workbook: its name ends in ".xlsx" (any case).
bool IsWorkbookPath(const std::filesystem::path& path);

// Where a run's rows go as they are written: the output itself for a CSV, the staging file beside
// it for a workbook.
std::filesystem::path RowFilePath(const std::filesystem::path& output);

// The files a workbook run keeps beside `workbook`: its staging file (NAME.xlsx.rows) and the file
// the workbook is written to before it is renamed into place (NAME.xlsx.part). Each is a regular
// file or nothing; a run opens neither through a link.
std::array<std::filesystem::path, 2> WorkbookSideFiles(const std::filesystem::path& workbook);

// The first line of a staging file: the CSV's header line in UTF-8.
std::string StagingHeaderLine();

// The row's values in UTF-8 as the CSV holds them (see FormatJobRow), but with each character that
// the CSV turned into "?" kept. `marked` is the same page read again with marks for those characters
// (PageTokens::MarkUnconvertible), `misses` the page's list of them and `utf8Page` the page; a value
// whose marked reading does not match `job`'s falls back to `job`'s text, so the texts never differ
// from the CSV's but for the characters kept.
RowValues KeptRowValues(const JobRecord& job, const JobRecord& marked, const std::vector<UnconvertibleChar>& misses,
                        std::string_view utf8Page);
// The same for a page without such characters.
RowValues KeptRowValues(const JobRecord& job);

// Writes the workbook `workbook` from the staging file `staging`: the sheet 求人一覧 with the 29 column
// headers, the header row frozen with a filter over the rows, column widths fitted to the texts,
// every value stored as text, page addresses as HYPERLINK formulas (every row a working link, in
// flat memory); then the sheet 会社一覧, the company list of those rows (CompanyTable), laid out the
// same way, its links as formulas and its counts as numbers. A torn last row of the staging file is
// left out.
// Written to NAME.xlsx.part and renamed over the workbook once whole and on the disk. Fails with the
// reason, leaving an earlier workbook of that name as it was and no part file.
Status WriteWorkbook(const std::filesystem::path& staging, const std::filesystem::path& workbook);

// Rows to write, walked by calling the function given for each row in turn (values in UTF-8); the
// walk may be made more than once and says whether it could be made.
using RowWalk = std::function<Status(const std::function<void(std::span<const std::string>)>&)>;

// A workbook as WriteWorkbook writes it, of rows from elsewhere: the 29 columns, then the columns
// `extraHeader` (each row as many values as the columns), and the 会社一覧 sheet when `companies`
// is given.
Status WriteRowsWorkbook(const std::filesystem::path& workbook, const std::vector<std::string>& extraHeader,
                         const RowWalk& rows, const CellTable* companies);

// Calls onRow for every whole row a run wrote to `file` (values in UTF-8): a CSV of ours, or for a
// workbook its staging file. Fails when it cannot be read or is not a run's file.
Status ForEachRunRow(const std::filesystem::path& file, const std::function<void(const RowValues&)>& onRow);

// The company list of the rows a run wrote to `file` (see ForEachRunRow).
Result<CellTable> CompanyTableOfRows(const std::filesystem::path& file);

// Writes `table` as a file of its own: FILE.xlsx a workbook of the one sheet 会社一覧 (as WriteWorkbook
// lays it out), else a Shift-JIS CSV with a header line, each line as FormatValuesLine writes it
// (a character without a Shift-JIS form as "?"). Fails with the reason, naming the file.
Status WriteTableFile(const std::filesystem::path& file, const CellTable& table);

} // namespace tovaro
