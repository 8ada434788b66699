#include "cli/cli_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include "common/download.h"
#include "common/platform.h"
#include "common/settings_file.h"
#include "common/sjis_text.h"
#include "crawl/category_tree.h"
#include "crawl/crawl_run.h"
#include "crawl/run_setup.h"
#include "crawl/time_left.h"
#include "refdata/reference_database.h"
#include "report/report_file.h"

namespace tovaro {

namespace {

// The command line's host: the "UI thread" is the calling thread, so calls run inline; progress and
// status go to stderr.
class CliHost final : public RunHost {
public:
    void RunOnUiThread(const std::function<void()>& call) override { call(); }
    void InitProgress(int) override {}
    void StepProgress(int done, int total, const std::string& conditionText) override
    {
        std::cerr << "[" << done << "/" << total << "] " << SjisToUtf8(conditionText) << "\n";
    }
    // The status line, with the estimate of the time left once there is one.
    void ShowStatus(const std::string& statusText) override
    {
        std::cerr << "  " << SjisToUtf8(statusText) << (timeLeft_.empty() ? "" : "  " + timeLeft_) << "\n";
    }
    void ShowTimeLeft(std::chrono::seconds left) override { timeLeft_ = FormatTimeLeft(left); }
    void FinishRun(const RunResult& result) override { result_ = result; }

