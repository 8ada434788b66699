/*
 * Carries out the command line's export. The --since text becomes a selection of postings, the
 * output, company-list and book paths are checked, the book is opened, and ExportFromBook writes
 * the rows. Each failure prints its own message on standard error and returns its own exit status.
 * The --since value is parsed before any file is checked or opened.
 */
#include "cli/cli_export.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "cli/cli_text.h"
#include "common/platform.h"
#include "crawl/lead_files.h"
#include "crawl/run_outcome.h"
#include "report/book_export.h"
#include "report/ending_texts.h"

namespace tovaro {

BookOpening OpenCliBook(const std::string& path, int& status)
{
    BookOpening opening = PostingBook::Open(PathFromUtf8(path));
    // Only a failed opening sets the status: a file that is not a book, is newer or is damaged
    // gives kExitDatabase, and every other refusal gives kExitOutputFile.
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

Result<BookSelection> ParseSince(const std::string& when)
{
    BookSelection selection;
    // An empty value keeps the default selection; "last" selects the postings first seen by the
    // last run.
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
    // A bare date must be exactly ten characters: "2026-12-14 " still reads three fields but has
    // eleven, so it is refused, and any character after the minutes makes read six.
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
    // With -1, mktime decides daylight saving itself; it also carries an out-of-range day forward,
    // so 2026-02-31 selects from 3 March.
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
    // OpenCliBook overwrites this on every failed opening, so the initial value is never returned
    // from there.
    int status = kExitUsage;
    BookOpening opening = OpenCliBook(o.book, status);
    if (!opening) {
        std::cerr << "tovaro-cli: " << Say(opening.failure) << "\n";
        return status;
    }
    const ExportOutcome outcome = ExportFromBook(*opening.book, {out, companies, *selection});
    if (!outcome.bookRead) {
        std::cerr << "tovaro-cli: " << Say(outcome.bookRead.Failed()) << "\n";
        return kExitDatabase;
    }
    if (!outcome.written) {
        std::cerr << "tovaro-cli: " << Say("cannot write %1: %2", {o.exportTo, Say(outcome.written.Failed())}) << "\n";
        return kExitOutputFile;
    }
    const std::int64_t count = outcome.postings;
    std::cerr << "tovaro-cli: " << Say("%1 posting(s) written from the book", {std::to_string(count)}) << "\n";
    // Zero postings gives kExitNothingFound, telling an empty selection apart from one that wrote
    // rows.
    return count > 0 ? kExitRows : kExitNothingFound;
}

} // namespace tovaro
