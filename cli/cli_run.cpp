#include "cli/cli_run.h"

#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include "common/settings_file.h"
#include "common/download.h"
#include "common/sjis_text.h"
#include "crawl/category_tree.h"
#include "crawl/crawl_run.h"
#include "refdata/reference_database.h"

namespace tovaro {

namespace {

// The command line's host: the "UI thread" is the calling thread, so calls run inline.
class CliHost final : public RunHost {
public:
    CliHost(RunState& state, const SearchSnapshot& snapshot, ReferenceDatabase& db)
        : state_(state), snapshot_(snapshot), db_(db)
    {
    }

    void RunOnUiThread(const std::function<void()>& call) override { call(); }
    void InitProgress() override { step_ = 0; }
    void StepProgress() override
    {
        ++step_;
        std::cerr << "[" << step_ << "/" << state_.ProgressMax << "] " << SjisToUtf8(state_.ConditionText) << "\n";
    }
    void ShowStatus() override { std::cerr << "  " << SjisToUtf8(StatusText(state_)) << "\n"; }
    void LookupAreaPart() override { tovaro::LookupAreaPart(state_, snapshot_, db_); }
    void FinishRun() override
    {
        if (state_.EndCode == kEndNone) {
            if (state_.RowWritten == 0)
                state_.EndCode = kEndNothingFound;
            else if (state_.RowWritten == kRowWrittenSiteUnreachable)
                state_.EndCode = kEndSiteUnreachable;
        }
    }

private:
    RunState& state_;
    const SearchSnapshot& snapshot_;
    ReferenceDatabase& db_;
    int step_ = 0;
};

struct Usage {
    std::string error;
};

std::vector<SearchSnapshot::Place> ChoosePlaces(const CliOptions& o, const std::vector<std::string>& list)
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
            throw Usage{"--place '" + name + "' is not in the place list"};
    }
    std::vector<SearchSnapshot::Place> places;
    for (int i : chosen)
        places.push_back({i, list[static_cast<std::size_t>(i)]});
    return places;
}

// The nodes named on the command line, checked as a click on each box checks it in the window.
std::string ChooseCategories(const CliOptions& o, const std::vector<CategoryNode>& tree)
{
    std::vector<bool> checked(tree.size(), false);
    for (const auto& arg : o.categories) {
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
            throw Usage{"--category '" + arg + "' names no category"};
        if (matches.size() > 1) {
            std::string list;
            for (int m : matches)
                list += (list.empty() ? "" : ", ") + std::to_string(m);
            throw Usage{"--category '" + arg + "' names several categories: " + list};
        }
        ApplyNodeCheck(tree, checked, matches.front(), true);
    }
    return BuildCategorySelection(tree, checked);
}

} // namespace

int RunCli(const CliOptions& o, const std::filesystem::path& exeDir, const std::atomic<bool>& interrupted)
{
    const std::filesystem::path appDir = o.appDir ? std::filesystem::path(*o.appDir) : exeDir;
    ReferenceDatabase db;
    if (!db.OpenReferenceDatabase(appDir)) {
        std::cerr << "tovaro-cli: reference database not found: " << db.DatabasePath().string() << "\n";
        return kExitUsage;
    }

    RunState state;
    SearchSnapshot snapshot;
    try {
        const std::vector<std::string> list = o.area == 0 ? db.ReadPrefectureNames() : db.ReadCityNames(o.area);
        snapshot.Places = ChoosePlaces(o, list);
        snapshot.Prefecture = o.area;
        if (o.area > 0) {
            const std::vector<std::string> prefectures = db.ReadPrefectureNames();
            if (static_cast<std::size_t>(o.area) <= prefectures.size())
                snapshot.PrefectureText = prefectures[static_cast<std::size_t>(o.area - 1)];
        }
        const std::vector<CategoryNode> tree = BuildCategoryTree(db.ReadJobCategories());
        state.CategorySelection = ChooseCategories(o, tree);
        snapshot.Categories = SelectedCategories(tree, state.CategorySelection);
    } catch (const Usage& usage) {
        std::cerr << "tovaro-cli: " << usage.error << "\n" << kCliUsage << "\n";
        return kExitUsage;
    }
    snapshot.EmploymentTypes = o.types;
    snapshot.FreeWord = Utf8ToSjis(o.word);
    snapshot.SortOrder = o.sort;

    SiteSettings site = LoadSiteSettings(appDir / "db" / "tvo.ini");
    if (o.baseUrl)
        site.BaseUrl = *o.baseUrl;
    if (o.paceMs)
        site.PaceMs = *o.paceMs;
    Downloader downloader;
    downloader.SetPause(DownloadPause(site));
    const RunEnvironment env{site.BaseUrl, appDir, &downloader};

    state.OutputPath = o.out;
    state.EndCode = kEndNone;
    state.StopRequested = false;
    CliHost host(state, snapshot, db);

    // Ctrl-C asks the run to stop as the Cancel button does; the run finishes its page and closes the file.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            if (interrupted && !state.StopRequested) {
                state.EndCode = kEndCancelled;
                state.StopRequested = true;
                std::cerr << "tovaro-cli: stopping after the current page...\n";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    RunWorker(state, snapshot, env, host);
    done = true;
    watcher.join();

    if (!state.OutputError.empty()) {
        std::cerr << "tovaro-cli: cannot write " << o.out << ": " << state.OutputError << "\n";
        return kExitOutputFile;
    }
    switch (state.EndCode.load()) {
    case kEndCancelled:
        return kExitStopped;
    case kEndNothingFound:
        std::cerr << "tovaro-cli: nothing found\n";
        return kExitNothingFound;
    case kEndSiteUnreachable:
        std::cerr << "tovaro-cli: the site could not be reached: " << env.BaseUrl << "\n";
        return kExitSiteUnreachable;
    default:
        return kExitRows;
    }
}

} // namespace tovaro
