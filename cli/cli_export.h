#pragma once
// The posting book on the command line: opening --book with the exit status of a refusal, and
// --export, which writes from the book without touching the site.

#include <filesystem>
#include <string>

#include "cli/cli_options.h"
#include "leads/posting_book.h"
#include "report/ending_texts.h"

namespace tovaro {

// Opens the book at `path` (UTF-8). When refused, `status` is kExitDatabase for a file that is not
// a usable book (not a book, a newer version, damaged) and kExitOutputFile for one in use or that
// cannot be opened there; the opening's failure says why.
BookOpening OpenCliBook(const std::string& path, int& status);

// The book's counts of the run as the summary says them: "new N, listed again M, ended K".
std::string BookCountsText(const RunCounts& counts);

// What --since WHEN selects: a date ("2026-12-14", from its start, local time), a date and time
// ("2026-12-14 09:00", local) or "last" (the postings the book's last run saw first). Fails naming
// the value.
Result<BookSelection> ParseSince(const std::string& when);

// --export: writes the book's postings (all, or those --since selects) to options.exportTo without
// touching the site: a CSV of the run's 29 columns (Shift-JIS, so it feeds --skip-known), or a
// workbook with 初回確認日, 最終確認日 and 掲載終了 after them and the 会社一覧 sheet; --companies the
// company list of the same postings. Returns the exit status, with its lines on stderr.
int ExportCli(const CliOptions& options, const std::filesystem::path& exeDir);

} // namespace tovaro