    const RunResult& Result() const { return result_; }

private:
    RunResult result_;
    std::string timeLeft_;
};

// The list positions of the places named on the command line (or all of them), in list order.
Result<std::vector<SearchSnapshot::Place>> ChoosePlaces(const CliOptions& o, const std::vector<std::string>& list)
{
    std::set<int> chosen;
    if (o.allPlaces) {
        for (std::size_t i = 0; i < list.size(); ++i)
            chosen.insert(static_cast<int>(i));
    }
    for (const auto& name : o.places) {
        const std::string sjis = Utf8ToSjis(name);
        bool found = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (Trim(list[i]) == Trim(sjis)) {
                chosen.insert(static_cast<int>(i));
                found = true;
            }
        }
        if (!found)
            return Fail("--place '" + name + "' is not in the place list");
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

// The pages that could not be fetched, with why: the lines on stderr, and how to fetch them later.
std::string FailedPagesText(const RunResult& result)
{
    if (result.failedPages.empty())
        return {};
    std::string text = "tovaro-cli: " + std::to_string(result.failedPages.size()) + " page(s) could not be fetched:\n";
    for (const FailedPage& page : result.failedPages)
        text += "  " + page.address + "  " + page.reason + "\n";
    if (result.journalKept)
        text += "tovaro-cli: run again with --resume to fetch them\n";
    return text;
}

// The postings the site has removed (no row, nothing to fetch again): the lines on stderr.
std::string RemovedPostingsText(const RunResult& result)
{
    if (result.removedPostings.empty())
        return {};
    std::string text = "tovaro-cli: " + std::to_string(result.removedPostings.size()) +
                       " posting(s) removed from the site:\n";
    for (const FailedPage& page : result.removedPostings)
        text += "  " + page.address + "  " + page.reason + "\n";
    return text;
}

// The exit status for how the run ended, with its lines on stderr.
int ExitStatus(const RunResult& result, const CliOptions& o, const std::string& baseUrl)
{
    if (result.skippedKnown > 0)
        std::cerr << "tovaro-cli: " << result.skippedKnown << " posting(s) left out as already in an earlier file\n";
    if (result.skippedDuplicates > 0)
        std::cerr << "tovaro-cli: " << result.skippedDuplicates << " posting(s) left out as already written\n";
    const RunEnding& ending = ClassifyRun(result);
    EndingValues values;
    values.rows = std::to_string(result.rowsWritten);
    values.site = baseUrl;
    values.path = o.out;
    values.error = result.outputError;
    values.failed = FailedPagesText(result);
    values.stopped = StoppedAnsweringText(result);
    std::cerr << RemovedPostingsText(result) << FillEndingText(ending.cliText, values);
    if (result.outcome == RunOutcome::RowsWritten && result.rowsWritten == 0)
        std::cerr << "tovaro-cli: 0 new postings\n";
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
    return options;
}

// The run set up for the command line: a bad site address, a file the run cannot use, a refused
// file of known postings, or --resume without a journal of these conditions fails with the message
// to print and sets `status`; nothing is touched before.
Result<RunSetup> SetUpCliRun(const CliOptions& o, const SearchSnapshot& snapshot, const std::filesystem::path& appDir,
                             const SiteSettings& saved, int& status)
{
    status = kExitUsage;
    if (o.baseUrl) {
        if (Status address = CheckSiteAddress(*o.baseUrl); !address)
            return Fail("--base-url: " + address.Error());
    }
    RunRequest request{SiteOf(o, saved), appDir, PathFromUtf8(o.out), OptionsOf(o), {}};
    for (const std::string& report : o.reports)
        request.reports.push_back(PathFromUtf8(report));
    RunSetup setup = SetUpRun(snapshot, request);
    if (setup.precheck) {
        if (setup.precheck->ofFile)
            status = kExitOutputFile;
        return Fail(setup.precheck->message);
    }
    if (setup.Refused())
        return Fail("--skip-known: " + setup.refusal);
    if (o.resume) {
        if (!setup.journal)
            return Fail("cannot resume: " + setup.journal.Error());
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
            std::cerr << "tovaro-cli: " << SjisToUtf8(s.condition) << ": site total " << s.total << ", reached "
                      << s.reached << ", not reached " << Shortfall(s) << " (" << s.splits << " narrower searches)\n";
    }
    std::cerr << "tovaro-cli: " << r.rowsWritten << " row(s) in " << ClockText(r.ended - r.began) << ", "
              << r.failedPages.size() << " page(s) failed, " << r.skippedDuplicates + r.skippedKnown
              << " posting(s) left out, " << report.warnings.size() << " warning(s)\n";
    for (const ReportWarning& w : report.warnings)
        std::cerr << "tovaro-cli: warning: " << w.message << "\n";
    if (report.firstPageOnly > 0)
        std::cerr << "tovaro-cli: " << FirstPageOnlyHint(report.firstPageOnly, "--complete ") << "\n";
}

// Each --report file; false when one could not be written (said on stderr).
bool WriteReports(const RunReport& report, const std::vector<std::string>& files)
{
    bool all = true;
    for (const std::string& file : files) {
        if (const Status written = WriteRunReport(report, PathFromUtf8(file)); !written) {
            std::cerr << "tovaro-cli: cannot write the report: " << written.Error() << "\n";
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
    std::thread watcher([&] {
        while (!done) {
            if (interrupted && !stop.Requested()) {
                stop.Request(StopReason::User);
                std::cerr << "tovaro-cli: stopping after the current page...\n";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    CliHost host;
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
    return "reference database unusable: " + PathToUtf8(db.DatabasePath()) + ": " + reason;
}

Result<std::vector<std::string>> ReadPlaceList(ReferenceDatabase& db, int area)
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
        const std::string sjis = Trim(Utf8ToSjis(arg));
        for (std::size_t i = 0; i < tree.size(); ++i)
            if (Trim(tree[i].text) == sjis)
                matches.push_back(static_cast<int>(i));
    }
    if (matches.empty())
        return Fail("--category '" + arg + "' names no category");
    if (matches.size() > 1) {
        std::string list;
        for (int m : matches)
            list += (list.empty() ? "" : ", ") + std::to_string(m);
        return Fail("--category '" + arg + "' names several categories: " + list);
    }
    return matches.front();
}

Result<SearchSnapshot> TakeSearchSnapshot(const CliOptions& o, ReferenceDatabase& db)
{
    SearchSnapshot snapshot;
    const std::vector<std::string> list = ReadPlaceList(db, o.area).ValueOr({});
    Result<std::vector<SearchSnapshot::Place>> places = ChoosePlaces(o, list);
    if (!places)
        return Fail(places.Error());
    snapshot.places = std::move(*places);
    snapshot.prefecture = o.area;
    if (o.area > 0) {
        const std::vector<std::string> prefectures = db.ReadPrefectureNames().ValueOr({});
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

int RunCli(const CliOptions& o, const std::filesystem::path& exeDir, const std::atomic<bool>& interrupted)
{
    const std::filesystem::path appDir = AppDirOf(o, exeDir);
    ReferenceDatabase db;
    if (const Status usable = CheckReferenceDatabase(db, appDir); !usable) {
        std::cerr << "tovaro-cli: " << DatabaseUnusable(db, usable.Error()) << "\n";
        return kExitDatabase;
    }
    const Result<SiteSettings> saved = LoadSiteSettings(appDir / "db" / "tvo.ini");
    if (!saved) {
        std::cerr << "tovaro-cli: settings file unusable: " << saved.Error() << "\n";
        return kExitDatabase;
    }
    const Result<SearchSnapshot> snapshot = TakeSearchSnapshot(o, db);
    if (!snapshot) {
        std::cerr << "tovaro-cli: " << snapshot.Error() << "\n" << CliUsageText();
        return kExitUsage;
    }
    int refusedStatus = kExitUsage;
    Result<RunSetup> setup = SetUpCliRun(o, *snapshot, appDir, *saved, refusedStatus);
    if (!setup) {
        std::cerr << "tovaro-cli: " << setup.Error() << "\n";
        return refusedStatus;
    }
    Downloader downloader;
    downloader.SetPause(setup->pause);
    if (setup->compressed && !Downloader::CompressionAvailable())
        std::cerr << "tovaro-cli: warning: this build cannot decode compressed pages; they are fetched uncompressed\n";
    downloader.SetCompressed(setup->compressed);
    downloader.SetCertificateAuthorities(o.caFile);
    downloader.SetCredentials(setup->siteUser, setup->sitePassword);
    RunEnvironment& env = setup->env;
    env.downloader = &downloader;
    const RunResult result = RunUntilDone(*snapshot, env, interrupted);
    const int status = ExitStatus(result, o, env.baseUrl);
    const RunReport report = MakeRunReport(DescribeConditions(*snapshot, env.options), o.out, result);
    PrintSummary(report);
    // A report asked for and not written is not a run that went well.
    if (!WriteReports(report, o.reports) && (status == kExitRows || status == kExitNothingFound))
        return kExitOutputFile;
    return status;
}

} // namespace tovaro
