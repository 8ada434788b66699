#pragma once
// The address segments the site knows, as the reference database lists them.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"

namespace tovaro::sample_site {

struct SiteCatalog {
    struct Prefecture {
        std::string areaCtgr;
        std::string areaAlpha;
        std::set<std::string> cityAlphas;
        std::vector<std::string> cityOrder; // the same cities in ID order
    };
    // A top-level job category and its sub-categories, address segments trimmed.
    struct Category {
        std::string alpha;
        std::vector<std::string> subAlphas; // in ID order
    };
    std::vector<Prefecture> prefectures; // in ID order
    std::set<std::string> jobAlphas;     // trimmed
    std::vector<Category> categories;    // in ID order; a sub-category before the first category is left out
};

// Reads T01_AREA, T02_CITY and T03_JOB (a two-character JobCode is a top-level category); a city of no listed
// prefecture is left out. Fails when the file is missing, is not a database or lacks one of the tables, with the
// reason.
Result<SiteCatalog> LoadSiteCatalog(const std::filesystem::path& dbPath);

} // namespace tovaro::sample_site
