#pragma once
// The detail page of a posting from the public employment service, and the CSV row a correct
// reader writes for it.

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// The 応募先 of every service posting, whether its page arrived or not.
inline constexpr std::string_view kServiceApplyTo = "（ハローワーク求人）";

// The service detail page at `path` for posting `id`, drawn from (seed, id). The row's 掲載ページURL
// is `baseUrl` followed by `path`; `minBytes` pads the page beyond options.pageKb.
Page DrawHwDetailPage(const std::string& path, const std::string& id, std::string_view baseUrl, std::size_t minBytes,
                      const SiteOptions& options);

} // namespace tovaro::sample_site
