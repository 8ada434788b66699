#pragma once
// What the drawing of a page takes (the site's options) and gives (the page and the values a
// correct reader must extract from it). Texts are UTF-8 throughout: the page bytes as served, and
// the expected CSV values as they read after the Shift-JIS file is converted back to UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract/job_record.h"
#include "tools/sample-site/content_faults.h"

namespace tovaro::sample_site {

struct SiteOptions {
    std::uint64_t seed = 1;
    int maxPostings = 8;                 // counted links per result page, at most
    std::optional<long long> pagesTotal; // when set, every result page reports this total
    std::size_t pageKb = 24;             // pages are padded to at least this size
    bool badUtf8 = false;                // invalid UTF-8 and NUL bytes in every page's head
    double sharedPostings = 0;           // share (0..1) of counted links drawn from the site-wide pool
    int newPostings = 0;                 // counted links each result page lists beyond its own draw
    double repeatedPostings = 0;         // share (0..1) of counted links a result page lists twice
    ContentSwitches content;             // redesigned pages, renamed data items, odd characters, markup
    // Result pages select from a population of postings (see population.h) and list the first
    // perPage of them; off: each result page is drawn from (seed, path) alone, as the options
    // maxPostings, pagesTotal, sharedPostings and newPostings describe.
    bool population = true;
    int perPage = 30;
};

enum class PageKind { Search, Detail, HwDetail, NotFound };

// What a correct reader visits from one result page.
struct SearchTruth {
    long long total = 0;             // the number after the total marker
    std::vector<std::string> listed; // every link a reader counts, in page order
    std::vector<std::string> visits; // the links a reader visits: listed, cut at the total
    // A result page of the population: every posting the search matches, the listed ones and the
    // rest, in path order (what the site holds for these conditions); none for a drawn page.
    std::optional<std::vector<std::string>> matches;
};

struct Page {
    int status = 404;
    PageKind kind = PageKind::NotFound;
    std::string path; // the path part of the request target
    std::string body;
    std::size_t cutAt = 0; // a body offset inside the head: a body cut here holds no marker
    Utf8Row row;           // detail pages: the expected CSV row (UTF-8), 指定エリア/指定職種 empty
    bool unmarked = false; // detail pages after a redesign: a reader takes nothing from them
    // Detail pages with characters that have no Shift-JIS form: the row with those characters
    // standing as themselves in 会社名（店舗名） and 求人内容 instead of "?".
    std::optional<Utf8Row> utf8Row;
    SearchTruth search; // result pages
};

} // namespace tovaro::sample_site
