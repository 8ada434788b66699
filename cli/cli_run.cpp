#include "cli/cli_run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "cli/cli_export.h"
#include "cli/cli_text.h"
#include "common/download.h"
#include "common/platform.h"
#include "common/settings_file.h"
#include "common/sjis_text.h"
#include "crawl/category_tree.h"
#include "crawl/crawl_run.h"
#include "crawl/run_setup.h"
#include "crawl/time_left.h"
#include "output/file_lock.h"
#include "output/shown_width.h"
#include "refdata/reference_database.h"
#include "report/ending_texts.h"
#include "report/failure_words.h"
#include "report/report_file.h"
#include "report/run_start.h"

namespace tovaro {

namespace {

// The progress on stderr: on a terminal one line rewritten in place, cut to the terminal's width;
// to a file or a pipe one line per step, as a log keeps it. Lines of their own (the stop, from
// another thread) go through it too.
class ProgressLine {
public:
    explicit ProgressLine(int columns) : columns_(static_cast<std::size_t>(std::max(columns, 0))) {}
    bool InPlace() const { return columns_ > 1; }
    // The step's text in place of the last one; on a log, its own line.
    void Show(const std::string& text)
    {
        const std::lock_guard lock(mutex_);
        if (!InPlace()) {
            std::cerr << text << "\n";
            return;
        }
        std::size_t within = 0;
        const std::size_t columns = ShownColumns(text, within, columns_ - 1);
        std::string line = text.substr(0, within);
        line.append(columns_ - 1 - std::min(columns, columns_ - 1), ' ');
        std::cerr << "\r" << line << std::flush;
        open_ = true;
    }
    // A line of its own, below the progress.
    void Message(const std::string& line)
    {
        const std::lock_guard lock(mutex_);
        EndLocked();
        std::cerr << line << "\n";
    }
    // The progress line ends; what follows starts on a line of its own.
    void End()
    {
        const std::lock_guard lock(mutex_);
        EndLocked();
    }

private:
    void EndLocked()
    {
        if (open_)
            std::cerr << "\n";
        open_ = false;
    }
    std::mutex mutex_;
    std::size_t columns_;
    bool open_ = false;
};

// The command line's host: the "UI thread" is the calling thread, so calls run inline; progress and
// status go to stderr, in Japanese as the window words them, or in English.
class CliHost final : public RunHost {
public:
    explicit CliHost(ProgressLine& progress) : progress_(progress) {}
    void RunOnUiThread(const std::function<void()>& call) override { call(); }
    void InitProgress(int) override {}
    void StepProgress(int done, int total, const SjisText& conditionText) override
    {
        step_ = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
        condition_ = SjisToUtf8(conditionText);
        progress_.Show(step_ + condition_);
    }
    void ShowStatus(const SjisText& statusText) override
    {
        if (japanese_)
            ShowLine(SjisToUtf8(statusText));
    }
    void ShowSearchProgress(int done, int total, int) override
    {
        if (!japanese_)
            ShowLine(condition_ + "  fetching... (" + std::to_string(done) + "/" + std::to_string(total) + ")");
    }
    // A wait before a page is tried again: on a terminal counted down in place, on a log once.
    void ShowRetryWait(const RetryWait& wait) override
    {
        if (progress_.InPlace() || wait.left == wait.whole)
            ShowLine(japanese_ ? RetryWaitText(wait) : RetryWaitTextInEnglish(wait));
    }
    void ShowTimeLeft(std::chrono::seconds left) override
    {
        timeLeft_ = japanese_ ? FormatTimeLeft(left) : FormatTimeLeftInEnglish(left);
    }
    void FinishRun(const RunResult& result) override
    {
        progress_.End();
        result_ = result;
    }

    const RunResult& Result() const { return result_; }

private:
    // The status line (UTF-8), with the estimate of the time left once there is one.
    void ShowLine(const std::string& status)
    {
        const std::string left = timeLeft_.empty() ? "" : "  " + timeLeft_;
        progress_.Show(progress_.InPlace() ? step_ + status + left : "  " + status + left);
    }

