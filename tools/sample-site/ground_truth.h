#pragma once
// The ground-truth file: one JSON object per page served, UTF-8, telling what a correct reader
// takes from that response. Nothing here fails.

#include <string>
#include <string_view>

#include "tools/sample-site/faults.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// One line of the ground-truth file (JSON, no line end) for a page served with `fault`.
// A page that failed, was reset or was cut short gives the row a reader writes for a page
// that did not arrive, and a result page that did not arrive gives no visits.
std::string TruthLine(const Page& page, Fault fault, std::string_view baseUrl);

} // namespace tovaro::sample_site
