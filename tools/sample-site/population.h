#pragma once
// The site's postings as a population: every posting has its place, category, employment types and
// the keys its sort orders go by, so that a search selects exactly the postings that match it. The
// population is a pure function of the seed and the catalog; nothing here fails.
//
// Each (prefecture, top-level category) holds its own postings, a few dozen to well over a thousand,
// spread over the prefecture's cities and the category's sub-categories with a few of each holding
// most of them, as on a real site. Each posting has one or two employment types.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample-site/address_grammar.h"
#include "tools/sample-site/site_catalog.h"

namespace tovaro::sample_site {

struct Posting {
    std::string path;                    // "/jobdetail/N/" or "/hw-jobdetail/N/"
    bool service = false;                // a public-employment-service posting
    int city = 0;                        // in its prefecture's cityOrder
    int sub = 0;                         // in its category's subAlphas; 0 when the category has none
    unsigned types = 0;                  // bit i: the i-th employment type in check-box order
    std::array<std::uint32_t, 6> keys{}; // ascending keys of the site's own order and the five sorts
};

// Every posting `search` matches, in the order its sort asks for.
std::vector<Posting> MatchingPostings(const SiteCatalog& catalog, std::uint64_t seed, const SearchAddress& search);

} // namespace tovaro::sample_site
