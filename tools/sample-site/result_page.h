#pragma once
// The result page of a search path, and what a correct reader visits from it.

#include <string>

#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// The result page for `path` (a search path, already recognised), drawn from (seed, path).
Page DrawResultPage(const std::string& path, const SiteOptions& options);

} // namespace tovaro::sample_site
