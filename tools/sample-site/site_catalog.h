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
    };
    std::vector<Prefecture> prefectures; // in ID order
    std::set<std::string> jobAlphas;     // trimmed
};

// Reads T01_AREA, T02_CITY and T03_JOB; a city of no listed prefecture is left out. Fails when the
// file is missing, is not a database or lacks one of the tables, with the reason.
Result<SiteCatalog> LoadSiteCatalog(const std::filesystem::path& dbPath);

} // namespace tovaro::sample_site
