/*
 * Routes a request to the drawing for its page kind. The grammar built from the catalog parses the
 * path with any query dropped. Detail, service-detail and result paths go to their own drawers,
 * and anything else gets a 404 page. Result pages come from the posting population when that
 * option is on.
 */
#include "tools/sample-site/site_model.h"

#include <utility>

#include "tools/sample-site/detail_page.h"
#include "tools/sample-site/error_pages.h"
#include "tools/sample-site/hw_detail_page.h"
#include "tools/sample-site/population.h"
#include "tools/sample-site/result_page.h"

namespace tovaro::sample_site {

SiteModel::SiteModel(const SiteCatalog& catalog, SiteOptions options)
    : catalog_(catalog), grammar_(catalog), options_(std::move(options))
{
}

Page SiteModel::Render(std::string_view target, std::string_view baseUrl, std::size_t minBytes) const
{
    const std::string path(target.substr(0, target.find('?')));
    const Address address = grammar_.Parse(path);
    switch (address.kind) {
    case PageKind::Detail:
        return DrawDetailPage(path, address.id, baseUrl, minBytes, options_);
    case PageKind::HwDetail:
        return DrawHwDetailPage(path, address.id, baseUrl, minBytes, options_);
    case PageKind::Search:
        // Population pages list the postings that match the parsed search, drawn from the catalog
        // and the seed.
        if (options_.population)
            return DrawPopulationPage(path, MatchingPostings(catalog_, options_.seed, address.search), options_);
        return DrawResultPage(path, options_);
    case PageKind::NotFound:
        break;
    }
    // A default Page keeps status 404 and kind NotFound, so only the path and body are set.
    Page page;
    page.path = path;
    page.body = NotFoundBody();
    return page;
}

Fault SiteModel::DecideFault(std::string_view path, const FaultSwitches& switches) const
{
    // The qualified name calls the free function, not this member of the same name.
    return tovaro::sample_site::DecideFault(options_.seed, path, switches);
}

} // namespace tovaro::sample_site
