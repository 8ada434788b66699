#pragma once
// The detail page of an ordinary posting, and the CSV row a correct reader writes for it.

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// The detail page at `path` for posting `id`, drawn from (seed, id). The row's 掲載ページURL is
// `baseUrl` followed by `path`; `minBytes` pads the page beyond options.pageKb.
Page DrawDetailPage(const std::string& path, const std::string& id, std::string_view baseUrl, std::size_t minBytes,
                    const SiteOptions& options);

} // namespace tovaro::sample_site
