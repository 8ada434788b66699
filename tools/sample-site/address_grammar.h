#pragma once
// The site's addresses: which paths are detail pages, which are result lists, and which answer 404.
//
//   /jobdetail/DIGITS/ and /hw-jobdetail/DIGITS/                   detail pages
//   /[REGION/jlist/PREFECTURE/[CITY/]]JOB/[TYPES/][wrdWORD/][SORT/]  result lists
//
// REGION, PREFECTURE, CITY and JOB are segments the catalog lists, the city one of its prefecture's;
// TYPES is employment-type codes joined by "-" in check-box order, WORD a form-encoded UTF-8 free word
// in the encoding the site's own forms produce, SORT one of the sort orders.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/sample-site/site_catalog.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// The segments of a path that starts with "/": the texts between slashes.
std::vector<std::string> SplitPath(std::string_view path);

// A text as the site's forms send it: unreserved bytes as they are, " " as "+", the rest as
// lower-case %xx.
std::string FormEncode(std::string_view utf8);
// The text FormEncode would have given, or nothing when `text` holds a bad escape.
std::optional<std::string> FormDecode(std::string_view text);

// The conditions of a search path, as positions in the catalog.
struct SearchAddress {
    int prefecture = -1; // none: the whole country
    int city = -1;       // in the prefecture's cityOrder; none: the whole prefecture
    int category = 0;    // top-level category
    int sub = -1;        // in the category's subAlphas; none: the whole category
    unsigned types = 0;  // employment types, bit i for the i-th code in check-box order; 0: any
    std::string word;    // the free word (UTF-8); empty: none
    int sort = 0;        // 0: the site's own order, 1..5 the sort segments in order
};

// What a path addresses.
struct Address {
    PageKind kind = PageKind::NotFound;
    std::string id;       // detail pages: the posting's number
    SearchAddress search; // result pages
};

class AddressGrammar {
public:
    explicit AddressGrammar(const SiteCatalog& catalog);

    // What `path` (no query) addresses; NotFound for anything outside the grammar above.
    Address Parse(const std::string& path) const;

private:
    std::optional<SearchAddress> ParseSearch(const std::vector<std::string>& segments) const;
    // The job segment at `i` into `search`; false when there is none or the catalog lacks it.
    bool ReadJob(const std::vector<std::string>& segments, std::size_t i, SearchAddress& search) const;

    std::map<std::string, int> prefectureByArea_; // key: AreaCtgr + "/" + AreaAlpha
    std::vector<std::map<std::string, int>> cityIndex_;
    std::map<std::string, std::pair<int, int>> jobByAlpha_; // category, sub (-1 for a category)
};

} // namespace tovaro::sample_site
