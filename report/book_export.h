#pragma once
// Writing from the posting book without touching the site, for the command line's --export and the
// window's export: the selected postings as a CSV of the run's 29 columns (Shift-JIS, so that it
// feeds the known-postings readers) or as a workbook with 初回確認日, 最終確認日 and 掲載終了 after
// them and the 会社一覧 sheet; the company list of the same postings as a file of its own.

#include <cstdint>
#include <filesystem>

#include "common/result.h"
#include "leads/posting_book.h"

namespace tovaro {

struct BookExport {
    std::filesystem::path output;    // a CSV file, or a workbook (*.xlsx)
    std::filesystem::path companies; // the company list as a file of its own (CSV or workbook); empty: none
    BookSelection selection;
};

// How an export went: the postings written, or why not. A book that cannot be read fails
// `bookRead`; files that cannot be written fail `written` (naming the file).
struct ExportOutcome {
    std::int64_t postings = 0;
    Status bookRead;
    Status written;
    bool Ok() const { return bookRead.Ok() && written.Ok(); }
};

ExportOutcome ExportFromBook(PostingBook& book, const BookExport& request);

} // namespace tovaro
