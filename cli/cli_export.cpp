#include "cli/cli_export.h"

#include "cli/cli_text.h"
#include "common/platform.h"
#include "crawl/run_outcome.h"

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
    return Say("new %1, listed again %2, ended %3", {std::to_string(counts.newPostings),
                                                    std::to_string(counts.listedAgain), std::to_string(counts.ended)});
}

} // namespace tovaro
