#include "cli/cli_export.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "cli/cli_text.h"
#include "common/platform.h"
#include "crawl/lead_files.h"
#include "crawl/run_outcome.h"
#include "leads/company_list.h"
#include "output/file_lock.h"
#include "output/row_format.h"
#include "output/workbook_sink.h"

namespace tovaro {

BookOpening OpenCliBook(const std::string& path, int& status)
{
    BookOpening opening = PostingBook::Open(PathFromUtf8(path));
    if (!opening) {
        const bool unusable = opening.refusal == BookRefusal::NotABook || opening.refusal == BookRefusal::Newer ||
                              opening.refusal == BookRefusal::Damaged;
        status = unusable ? kExitDatabase : kExitOutputFile;
    }
    return opening;
}

std::string BookCountsText(const RunCounts& counts)
{
    return Say("new %1, listed again %2, ended %3",
               {std::to_string(counts.newPostings), std::to_string(counts.listedAgain), std::to_string(counts.ended)});
}

namespace {

// "2026-12-14 09:00" of a time in the book, local time.
std::string BookTimeText(BookTime t)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    const std::tm local = *std::localtime(&seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

Status ExportCsv(PostingBook& book, const BookSelection& selection, const std::filesystem::path& file,
                 std::int64_t& count)
{
    CsvFile out;
    if (Status opened = out.Open(file); !opened)
        return Fail(PathToUtf8(file) + ": " + opened.Error());
    Status written = out.Write(CsvHeaderLine());
    const Result<std::int64_t> walked = book.ForEach(selection, [&](const BookPosting& posting) {
        if (written)
            written = out.Write(SjisValuesLine(posting.values.fields));
        return written.Ok();
    });
    if (Status closed = out.Close(); written)
        written = closed;
    if (!walked)
        return walked.Failed();
    count = *walked;
    return written ? written : Fail(PathToUtf8(file) + ": " + written.Error());
}

// The company list of the selected postings.
Result<CellTable> CompaniesOf(PostingBook& book, const BookSelection& selection)
{
    std::vector<CompanyPosting> postings;
    const Result<std::int64_t> walked = book.ForEach(selection, [&](const BookPosting& posting) {
        postings.push_back(CompanyPostingOf(posting.values));
        return true;
    });
    if (!walked)
        return walked.Failed();
    return CompanyTable(BuildCompanyList(postings));
}

Status ExportWorkbook(PostingBook& book, const BookSelection& selection, const std::filesystem::path& file,
                      const CellTable& companies, std::int64_t& count)
{
    const RowWalk rows = [&](const std::function<void(std::span<const std::string>)>& onRow) -> Status {
        std::vector<std::string> values(kJobColumnCount + 3);
        const Result<std::int64_t> walked = book.ForEach(selection, [&](const BookPosting& posting) {
            std::copy(posting.values.fields.begin(), posting.values.fields.end(), values.begin());
            values[kJobColumnCount] = BookTimeText(posting.firstSeen);
            values[kJobColumnCount + 1] = BookTimeText(posting.lastListed);
            values[kJobColumnCount + 2] = posting.ended ? BookTimeText(*posting.ended) : std::string();
            onRow(values);
            return true;
        });
        if (!walked)
            return walked.Failed();
        count = *walked;
        return {};
    };
    const TableSheet sheet{kCompanySheetName, [&](const RowWalk&) { return Result<CellTable>(companies); }};
    return WriteRowsWorkbook(file, {"初回確認日", "最終確認日", "掲載終了"}, rows, sheet);
}

} // namespace

Result<BookSelection> ParseSince(const std::string& when)
{
    BookSelection selection;
    if (when.empty())
        return selection;
    if (when == "last") {
        selection.kind = BookSelection::Kind::FirstSeenByLast;
        return selection;
    }
    std::tm local{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char tail = 0;
    const int read = std::sscanf(when.c_str(), "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute, &tail);
    const bool dateOnly = read == 3 && when.size() == 10;
    if (!(dateOnly || read == 5) || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        hour < 0 || minute < 0)
        return Fail(
            Say("--since '%1' is not a date (2026-12-14), a date and time (\"2026-12-14 09:00\") or last", {when}));
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    selection.kind = BookSelection::Kind::FirstSeenFrom;
    selection.from = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::from_time_t(t));
    return selection;
}

int ExportCli(const CliOptions& o, const std::filesystem::path& exeDir)
{
    const Result<BookSelection> selection = ParseSince(o.since);
    if (!selection) {
        std::cerr << "tovaro-cli: " << selection.Error() << "\n";
        return kExitUsage;
    }
    const std::filesystem::path appDir = o.appDir ? PathFromUtf8(*o.appDir) : exeDir;
    const std::filesystem::path out = PathFromUtf8(o.exportTo);
    const std::filesystem::path companies = o.companies.empty() ? std::filesystem::path() : PathFromUtf8(o.companies);
    RunFiles files;
    files.output = out;
    files.appDir = appDir;
    if (auto why = CheckLeadFiles(files, companies, PathFromUtf8(o.book))) {
        std::cerr << "tovaro-cli: " << Say(*why) << "\n";
        return kExitUsage;
    }
    int status = kExitUsage;
    BookOpening opening = OpenCliBook(o.book, status);
    if (!opening) {
        std::cerr << "tovaro-cli: " << Say(opening.failure) << "\n";
        return status;
    }
    PostingBook& book = *opening.book;
    Result<CellTable> table = Fail("");
    if (IsWorkbookPath(out) || !companies.empty()) {
        table = CompaniesOf(book, *selection);
        if (!table) {
            std::cerr << "tovaro-cli: " << Say(table.Failed()) << "\n";
            return kExitDatabase;
        }
    }
    std::int64_t count = 0;
    Status written = IsWorkbookPath(out) ? ExportWorkbook(book, *selection, out, *table, count)
                                         : ExportCsv(book, *selection, out, count);
    if (written && !companies.empty())
        written = WriteTableFile(companies, kCompanySheetName, *table);
    if (!written) {
        std::cerr << "tovaro-cli: " << Say("cannot write %1: %2", {o.exportTo, Say(written.Failed())}) << "\n";
        return kExitOutputFile;
    }
    std::cerr << "tovaro-cli: " << Say("%1 posting(s) written from the book", {std::to_string(count)}) << "\n";
    return count > 0 ? kExitRows : kExitNothingFound;
}

} // namespace tovaro
