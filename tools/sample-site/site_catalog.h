#pragma once
// The address segments the site knows, as the reference database lists them.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// Reads T01_AREA, T02_CITY and T03_JOB. Nothing on failure, with the reason in `error`.
std::optional<SiteCatalog> LoadSiteCatalog(const std::filesystem::path& dbPath, std::string& error);

} // namespace tovaro::sample_site
