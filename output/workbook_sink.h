#pragma once
// The Excel workbook output (a run's output file named *.xlsx). A workbook is a zip written whole,
// so a run cannot append to it row by row: the run writes its rows to a staging file beside the
// workbook (NAME.xlsx.rows), in the CSV's layout but in UTF-8, one whole write per row, kept by the
// journal exactly as a CSV is; the workbook is written from the staging file whole (to a temporary
// file, then renamed) when the run ends for any reason. The staging file goes with the journal once
// the run is complete; until then it is what --resume goes on from.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sjis_text.h"
#include "extract/job_record.h"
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

// Writes the workbook `workbook` from the staging file `staging`: one sheet, the 29 column headers,
// the header row frozen with a filter over the rows, column widths fitted to the texts, every value
// stored as text, page addresses as HYPERLINK formulas (every row a working link, in flat memory). A
// torn last row of the staging file is left out.
// Written to NAME.xlsx.part and renamed over the workbook once whole and on the disk. Fails with the
// reason, leaving an earlier workbook of that name as it was and no part file.
Status WriteWorkbook(const std::filesystem::path& staging, const std::filesystem::path& workbook);

// The workbook's sink: rows to the staging file (never through a link) in UTF-8, every character
// kept; the workbook written from it as the run finishes, however it ended, and the staging file
// removed with the journal once the run is over. A resumed run goes on from the staging file.
class WorkbookSink : public CsvSink {
public:
    WorkbookSink(const std::filesystem::path& workbook, int mostRows);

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
};

} // namespace tovaro
