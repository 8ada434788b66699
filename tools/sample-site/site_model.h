#pragma once
// The pages of the local stand-in site and the values a correct reader must extract from them.
// Everything here is a pure function of the site catalog, the options and the requested path, so
// the same seed always gives the same pages. Texts are UTF-8 throughout: the page bytes as served,
// and the expected CSV values as they read after the Shift-JIS file is converted back to UTF-8.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "extract/job_record.h"

namespace tovaro::sample_site {

// The address segments the site knows, as the reference database lists them.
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

struct SiteOptions {
    std::uint64_t seed = 1;
    int maxPostings = 8;                  // counted links per result page, at most
    std::optional<long long> pagesTotal;  // when set, every result page reports this total
    std::size_t pageKb = 24;              // pages are padded to at least this size
    bool badUtf8 = false;                 // invalid UTF-8 and NUL bytes in every page's head
};

enum class PageKind { Search, Detail, HwDetail, NotFound };

// What a correct reader visits from one result page.
struct SearchTruth {
    long long total = 0;             // the number after the total marker
    std::vector<std::string> listed; // every link a reader counts, in page order
    std::vector<std::string> visits; // the links a reader visits: listed, cut at the total
};

struct Page {
    int status = 404;
    PageKind kind = PageKind::NotFound;
    std::string path;       // the path part of the request target
    std::string body;
    std::size_t cutAt = 0;  // a body offset inside the head: a body cut here holds no marker
    JobRecord row;          // detail pages: the expected CSV row (UTF-8), 指定エリア/指定職種 empty
    SearchTruth search;     // result pages
};

// How a response goes wrong, if at all.
enum class Fault { None, Fail, Reset, Truncate, Stall };

struct FaultSwitches {
    double failRate = 0;
    double resetRate = 0;
    double truncateRate = 0;
    std::string stallPath; // a path containing this stalls; empty: none
};

class SiteModel {
public:
    SiteModel(SiteCatalog catalog, SiteOptions options);

    // The page for a request target (path, optionally with a query, which is ignored).
    // `baseUrl` is the site's address without a trailing "/"; `minBytes` pads the page further.
    Page Render(std::string_view target, std::string_view baseUrl, std::size_t minBytes = 0) const;

    // The same fault for the same (seed, path), whatever the order of requests.
    Fault DecideFault(std::string_view path, const FaultSwitches& switches) const;

    const SiteOptions& Options() const { return options_; }

private:
    bool IsSearchPath(const std::vector<std::string>& segments) const;
    Page RenderSearch(const std::string& path) const;
    Page RenderDetail(const std::string& path, const std::string& id, std::string_view baseUrl,
                      std::size_t minBytes) const;
    Page RenderHwDetail(const std::string& path, const std::string& id, std::string_view baseUrl,
                        std::size_t minBytes) const;

    SiteCatalog catalog_;
    std::map<std::string, const SiteCatalog::Prefecture*> byAlpha_; // key: AreaCtgr + "/" + AreaAlpha
    SiteOptions options_;
};

// The body of an HTTP 500 answer.
std::string ServerErrorBody();
// The body of a 404 answer.
std::string NotFoundBody();

// One line of the ground-truth file (JSON, no line end) for a page served with `fault`.
// A page that failed, was reset or was cut short gives the row a reader writes for a page
// that did not arrive, and a result page that did not arrive gives no visits.
std::string TruthLine(const Page& page, Fault fault, std::string_view baseUrl);

} // namespace tovaro::sample_site
