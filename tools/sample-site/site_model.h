#pragma once
// The local stand-in site as a whole: the page for a request target and the fault it gets. Everything
// here is a pure function of the site catalog, the options and the requested path, so the same seed
// always gives the same pages.

#include <cstddef>
#include <string_view>

#include "tools/sample-site/address_grammar.h"
#include "tools/sample-site/faults.h"
#include "tools/sample-site/site_catalog.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

class SiteModel {
public:
    SiteModel(const SiteCatalog& catalog, SiteOptions options);

    // The page for a request target (path, optionally with a query, which is ignored): a detail
    // page, a result page, or a 404 page for anything else.
    // `baseUrl` is the site's address without a trailing "/"; `minBytes` pads the page further.
    Page Render(std::string_view target, std::string_view baseUrl, std::size_t minBytes = 0) const;

    // The same fault for the same (seed, path), whatever the order of requests.
    Fault DecideFault(std::string_view path, const FaultSwitches& switches) const;

    const SiteOptions& Options() const { return options_; }

private:
    SiteCatalog catalog_;
    AddressGrammar grammar_;
    SiteOptions options_;
};

} // namespace tovaro::sample_site