    ProgressLine& progress_;
    RunResult result_;
    const bool japanese_ = CurrentCliLanguage() == CliLanguage::Japanese;
    std::string step_;      // "[3/6] ": the search in hand
    std::string condition_; // its caption (UTF-8)
    std::string timeLeft_;
};

// A place number as --list places prints it (from 1), or none when `name` is not one.
std::optional<std::size_t> PlaceNumber(const std::string& name, std::size_t places)
{
    if (name.empty() || name.size() > 3 || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::size_t n = std::stoul(name);
    return n >= 1 && n <= places ? std::optional(n - 1) : std::nullopt;
}

// Why `name` is not a place of the prefectures' list: when it is a city, the prefectures (and their
// numbers for --area) that have a city of that name.
std::string NotAPlace(const std::string& name, int area, ReferenceDatabase& db)
{
    if (area != 0)
        return Say("--place '%1' is not in the place list", {name});
    const std::vector<SjisText> prefectures = db.ReadPrefectureNames().ValueOr({});
    std::string names, numbers;
    for (std::size_t p = 0; p < prefectures.size(); ++p) {
        const std::vector<SjisText> cities = db.ReadCityNames(static_cast<int>(p + 1)).ValueOr({});
        if (std::none_of(cities.begin(), cities.end(),
                         [&](const SjisText& city) { return Trim(city) == Trim(Utf8ToSjis(name)); }))
            continue;
        names += (names.empty() ? "" : "/") + SjisToUtf8(Trim(prefectures[p]));
        numbers += (numbers.empty() ? "" : "/") + std::to_string(p + 1);
    }
    if (names.empty())
        return Say("--place '%1' is not in the place list", {name});
    return Say("--place '%1' is not in the place list; it is a city of %2: add --area %3", {name, names, numbers});
}

// The list positions of the places named on the command line (by text or number), or all of
// them, in list order.
Result<std::vector<SearchSnapshot::Place>> ChoosePlaces(const CliOptions& o, const std::vector<SjisText>& list,
                                                        ReferenceDatabase& db)
{
    std::set<int> chosen;
    if (o.allPlaces) {
        for (std::size_t i = 0; i < list.size(); ++i)
            chosen.insert(static_cast<int>(i));
    }
    for (const auto& name : o.places) {
        const SjisText wanted = Trim(Utf8ToSjis(name));
        bool found = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (Trim(list[i]) == wanted) {
                chosen.insert(static_cast<int>(i));
                found = true;
            }
        }
        if (const auto number = PlaceNumber(name, list.size()); !found && number) {
            chosen.insert(static_cast<int>(*number));
            found = true;
        }
        if (!found)
            return Fail(NotAPlace(name, o.area, db));
    }
    std::vector<SearchSnapshot::Place> places;
    for (int i : chosen)
        places.push_back({i, list[static_cast<std::size_t>(i)]});
    return places;
}

// The category selection of the nodes named on the command line, each checked as a click on its
// box checks it in the window.
Result<std::string> ChooseCategories(const CliOptions& o, const std::vector<CategoryNode>& tree)
{
    std::vector<bool> checked(tree.size(), false);
    for (const auto& arg : o.categories) {
        const Result<int> node = FindCategoryNode(arg, tree);
        if (!node)
            return Fail(node.Error());
        ApplyNodeCheck(tree, checked, *node, true);
    }
    return BuildCategorySelection(tree, checked);
}

// A listed page's line: its address and why, in the user's language.
std::string PageLine(const FailedPage& page)
{
    return "  " + page.address + "  " + InUsersLanguage(FailureText(page, false), FailureText(page, true)) + "\n";
}

// The pages that could not be fetched, with why: the lines on stderr, and how to fetch them later.
std::string FailedPagesText(const RunResult& result)
{
    if (result.failedPages.empty())
        return {};
    std::string text = "tovaro-cli: " +
                       Say("%1 page(s) could not be fetched:", {std::to_string(result.failedPages.size())}) + "\n";
    for (const FailedPage& page : result.failedPages)
        text += PageLine(page);
    if (result.journalKept)
        text += "tovaro-cli: " + Say("run again with --resume to fetch them") + "\n";
    return text;
}

// The postings the site has removed (no row, nothing to fetch again): the lines on stderr.
std::string RemovedPostingsText(const RunResult& result)
{
    if (result.removedPostings.empty())
        return {};
    std::string text = "tovaro-cli: " +
                       Say("%1 posting(s) removed from the site:", {std::to_string(result.removedPostings.size())}) +
                       "\n";
    for (const FailedPage& page : result.removedPostings)
        text += PageLine(page);
    return text;
}

// Why the run took the site for gone (EndingValues::stopped): a refusal of this client (HTTP 401, 403 or
// 429), errors (another status, on each of the failed pages in a row), or no answer at all.
std::string StoppedAnsweringText(long status)
{
    if (status == 401 || status == 403 || status == 429)
        return Say("the site refuses this client (HTTP %1)", {std::to_string(status)});
    if (status != 0)
        return Say("the site answered with errors (HTTP %1) three times in a row", {std::to_string(status)});
    return Say("the site stopped answering");
}

// The exit status for how the run ended, with its lines on stderr.
int ExitStatus(const RunResult& result, const CliOptions& o, const std::string& baseUrl)
{
    if (result.skippedKnown > 0)
        std::cerr << "tovaro-cli: "
                  << Say("%1 posting(s) left out as already in an earlier file", {std::to_string(result.skippedKnown)})
                  << "\n";
    if (result.skippedDuplicates > 0)
        std::cerr << "tovaro-cli: "
                  << Say("%1 posting(s) left out as already written", {std::to_string(result.skippedDuplicates)})
                  << "\n";
    const RunEnding& ending = ClassifyRun(result);
    EndingValues values;
    values.rows = std::to_string(result.rowsWritten);
    values.site = baseUrl;
    values.path = o.out;
    values.error = result.outputError;
    values.failed = FailedPagesText(result);
    values.stopped = StoppedAnsweringText(result.stoppingStatus);
    values.status = std::to_string(result.stoppingStatus);
    std::cerr << RemovedPostingsText(result) << FillEndingText(Say(ending.cliText), values);
    if (result.outcome == RunOutcome::RowsWritten && result.rowsWritten == 0)
        std::cerr << "tovaro-cli: " << Say("0 new postings") << "\n";
    return ending.exitStatus;
}

// The site's address, pause, retry waits and compression: db/tvo.ini's [Site] (`saved`), then the
// command line's options.
SiteSettings SiteOf(const CliOptions& o, SiteSettings site)
{
    if (o.baseUrl)
        site.baseUrl = *o.baseUrl;
    if (o.paceMs)
        site.paceMs = *o.paceMs;
    if (o.retryDelayMs)
        site.retryDelayMs = *o.retryDelayMs;
    if (o.compressed)
        site.compressed = true;
    return site;
}

// The posting options of the command line.
RunOptions OptionsOf(const CliOptions& o)
{
    RunOptions options;
    options.unique = o.unique;
    options.complete = o.complete;
    for (const std::string& file : o.skipKnown)
        options.skipKnown.push_back(PathFromUtf8(file));
    if (!o.companies.empty())
        options.companies = PathFromUtf8(o.companies);
    if (!o.book.empty())
        options.book = PathFromUtf8(o.book);
    options.onlyNew = o.onlyNew;
    return options;
}

// Why a run that starts over on `out` would throw away an earlier run's rows: the journal beside it
// says that run did not finish. Names both ways on; empty when there is no such journal.
std::string UnfinishedRun(const RunSetup& setup, const std::string& out)
{
    // A file another run holds is that run's: the run says it is in use.
    if (IsStreamOutput(setup.env.outputPath) || !CheckOutputFile(setup.env.outputPath, setup.env.appDir))
        return {};
    const Result<JournalContents> journal = ReadJournal(JournalPath(setup.env.outputPath));
    if (!journal)
        return {}; // none there; one that is not ours is replaced as before
    const std::string rows = std::to_string(journal->last ? journal->last->rows : 0);
    if (setup.journal)
        return Say("%1 holds an unfinished run (%2 row(s) saved): add --resume to go on with it, or --restart to start "
                   "over and replace the file",
                   {out, rows});
    return Say("%1 holds an unfinished run (%2 row(s) saved) that --resume cannot go on with: %3; add --restart to "
               "start over and replace the file",
               {out, rows, Say(setup.journal.Failed())});
}

// The run set up for the command line: a bad site address, a file the run cannot use, a refused
// file of known postings, or --resume without a journal of these conditions fails with the message
// to print and sets `status`; so does Ctrl-C (`interrupted`) while the known postings are read
// (status 2). Nothing is touched before.
Result<RunSetup> SetUpCliRun(const CliOptions& o, const SearchSnapshot& snapshot, const std::filesystem::path& appDir,
                             const SiteSettings& saved, const std::atomic<bool>& interrupted, int& status)
{
    status = kExitUsage;
    if (o.baseUrl) {
        if (Status address = CheckSiteAddress(*o.baseUrl); !address)
            return Fail("--base-url: " + Say(address.Failed()));
    }
    RunRequest request{SiteOf(o, saved), appDir, PathFromUtf8(o.out), OptionsOf(o), {}, &interrupted};
    for (const std::string& report : o.reports)
        request.reports.push_back(PathFromUtf8(report));
    RunSetup setup = SetUpRun(snapshot, request);
    if (setup.precheck) {
        if (setup.precheck->ofFile)
            status = kExitOutputFile;
        return Fail(Say(setup.precheck->why));
    }
    if (setup.stopped) {
        status = kExitStopped;
        return Fail(Say(setup.refusal));
    }
    if (setup.Refused())
        return Fail("--skip-known: " + Say(setup.refusal));
    if (!o.resume && !o.restart) {
        if (const auto unfinished = UnfinishedRun(setup, o.out); !unfinished.empty())
            return Fail(unfinished);
    }
    if (o.resume) {
        if (!setup.journal)
            return Fail(Say("cannot resume: %1", {Say(setup.journal.Failed())}));
        ResumeRun(setup);
    }
    return setup;
}

// "1:02:05".
std::string ClockText(std::chrono::system_clock::duration d)
{
    const long long s = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// The run in one line, then (complete mode) each search's total against what it reached, its
// warnings and the hint to complete mode, on stderr.
void PrintSummary(const RunReport& report)
{
    const RunResult& r = report.result;
    for (const SearchTally& s : r.tally.searches) {
        if (s.complete)
            std::cerr << "tovaro-cli: "
                      << Say("%1: site total %2, reached %3, not reached %4 (%5 narrower searches)",
                             {SjisToUtf8(s.condition), std::to_string(s.total), std::to_string(s.reached),
                              std::to_string(Shortfall(s)), std::to_string(s.splits)})
                      << "\n";
    }
    std::cerr << "tovaro-cli: "
              << Say("%1 row(s) in %2, %3 page(s) failed, %4 posting(s) left out, %5 warning(s)",
                     {std::to_string(r.rowsWritten), ClockText(RunDuration(r)), std::to_string(r.failedPages.size()),
                      std::to_string(r.skippedDuplicates + r.skippedKnown), std::to_string(report.warnings.size())})
              << "\n";
    if (r.bookCounts)
        std::cerr << "tovaro-cli: " << BookCountsText(*r.bookCounts) << "\n";
    for (const ReportWarning& w : report.warnings)
        std::cerr << "tovaro-cli: " << Say("warning: %1", {InUsersLanguage(w.english, w.message)}) << "\n";
    if (r.tally.unconvertible > 0)
        std::cerr << "tovaro-cli: "
                  << Say("%1 character(s) the CSV cannot hold were written as \"?\"",
                         {std::to_string(r.tally.unconvertible)})
                  << "\n";
    if (report.firstPageOnly > 0)
        std::cerr << "tovaro-cli: "
                  << InUsersLanguage(FirstPageOnlyHintInEnglish(report.firstPageOnly),
                                     FirstPageOnlyHint(report.firstPageOnly, "--complete "))
                  << "\n";
}

// One word of a command line as a shell takes it back: quoted when it holds anything but letters,
// digits and -_./:=@,+% (single quotes on Linux, double quotes on Windows).
std::string ShellWord(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("-_./:=@,+%").find(c) != std::string_view::npos;
    });
    if (plain)
        return word;
#ifdef _WIN32
    return "\"" + word + "\"";
#else
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

// The placeholder shown for a site password.
constexpr std::string_view kPasswordShown = "***";

// The site address with its password (user:password@host) shown as kPasswordShown; an address
// without one as it is.
std::string AddressWithoutPassword(const std::string& url)
{
    if (SplitSiteAddress(url).password.empty())
        return url;
    const std::size_t start = url.find("//") + 2;
    const std::size_t at = url.rfind('@', url.find('/', start));
    const std::size_t colon = url.find(':', start);
    if (at == std::string::npos || at < start || colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + std::string(kPasswordShown) + url.substr(at);
}

// The command that goes on with this run: the same words, with --resume and without --restart (the
// run it goes on with has begun); a site password in --base-url shown as kPasswordShown (`masked`
// then true), as the line may end up in a log.
std::string ResumeCommand(const std::string& program, const std::vector<std::string>& args, bool& masked)
{
    std::string command = ShellWord(program);
    masked = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--restart")
            continue;
        const bool address = i > 0 && args[i - 1] == "--base-url";
        const std::string shown = address ? AddressWithoutPassword(args[i]) : args[i];
        masked = masked || shown != args[i];
        command += " " + ShellWord(shown);
    }
    if (std::find(args.begin(), args.end(), "--resume") == args.end())
        command += " --resume";
    return command;
}

// Each --report file; false when one could not be written (said on stderr).
bool WriteReports(const RunReport& report, const std::vector<std::string>& files)
{
    bool all = true;
    for (const std::string& file : files) {
        if (const Status written = WriteRunReport(report, PathFromUtf8(file)); !written) {
            std::cerr << "tovaro-cli: " << Say("cannot write the report: %1", {Say(written.Failed())}) << "\n";
            all = false;
        }
    }
    return all;
}

// The run on this thread; Ctrl-C (`interrupted`) asks it to stop as the Cancel button does: it
// finishes its page and closes the file.
RunResult RunUntilDone(const SearchSnapshot& snapshot, const RunEnvironment& env, const std::atomic<bool>& interrupted)
{
    StopRequest stop;
    std::atomic<bool> done{false};
    ProgressLine progress(StderrTerminalColumns());
    std::thread watcher([&] {
        while (!done) {
            if (interrupted && !stop.Requested()) {
                stop.Request(StopReason::User);
                progress.Message("tovaro-cli: " + Say("stopping after the current page..."));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    CliHost host(progress);
    RunWorker(snapshot, env, stop, host);
    done = true;
    watcher.join();
    return host.Result();
}

} // namespace

std::filesystem::path AppDirOf(const CliOptions& o, const std::filesystem::path& exeDir)
{
    return o.appDir ? PathFromUtf8(*o.appDir) : exeDir;
}

std::string DatabaseUnusable(const ReferenceDatabase& db, const std::string& reason)
{
    return Say("reference database unusable: %1: %2", {PathToUtf8(db.DatabasePath()), reason});
}

Result<std::vector<SjisText>> ReadPlaceList(ReferenceDatabase& db, int area)
{
    return area == 0 ? db.ReadPrefectureNames() : db.ReadCityNames(area);
}

Result<int> FindCategoryNode(const std::string& arg, const std::vector<CategoryNode>& tree)
{
    std::vector<int> matches;
    const bool numeric = !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
        const unsigned long n = std::stoul(arg.size() > 9 ? std::string("999999999") : arg);
        if (n < tree.size())
            matches.push_back(static_cast<int>(n));
    } else {
        const SjisText wanted = Trim(Utf8ToSjis(arg));
        for (std::size_t i = 0; i < tree.size(); ++i)
            if (Trim(tree[i].text) == wanted)
                matches.push_back(static_cast<int>(i));
    }
    if (matches.empty())
        return Fail(Say("--category '%1' names no category", {arg}));
    if (matches.size() > 1) {
        std::string list;
        for (int m : matches)
            list += (list.empty() ? "" : ", ") + std::to_string(m);
        return Fail(Say("--category '%1' names several categories: %2", {arg, list}));
    }
    return matches.front();
}

Result<SearchSnapshot> TakeSearchSnapshot(const CliOptions& o, ReferenceDatabase& db)
{
    SearchSnapshot snapshot;
    const std::vector<SjisText> list = ReadPlaceList(db, o.area).ValueOr({});
    Result<std::vector<SearchSnapshot::Place>> places = ChoosePlaces(o, list, db);
    if (!places)
        return Fail(places.Error());
    snapshot.places = std::move(*places);
    snapshot.prefecture = o.area;
    if (o.area > 0) {
        const std::vector<SjisText> prefectures = db.ReadPrefectureNames().ValueOr({});
        if (static_cast<std::size_t>(o.area) <= prefectures.size())
            snapshot.prefectureText = prefectures[static_cast<std::size_t>(o.area - 1)];
    }
    const std::vector<CategoryNode> tree = BuildCategoryTree(db.ReadJobCategories().ValueOr({}));
    const Result<std::string> selection = ChooseCategories(o, tree);
    if (!selection)
        return Fail(selection.Error());
    snapshot.categories = SelectedCategories(tree, *selection);
    snapshot.employmentTypes = o.types;
    snapshot.freeWord = Utf8ToSjis(o.word);
    snapshot.sortOrder = o.sort;
    return snapshot;
}

int RunCli(const CliOptions& o, const CommandLine& command, const std::filesystem::path& exeDir,
           const std::atomic<bool>& interrupted)
{
    const std::filesystem::path appDir = AppDirOf(o, exeDir);
    ReferenceDatabase db;
    if (const Status usable = CheckReferenceDatabase(db, appDir); !usable) {
        std::cerr << "tovaro-cli: " << DatabaseUnusable(db, Say(usable.Failed())) << "\n";
        return kExitDatabase;
    }
    const Result<SiteSettings> saved = LoadSiteSettings(appDir / "db" / "tvo.ini");
    if (!saved) {
        std::cerr << "tovaro-cli: " << Say("settings file unusable: %1", {Say(saved.Failed())}) << "\n";
        return kExitDatabase;
    }
    const Result<SearchSnapshot> snapshot = TakeSearchSnapshot(o, db);
    if (!snapshot) {
        std::cerr << "tovaro-cli: " << snapshot.Error() << "\n" << CliUsageText();
        return kExitUsage;
    }
    int refusedStatus = kExitUsage;
    Result<RunSetup> setup = SetUpCliRun(o, *snapshot, appDir, *saved, interrupted, refusedStatus);
    if (!setup) {
        std::cerr << "tovaro-cli: " << setup.Error() << "\n";
        return refusedStatus;
    }
    std::unique_ptr<PostingBook> book;
    if (!o.book.empty()) {
        BookOpening opening = OpenCliBook(o.book, refusedStatus);
        if (!opening) {
            std::cerr << "tovaro-cli: " << Say(opening.failure) << "\n";
            return refusedStatus;
        }
        book = std::move(opening.book);
    }
    Downloader downloader;
    for (const Failure& warning : StartDownloader(downloader, *setup, o.caFile))
        std::cerr << "tovaro-cli: " << Say("warning: %1", {Say(warning)}) << "\n";
    RunEnvironment& env = setup->env;
    env.book = book.get();
    const RunResult result = RunUntilDone(*snapshot, env, interrupted);
    const int status = ExitStatus(result, o, env.baseUrl);
    const RunReport report = MakeRunReport(DescribeConditions(*snapshot, env.options), o.out, result);
    PrintSummary(report);
    if (result.journalKept) {
        bool masked = false;
        const std::string resume = ResumeCommand(command.program, command.args, masked);
        std::cerr << "tovaro-cli: " << Say("to go on from where it stopped: %1", {resume}) << "\n";
        if (masked)
            std::cerr << "tovaro-cli: "
                      << Say("(the site password is shown as %1: put it in its place)", {kPasswordShown}) << "\n";
    }
    // A report asked for and not written is not a run that went well.
    if (!WriteReports(report, o.reports) && (status == kExitRows || status == kExitNothingFound))
        return kExitOutputFile;
    return status;
}

} // namespace tovaro
