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
#include <set>
#include <string>
#include <string_view>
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

// What a path addresses.
struct Address {
    PageKind kind = PageKind::NotFound;
    std::string id; // detail pages: the posting's number
};

class AddressGrammar {
public:
    explicit AddressGrammar(const SiteCatalog& catalog);

    // What `path` (no query) addresses; NotFound for anything outside the grammar above.
    Address Parse(const std::string& path) const;

private:
    bool IsSearchPath(const std::vector<std::string>& segments) const;

    std::map<std::string, std::set<std::string>> citiesByArea_; // key: AreaCtgr + "/" + AreaAlpha
    std::set<std::string> jobAlphas_;
};

} // namespace tovaro::sample_site
