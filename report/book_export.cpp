/*
 * Writes the selected postings of a posting book to a CSV file or a workbook, and can also write
 * the company list of the same postings to a file of its own. ExportFromBook picks the format from
 * the output path. When a workbook or a company file needs the company table, it builds that
 * first, then runs one of the two writers. Each writer walks the book with ForEach and records in
 * the shared ExportOutcome either the posting count or the read failure. Write failures carry the
 * file's path, and book failures go to bookRead.
 */
#include "report/book_export.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/platform.h"
#include "crawl/lead_files.h"
#include "leads/company_list.h"
#include "output/file_lock.h"
#include "output/row_format.h"
#include "output/workbook_sink.h"

namespace tovaro {

namespace {

// "2026-12-14 09:00" of a time in the book, local time.
std::string BookTimeText(BookTime t)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    // localtime hands back shared storage, so the result is copied into `local` at once, before
    // any later call can overwrite it.
    const std::tm local = *std::localtime(&seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

Status ExportCsv(PostingBook& book, const BookSelection& selection, const std::filesystem::path& file,
                 ExportOutcome& outcome)
{
    CsvFile out;
    // When the file cannot be opened nothing else is tried, so outcome.postings stays 0 and
    // bookRead stays as it was.
    if (Status opened = out.Open(file); !opened)
        return Fail(PathToUtf8(file) + ": " + opened.Error());
    Status written = out.Write(CsvHeaderLine());
    // Returning written.Ok() stops the walk at the first failed write, so the later postings are
    // not tried.
    const Result<std::int64_t> walked = book.ForEach(selection, [&](const BookPosting& posting) {
        if (written)
            written = out.Write(SjisValuesLine(posting.values.fields));
        return written.Ok();
    });
    // Close runs in every case, but its status replaces `written` only when all writes succeeded,
    // so the first write error is the one reported.
    if (Status closed = out.Close(); written)
        written = closed;
    if (!walked)
        outcome.bookRead = walked.Failed();
    else
        outcome.postings = *walked;
    // A failure is returned with the file's path in front of the writer's reason.
    return written ? written : Fail(PathToUtf8(file) + ": " + written.Error());
}

// The company list of the selected postings, walking the book twice rather than holding them.
Result<CellTable> CompaniesOf(PostingBook& book, const BookSelection& selection)
{
    const Result<std::vector<CompanyEntry>> companies = BuildCompanyListOfWalk(
        [&](const std::function<void(const CompanyPosting&)>& onPosting) -> Status {
            const Result<std::int64_t> walked = book.ForEach(selection, [&](const BookPosting& posting) {
                // The callback always returns true, so every selected posting reaches the company
                // list.
                onPosting(CompanyPostingOf(posting.values));
                return true;
            });
            return walked ? Status() : Status(walked.Failed());
        });
    if (!companies)
        return companies.Failed();
    return CompanyTable(*companies);
}

Status ExportWorkbook(PostingBook& book, const BookSelection& selection, const std::filesystem::path& file,
                      const CellTable& companies, ExportOutcome& outcome)
{
    const RowWalk rows = [&](const std::function<void(std::span<const std::string>)>& onRow) -> Status {
        // One row buffer is reused for every posting: the job columns, then the three dates in the
        // order of the header names passed to WriteRowsWorkbook below.
        std::vector<std::string> values(kJobColumnCount + 3);
        const Result<std::int64_t> walked = book.ForEach(selection, [&](const BookPosting& posting) {
            std::copy(posting.values.fields.begin(), posting.values.fields.end(), values.begin());
            values[kJobColumnCount] = BookTimeText(posting.firstSeen);
            values[kJobColumnCount + 1] = BookTimeText(posting.lastListed);
            // A posting that has not ended gets an empty 掲載終了 cell.
            values[kJobColumnCount + 2] = posting.ended ? BookTimeText(*posting.ended) : std::string();
            onRow(values);
            return true;
        });
        if (!walked) {
            outcome.bookRead = walked.Failed();
            return walked.Failed();
        }
        outcome.postings = *walked;
        return {};
    };
    // The company sheet ignores the row walk it is handed and returns the table built before the
    // export.
    const TableSheet sheet{kCompanySheetName, [&](const RowWalk&) { return Result<CellTable>(companies); }};
    return WriteRowsWorkbook(file, {"初回確認日", "最終確認日", "掲載終了"}, rows, sheet);
}

} // namespace

ExportOutcome ExportFromBook(PostingBook& book, const BookExport& request)
{
    ExportOutcome outcome;
    const bool workbook = IsWorkbookPath(request.output);
    Result<CellTable> table = CellTable{};
    // The table is built only when something uses it: a workbook carries it as a sheet, and a
    // company file needs it whatever the main format is.
    if (workbook || !request.companies.empty()) {
        table = CompaniesOf(book, request.selection);
        if (!table) {
            // A book that cannot be read for the company list ends the export before any output
            // file is opened.
            outcome.bookRead = table.Failed();
            return outcome;
        }
    }
    outcome.written = workbook ? ExportWorkbook(book, request.selection, request.output, *table, outcome)
                               : ExportCsv(book, request.selection, request.output, outcome);
    // The company file is written only after the main export succeeded, and its result replaces
    // `written`.
    if (outcome.Ok() && !request.companies.empty())
        outcome.written = WriteTableFile(request.companies, kCompanySheetName, *table);
    return outcome;
}

} // namespace tovaro
