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
#include "extract/job_record.h"
#include "output/cell_table.h"
#include "output/csv_sink.h"
#include "output/row_format.h"

namespace tovaro {

// Whether the output `path` is a workbook: its name ends in ".xlsx" (any case).
bool IsWorkbookPath(const std::filesystem::path& path);

// Where a run's rows go as they are written: the output itself for a CSV, the staging file beside
// it for a workbook.
std::filesystem::path RowFilePath(const std::filesystem::path& output);

// The files a workbook run keeps beside `workbook`: its staging file (NAME.xlsx.rows) and the file
// the workbook is written to before it is renamed into place (NAME.xlsx.part). Each is a regular
// file or nothing; a run opens neither through a link.
std::array<std::filesystem::path, 2> WorkbookSideFiles(const std::filesystem::path& workbook);

// The row's values in UTF-8 as the CSV holds them (see FormatJobRow), but with each character that
// the CSV turned into "?" kept. `marked` is the same page read again with marks for those characters
// (PageTokens::MarkUnconvertible), `misses` the page's list of them and `utf8Page` the page; a value
// whose marked reading does not match `job`'s falls back to `job`'s text, so the texts never differ
// from the CSV's but for the characters kept.
RowValues KeptRowValues(const JobRecord& job, const JobRecord& marked, const std::vector<UnconvertibleChar>& misses,
                        std::string_view utf8Page);
// The same for a page without such characters.
RowValues KeptRowValues(const JobRecord& job);
// The kept values of a row as the run hands it over (reading the page again, marked, when it has
// characters without a Shift-JIS form).
RowValues KeptRowValues(const PostingRow& row);

// Writes the workbook `workbook` from the staging file `staging`: the sheet 求人一覧 with the 29 column
// headers, the header row frozen with a filter over the rows, column widths fitted to the texts,
// every value stored as text, page addresses as HYPERLINK formulas (every row a working link, in
// flat memory); then, given `extra`, its sheet built from those rows, laid out the same way, its
// links as formulas and its counts as numbers. A torn last row of the staging file is left out.
// Written to NAME.xlsx.part and renamed over the workbook once whole and on the disk. Fails with the
// reason, leaving an earlier workbook of that name as it was and no part file.
Status WriteWorkbook(const std::filesystem::path& staging, const std::filesystem::path& workbook,
                     const TableSheet& extra = {});

// A workbook as WriteWorkbook writes it, of rows from elsewhere: the 29 columns, then the columns
// `extraHeader` (each row as many values as the columns), and the sheet `extra` when it has a build.
Status WriteRowsWorkbook(const std::filesystem::path& workbook, const std::vector<std::string>& extraHeader,
                         const RowWalk& rows, const TableSheet& extra);

// Calls onRow for every whole row a run wrote to `file` (values in UTF-8): a CSV of ours, or for a
// workbook its staging file. Fails when it cannot be read or is not a run's file.
Status ForEachRunRow(const std::filesystem::path& file, const std::function<void(const RowValues&)>& onRow);

// Writes `table` as a file of its own: FILE.xlsx a workbook of the one sheet `sheetName` (as
// WriteWorkbook lays it out), else a Shift-JIS CSV with a header line, each line as FormatValuesLine writes it
// (a character without a Shift-JIS form as "?"). Fails with the reason, naming the file.
Status WriteTableFile(const std::filesystem::path& file, const std::string& sheetName, const CellTable& table);

// The workbook's sink: rows to the staging file (never through a link) in UTF-8, every character
// kept; the workbook written from it as the run finishes, however it ended, and the staging file
// removed with the journal once the run is over. A resumed run goes on from the staging file.
class WorkbookSink : public CsvSink {
public:
    WorkbookSink(const std::filesystem::path& workbook, int mostRows, TableSheet extra);

    // A staging file's tail is always the run's own.
    long long ForeignBytesCut() const override { return 0; }
    Status Finish(const FinishJournal& journal) override;
    void Discard() override;
    int MostRows() const override { return mostRows_; }
    Status RowLimitReached() const override;
    bool KeepsEveryCharacter() const override { return true; }

private:
    std::string Line(const PostingRow& row, std::bitset<kJobColumnCount>& filled) const override;
    Status OpenFailed(Status failed) const override;

    int mostRows_;
    TableSheet extra_;
};

} // namespace tovaro
