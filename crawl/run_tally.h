#pragma once
// What a run counts as it goes, for its report: per search, per CSV column, per kind of detail page,
// and the characters that had no Shift-JIS form. The worker keeps it in its state and hands it to
// the host with the result; nothing is read back from the CSV.

#include <array>
#include <bitset>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/job_record.h"
#include "extract/page_tokens.h"

namespace tovaro {

struct SearchTally {
    SjisText condition;    // the search's caption, as on the status line
    std::string address;   // its result page
    int total = 0;         // postings the site reported
    int links = 0;         // detail links on the result page
    int visited = 0;       // postings whose page this run fetched
    int rows = 0;          // rows written
    int failed = 0;        // pages (the result page or detail pages) that could not be fetched
    int skipped = 0;       // postings left out by an option
    int reached = 0;       // distinct postings the search reached: visited or left out
    int splits = 0;        // complete mode: narrower searches run in its place
    bool complete = false; // made in complete mode
    int number = 0;        // the search (0-based, place by place, category by category)
};

// The postings of the site's total that a search did not reach; 0 when it reached them all.
inline int Shortfall(const SearchTally& s)
{
    return s.total > s.reached ? s.total - s.reached : 0;
}

// A search whose total was larger than what its one result page listed.
inline bool ListedOnlyItsFirstPage(const SearchTally& s)
{
    return s.total > s.links;
}

// The detail pages of one kind that downloaded fine, and what their reader took from them.
struct PageKindTally {
    int pages = 0;
    int notUnderstood = 0;                     // pages from which the reader took nothing at all
    std::array<int, kJobColumnCount> filled{}; // pages on which the reader filled the column
};

// A character that became "?" in a row.
struct UnconvertibleExample {
    std::string address; // the posting's page
    Col column = Col::JobNo;
    std::string text;      // the value around the character as the CSV holds it, with the character (UTF-8)
    std::string character; // the character itself (UTF-8)
    char32_t code = 0;
};

inline constexpr std::size_t kUnconvertibleExamples = 20;

struct RunTally {
    std::vector<SearchTally> searches;
    std::array<int, kJobColumnCount> columnsFilled{}; // rows with a value in the column
    PageKindTally ordinaryPages;
    PageKindTally servicePages;
    int unconvertible = 0;                                   // characters that became "?" in a row
    std::vector<UnconvertibleExample> unconvertibleExamples; // the first kUnconvertibleExamples
};

// A detail page that downloaded fine, as its reader left `job` (before the run completes the row):
// which of `readerColumns` it filled, or that it took nothing.
void TallyReadPage(PageKindTally& kind, std::span<const Col> readerColumns, const JobRecord& job);

// A row written, with the columns that hold a value in the file.
void TallyRow(RunTally& tally, const std::bitset<kJobColumnCount>& filled);

// The characters of `page` (cut from `utf8Page`) that had no Shift-JIS form and ended up in the
// row `job` of the posting at `address`: each character counted once per column, the first ones
// kept as examples. A character that only stood in the page's markup reached no row and is not counted.
void TallyUnconvertible(RunTally& tally, const PageTokens& page, std::string_view utf8Page, const JobRecord& job,
                        std::string_view address);

} // namespace tovaro
