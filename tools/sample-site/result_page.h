#pragma once
// The result page of a search path, and what a correct reader visits from it.

#include <string>
#include <vector>

#include "tools/sample-site/population.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// The result page for `path` (a search path, already recognised), drawn from (seed, path).
//
// With options.sharedPostings, each counted link is, with that chance, replaced by a posting of a
// pool of 12 drawn from the seed alone, the same paths on every result page; a page never lists one
// twice. With options.newPostings N, a page that finds anything lists N more counted links (fresh
// paths) among or right after the ones a reader visits without them, and reports a total N higher:
// a reader visits what it visited without them plus the N new ones, and nothing else. A page that
// finds nothing stays as it is. Without either option a page is what it always was, byte for byte.
Page DrawResultPage(const std::string& path, const SiteOptions& options);

// The result page for `path` in the population model: `matches` (what the search selects, in its
// sort order) gives the total, the first options.perPage of them are listed in that order, some
// preceded by a listing a reader must not take; a search that matches nothing shows a few
// recommendations that no reader may visit.
Page DrawPopulationPage(const std::string& path, const std::vector<Posting>& matches, const SiteOptions& options);

} // namespace tovaro::sample_site
