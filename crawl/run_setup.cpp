#include "crawl/run_setup.h"

#include <memory>
#include <utility>

#include "common/platform.h"

namespace tovaro {

namespace {

// The journal beside `csv` when it holds `conditions` and the CSV still begins with what that run
// wrote; why not otherwise.
Result<JournalContents> MatchingJournal(const std::filesystem::path& csv, const std::string& conditions)
{
    Result<JournalContents> journal = ReadJournal(JournalPath(csv));
    if (journal && journal->conditions != conditions)
        return Fail("the journal " + PathToUtf8(JournalPath(csv)) +
                    " is of a run with other conditions (places, categories, options or site address)");
    if (journal && journal->last) {
        if (Status same = CheckCsvAgainstJournal(csv, *journal->last); !same)
            return Fail(same.Error());
    }
    return journal;
}

} // namespace

RunSetup SetUpRun(const SearchSnapshot& snapshot, const RunRequest& request)
{
    RunSetup setup;
    setup.env.baseUrl = request.site.baseUrl;
    setup.env.appDir = request.appDir;
    setup.env.outputPath = request.outputPath;
    setup.env.retry = RetryPolicy::FromSettings(request.site);
    setup.env.options = request.options;
    setup.pause = DownloadPause(request.site);
    setup.compressed = request.site.compressed;
    if (!request.options.skipKnown.empty()) {
        auto known = std::make_shared<KnownPostings>();
        for (const std::filesystem::path& file : request.options.skipKnown) {
            if (Status read = ReadKnownPostings(file, *known); !read) {
                setup.refusedFile = file;
                setup.refusal = read.Error();
                return setup;
            }
        }
        setup.env.known = std::move(known);
    }
    setup.journal = MatchingJournal(request.outputPath, RunConditions(snapshot, setup.env.baseUrl, setup.env.options));
    return setup;
}

void ResumeRun(RunSetup& setup)
{
    if (setup.journal)
        setup.env.resume = std::move(*setup.journal);
}

} // namespace tovaro
