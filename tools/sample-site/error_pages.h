#pragma once
// The fixed bodies of the site's error answers.

#include <string>

namespace tovaro::sample_site {

// The body of an HTTP 500 answer.
std::string ServerErrorBody();
// The body of a 404 answer.
std::string NotFoundBody();
// The body of a maintenance page, answered with HTTP 200 in place of a page.
std::string MaintenanceBody();

} // namespace tovaro::sample_site
