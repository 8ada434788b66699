#pragma once
// What the journal carries for the run's report, so that the report of a resumed run covers the
// whole file: each record holds what the part of the run that wrote it counted since its previous
// record (downloads, columns, pages read, characters without a Shift-JIS form, failed pages) and
// the search in hand as far as it has come. Reading the records back gives each part's result;
// MergeParts adds the parts up.
//
// The tokens are "key=value" words separated by blanks; texts in them are hexadecimal bytes.
// A reader skips keys it does not know, so a later program may add some.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/run_outcome.h"

namespace tovaro {

// What the journal holds so far of the result of the part that writes it.
struct JournalMark {
    std::vector<int> counters; // the additive counters (ForEachCounter), none yet: all 0
    std::size_t failed = 0;    // failed pages, removed postings and examples journaled
    std::size_t removed = 0;
    std::size_t examples = 0;
    int namedSearch = -1; // the search whose caption and address are journaled in this part
};

// The tokens that take a reader from `mark` to `result` and the search in hand `search` (its
// counts those of this part), at `now`; `mark` then stands at `result`. Never fails.
std::string TallyTokens(const RunResult& result, const SearchTally& search, JournalMark& mark,
                        std::chrono::system_clock::time_point now);

// Applies one record's tokens to the result of its part: counters added, lists appended, the
// search's entry replaced, the part's end moved to the record's time. Unknown keys are skipped;
// false for a malformed value (the record then counts as damaged).
bool ApplyTallyTokens(std::string_view tokens, RunResult& part);

// The result of a run made of `earlier` (the parts before, added up) and `part` after it: counters
// and lists added; each search's entry the sum of its parts' postings, with its total, links and
// failed pages as the latest part that walked it saw them (a failure of an earlier part is
// dropped once a later part walked that search again, as that part fetched the page again or no
// longer found it listed); rows, outcome and the rest as `part` says. `earlier`'s time goes to
// earlierParts.
RunResult MergeParts(const RunResult& earlier, RunResult part);

// The bytes of `text` as hexadecimal digits, and back (nothing for text that is not such digits).
std::string HexText(std::string_view text);
std::optional<std::string> FromHexText(std::string_view hex);

} // namespace tovaro
