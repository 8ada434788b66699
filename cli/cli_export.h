#pragma once
// The posting book on the command line: opening --book with the exit status of a refusal, and
// --export, which writes from the book without touching the site.

#include <string>

#include "cli/cli_options.h"
#include "leads/posting_book.h"

namespace tovaro {

// Opens the book at `path` (UTF-8). When refused, `status` is kExitDatabase for a file that is not
// a usable book (not a book, a newer version, damaged) and kExitOutputFile for one in use or that
// cannot be opened there; the opening's failure says why.
BookOpening OpenCliBook(const std::string& path, int& status);

// The book's counts of the run as the summary says them: "new N, listed again M, ended K".
std::string BookCountsText(const RunCounts& counts);

} // namespace tovaro
