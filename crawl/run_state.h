#pragma once
// The state that the window (or the command line) and the worker share during a run, and the
// search conditions taken when a run starts.

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "crawl/csv_output.h"
#include "extract/job_record.h"

namespace tovaro {

class Downloader;

// How a run ended, or what the user asked for while it ran.
enum EndCodes : int {
    kEndNone = 0,           // under way; at the end: completed with rows
    kEndNothingFound = 1,
    kEndCancelled = 2,
    kEndClose = 5,          // close requested
    kEndCloseStopping = 6,  // close requested and the worker told to stop
    kEndSiteUnreachable = 9,
};

// RowWritten value that the worker leaves when no download of the run reached the site.
constexpr int kRowWrittenSiteUnreachable = 9;

// The search conditions as they stood when the run started. Texts are Shift-JIS.
struct SearchSnapshot {
    struct Place {
        int index = 0;    // position in the place list
        std::string text; // the list entry's text
    };
    struct Category {
        int node = 0;           // flat number of the tree node
        std::string text;       // the node's text
        int level = 0;          // 0 = category, 1 = sub-category
        std::string parentText; // level 1 only
        std::string code;       // the node's address code (JobAlpha)
    };

    std::vector<Place> Places;         // checked places, in list order
    int Prefecture = 0;                // 0 = places are prefectures; 1..47 = cities of that prefecture
    std::string PrefectureText;
    std::vector<Category> Categories;  // in CategorySelection order
    std::array<bool, 7> EmploymentTypes{};
    std::string FreeWord;
    int SortOrder = 0;                 // 0..5
};

// Where the run finds the site and its scratch file, and the downloader it uses.
struct RunEnvironment {
    std::string BaseUrl;          // scheme and host ("https://host"); a final "/" is dropped
    std::filesystem::path AppDir; // the folder holding db/
    Downloader* downloader = nullptr;
};

struct RunState {
    std::atomic<bool> Running{false};
    std::atomic<int> RowWritten{0};
    std::atomic<int> EndCode{kEndNone};
    std::atomic<bool> StopRequested{false};

    std::filesystem::path OutputPath;
    std::string CategorySelection;  // "3,7,12," : tree-node numbers, each followed by ","
    CsvFile OutputFile;             // open while RunSearch runs; written by the worker only
    int ProgressMax = 0;
    int ListTotal = 0;
    int ListDone = 0;
    std::string ConditionText;      // caption of the current search (Shift-JIS)
    std::string AreaPart;           // place index on entry to LookupAreaPart, area path on return
    JobRecord Job;
    std::filesystem::path TempFilePath{"db/tmp.dat"};
    bool TaskbarAvailable = false;

    // Why the output file could not be opened (empty when it could); set by the worker.
    std::string OutputError;
    // Downloads of the current run, and how many of them reached the site (worker only).
    int DownloadsTried = 0;
    int DownloadsReached = 0;
};

} // namespace tovaro
