#include "crawl/crawl_run.h"

#include <array>
#include <string_view>

#include "common/download.h"
#include "common/result.h"
#include "common/sjis_text.h"
#include "crawl/lead_files.h"
#include "crawl/posting_visit.h"
#include "crawl/result_list.h"
#include "crawl/search_address.h"
#include "crawl/search_split.h"

namespace tovaro {

namespace {

constexpr std::size_t kStatusCaptionBytes = 65;

// Whether a resumed run's earlier part finished search `search` whole.
bool FinishedBefore(const RunEnvironment& env, int search)
{
    return env.resume && env.resume->Finished(search);
}

// Complete mode: while the page just read lists fewer postings than its total, the narrower
// searches that replace it run after it, depth first, each one result page; the postings met on an
// earlier page of the search are not fetched again. The progress bar grows by the narrower searches.
void RunNarrowerSearches(RunState& state, const RunEnvironment& env, RunHost& host, const SearchScope& scope,
                         SplitSource& source)
{
    std::vector<SearchScope> pending;
    int known = 0;
    const auto splitIfShort = [&](const SearchScope& read) {
        if (state.listTotal <= state.listLinks)
            return;
        const std::vector<SearchScope> narrower = SplitScope(read, source);
        pending.insert(pending.end(), narrower.rbegin(), narrower.rend());
        known += static_cast<int>(narrower.size());
        state.progressMax += static_cast<int>(narrower.size());
    };
    splitIfShort(scope);
    while (!pending.empty() && PauseBeforeRequest(state, env)) {
        const SearchScope next = std::move(pending.back());
        pending.pop_back();
        ++state.search.splits;
        ++state.progressDone;
        state.splitNote = Utf8ToSjis("  絞り込み " + std::to_string(state.search.splits) + "/" + std::to_string(known));
        host.RunOnUiThread([&] { host.StepProgress(state.progressDone, state.progressMax, state.conditionText); });
        CrawlResultList(state, env, host, ScopePath(next));
        splitIfShort(next);
    }
    state.splitNote.clear();
}

// The result list of one search (with the narrower searches in its place, in complete mode), with
// its entry for the report; the journal records how it ended.
void CrawlCounted(RunState& state, const RunEnvironment& env, RunHost& host, const SearchScope& scope,
                  SplitSource& source)
{
    state.searchStart = CountsNow(state);
    state.reached.clear();
    state.search = SearchTally{};
    state.search.number = state.searchNumber;
    state.search.condition = state.conditionText;
    state.search.address = env.baseUrl + "/" + ScopePath(scope);
    state.search.complete = env.options.complete;
    CrawlResultList(state, env, host, ScopePath(scope));
    state.search = SearchSoFar(state); // the search's own total and links, before any narrower search
    if (env.options.complete)
        RunNarrowerSearches(state, env, host, scope, source);
    const SearchTally tally = SearchSoFar(state);
    state.result.tally.searches.push_back(tally);
    const SearchCounts after = CountsNow(state);
    const bool whole = !state.Ending() && tally.failed == 0;
    if (!state.Ending()) {
        ++state.searchesFinished;
        state.pagesOfFinishedSearches += after.pages - state.searchStart.pages;
    }
    // A search with a failed page stays open in the journal: a resumed run fetches what it missed.
    RecordSearchEnd(state, whole);
}

// One search: its result list, less what a resumed run's earlier part did of it. Not begun when the
// run ends during the pause before its first request.
void RunOneSearch(RunState& state, const RunEnvironment& env, RunHost& host, const SearchScope& scope,
                  SplitSource& source)
{
    if (!PauseBeforeRequest(state, env))
        return;
    ++state.progressDone;
    host.RunOnUiThread([&] { host.StepProgress(state.progressDone, state.progressMax, state.conditionText); });
    state.resumeDone = env.resume ? env.resume->DoneIn(state.searchNumber) : nullptr;
    state.resumePassed.clear();
    CrawlCounted(state, env, host, scope, source);
}

// One search per place and category, in snapshot order, until the end or a stop request. A resumed
// run passes over the searches that its earlier part finished.
void RunSearches(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (snapshot.categories.empty() || state.Ending())
        return;
    ReferenceDatabase db;
    db.OpenReferenceDatabase(env.appDir);
    SplitSource source(db);
    const int categories = static_cast<int>(snapshot.categories.size());
    state.progressMax = static_cast<int>(snapshot.categories.size() * snapshot.places.size());
    host.RunOnUiThread([&] { host.InitProgress(state.progressMax); });
    for (const auto& place : snapshot.places) {
        int left = 0;
        for (int c = 0; c < categories; ++c)
            left += FinishedBefore(env, state.searchNumber + c) ? 0 : 1;
        if (left == 0) {
            state.searchNumber += categories;
            state.progressDone += categories;
            continue;
        }
        const std::string areaPath = LookupAreaPath(snapshot, place, db);
        for (const auto& category : snapshot.categories) {
            if (!FinishedBefore(env, state.searchNumber)) {
                state.conditionText = BuildConditionText(snapshot, place, category);
                RunOneSearch(state, env, host, UserScope(snapshot, place, category, areaPath), source);
            } else {
                ++state.progressDone;
            }
            ++state.searchNumber;
            if (state.Ending())
                return;
        }
    }
    state.completed = true;
}

// What is checked and read of the output before the first request, changing nothing: the file
// may become the run's output; a resumed run takes its earlier part's rows as written, and with
// each posting once the postings they hold. A stream is opened at once: it has nothing to replace,
// and a FIFO without a reader is told before any request.
Status PrepareOutput(RunState& state, const RunEnvironment& env)
{
    state.output = MakeRowSink(env.outputPath, env.workbookRows, CompanySheet());
    state.mostRows = state.output->MostRows();
    if (Status usable = state.output->Prepare(env.appDir); !usable)
        return usable;
    if (state.output->IsOpen()) {
        state.result.outputOpened = true;
        return {};
    }
    if (const auto resume = env.resume ? env.resume->last : std::nullopt)
        state.result.rowsWritten = resume->rows;
    return {};
}

// Opens the output's row file and its journal: afresh (emptied, header written, new journal), or
// where the journal of an earlier run of these conditions says it stopped.
Status OpenOutput(RunState& state, const RunEnvironment& env, const std::string& conditions)
{
    if (const auto resume = env.resume ? env.resume->last : std::nullopt) {
        if (Status opened = state.output->Continue(resume->csvBytes, resume->csvCrc); !opened)
            return opened;
        // What followed the last recorded row (a row written as the run was cut off, or text added
        // since) is gone: the report says so.
        state.result.cutAtResume = state.output->ForeignBytesCut();
        // Each posting once counts the postings of the run's earlier part too: the rows the journal
        // recorded, read once the file is cut back to them (a row written as the run was cut off is
        // not one of them, and is fetched again).
        if (env.options.unique || env.options.complete) {
            if (Status read = state.output->ReadWritten(state.written); !read)
                return read;
        }
        if (Status continued = state.journal.Continue(JournalPath(env.outputPath), env.resume->wholeBytes); !continued)
            return continued;
        return state.journal.RecordPartBegan(state.result.began);
    }
    if (Status opened = state.output->Open(); !opened)
        return opened;
    if (Status created = state.journal.Create(JournalPath(env.outputPath), conditions); !created)
        return created;
    return state.journal.RecordPartBegan(state.result.began);
}

// What the journal is told as the output takes its final form: that a file is being replaced and
// then what it is once in place, so that a resumed run can tell whether it was edited since
// (writing it anew would lose the edits).
FinishJournal JournalOfFinish(RunState& state)
{
    return {[&] { return state.journal.RecordWorkbookBegun(); },
            [&](const std::filesystem::path& written) {
                const Result<FileMark> mark = MarkOfFile(written);
                return mark ? state.journal.RecordWorkbookWritten(*mark) : Status(mark.Failed());
            }};
}

// Opens the output unless it is open, a stop was asked for (the output then stays untouched) or a
// failure has been told; a failure to open ends the run.
void OpenOutputNow(RunState& state, const RunEnvironment& env, const std::string& conditions)
{
    if (state.result.outputOpened || state.stopRequested || !state.result.outputError.empty())
        return;
    if (Status opened = OpenOutput(state, env, conditions); !opened) {
        state.result.outputError = opened.Error();
        (void)state.output->Close(); // the open's failure is the one to tell
        return;
    }
    state.result.outputOpened = true;
    BeginBookRun(state, env, conditions);
}

// Whether the run ended as its output took the most rows it can.
bool OutputFull(const RunState& state)
{
    return state.result.rowsWritten >= state.mostRows;
}

// Closes the output, puts it in its final form and removes the journal of a run that is complete,
// or whose output is full: a resume could not add a row to it.
void CloseOutput(RunState& state, const RunEnvironment& env)
{
    if (const Status closed = state.output->Close(); !closed && state.result.outputError.empty())
        state.result.outputError = closed.Error();
    if (!state.result.outputOpened)
        return;
    // The final form is made however the run ended, while the journal still stands: a failure (or
    // a crash) before it is in place leaves a run that --resume finishes.
    if (const Status finished = state.output->Finish(JournalOfFinish(state));
        !finished && state.result.outputError.empty())
        state.result.outputError = finished.Error();
    const bool over = (state.completed && state.result.failedPages.empty()) || OutputFull(state);
    // The company file is written from the whole output, a resumed run's earlier rows too.
    if (const Status companies = env.options.companies.empty()
                                     ? Status{}
                                     : WriteCompanyFile(env.outputPath, env.options.companies);
        !companies && state.result.outputError.empty())
        state.result.outputError = companies.Error();
    if (over && state.result.outputError.empty()) {
        state.journal.Remove();
        state.output->Discard();
    }
}

// The searches with the output around them. Nothing is created or replaced at the output (file,
// workbook, staging file, journal) before the site has answered a result page: a run that cannot
// reach the site, or is stopped before, leaves an earlier file as it was. A run that needed no
// page at all (nothing left to search) opens it at its end. The journal goes once the searches
// have all been made and no page failed; it stays when the run ended early or missed pages, so
// that a resumed run can fetch what is missing.
void RunSearch(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (Status prepared = PrepareOutput(state, env); !prepared) {
        state.result.outputError = prepared.Error();
        (void)state.output->Close(); // the failure told is this one
        return;
    }
    const std::string conditions = RunConditions(snapshot, env.baseUrl, env.options);
    state.onListFetched = [&] {
        if (state.result.downloadsReached > 0)
            OpenOutputNow(state, env, conditions);
    };
    TellRetryWaits(state, host);
    RunSearches(state, snapshot, env, host);
    if (state.completed && state.result.downloadsTried == 0)
        OpenOutputNow(state, env, conditions);
    CloseOutput(state, env);
    if (OutputFull(state) && state.result.outputError.empty()) {
        state.result.workbookFull = true;
        state.result.outputError = state.output->RowLimitReached().Error();
    }
    // No pause after the run's last download: nothing follows it here, and a run started right after
    // this one on the same Downloader still waits out the rest of it before its first request.
    // A resumed run that never opened its output leaves the earlier part's journal as it was.
    state.result.journalKept = state.journal.IsOpen() || (env.resume && !state.result.outputOpened);
    EndBookRun(state, env);
}

} // namespace

void RunWorker(const SearchSnapshot& snapshot, const RunEnvironment& given, const StopRequest& stop, RunHost& host)
{
    // Page addresses are the base address followed by a path that begins with "/".
    RunEnvironment env = given;
    while (!env.baseUrl.empty() && env.baseUrl.back() == '/')
        env.baseUrl.pop_back();
    RunState state(stop.Flag());
    RunResult& result = state.result;
    result.began = std::chrono::system_clock::now();
    RunSearch(state, snapshot, env, host);
    result.ended = std::chrono::system_clock::now();
    // The outcome is decided on the UI thread, so a stop that the host asked for before this call
    // counts, as it would have had it come a page earlier.
    host.RunOnUiThread([&] {
        result.outcome = DecideOutcome(result, stop.Reason());
        // The report of a resumed run covers the whole file; the outcome is this part's.
        if (env.resume)
            result = MergeParts(env.resume->earlier, std::move(result));
        host.FinishRun(result);
    });
}

SjisText StatusText(const SjisText& conditionText, int listDone, int listTotal)
{
    std::string caption = conditionText.Bytes();
    if (caption.size() > kStatusCaptionBytes) {
        // Whole characters only: half of a two-byte character would show as "?".
        std::size_t cut = 0;
        while (cut + CharLength(caption, cut) <= kStatusCaptionBytes)
            cut += CharLength(caption, cut);
        caption = caption.substr(0, cut) + "...";
    }
    static const SjisText fetching = Utf8ToSjis("  取得中... （");
    static const SjisText items = Utf8ToSjis("件）");
    return SjisText(std::move(caption)) + fetching +
           Utf8ToSjis(std::to_string(listDone) + "/" + std::to_string(listTotal)) + items;
}

namespace {

// The words of a retry wait in one language; "%1", "%2" stand for the status, seconds or attempts.
struct RetryWaitWords {
    std::string_view busy, error, noAnswer, inSeconds, now, attempt;
};
constexpr RetryWaitWords kJapaneseWaitWords{"サイトが混み合っています。", "サイトがエラーを返しました（HTTP %1）。",
                                            "サイトが応答しません。",     "%1 秒後に再試行します",
                                            "再試行しています",           "（%1/%2）"};
constexpr RetryWaitWords kEnglishWaitWords{"the site is busy; ",
                                           "the site answered with an error (HTTP %1); ",
                                           "the site does not answer; ",
                                           "trying again in %1 s",
                                           "trying again",
                                           " (%1/%2)"};

std::string WaitText(const RetryWait& wait, const RetryWaitWords& words)
{
    std::string text;
    if (wait.httpStatus == 429 || wait.httpStatus == 503)
        text = words.busy;
    else if (wait.httpStatus >= 400)
        text = FillWording(words.error, std::array{std::to_string(wait.httpStatus)});
    else
        text = words.noAnswer;
    text += wait.left.count() > 0 ? FillWording(words.inSeconds, std::array{std::to_string(wait.left.count())})
                                  : std::string(words.now);
    return text + FillWording(words.attempt, std::array{std::to_string(wait.attempt), std::to_string(wait.attempts)});
}

} // namespace

std::string RetryWaitText(const RetryWait& wait)
{
    return WaitText(wait, kJapaneseWaitWords);
}

std::string RetryWaitTextInEnglish(const RetryWait& wait)
{
    return WaitText(wait, kEnglishWaitWords);
}

std::string LookupAreaPath(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place, ReferenceDatabase& db)
{
    if (snapshot.prefecture == 0) {
        const auto row = db.ReadPrefecturePart(place.index);
        return row.Ok() && *row ? AreaPath(**row) : std::string();
    }
    const auto row = db.ReadCityPart(snapshot.prefecture, Trim(place.text));
    return row.Ok() && *row ? AreaPath(**row) : std::string();
}

} // namespace tovaro
