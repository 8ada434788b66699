#pragma once
// Complete mode: a search whose total is larger than its one result page lists is replaced by
// narrower searches, each still one result page. The order: a prefecture into its cities, a
// top-level category into its sub-categories, then each employment type on its own (when none or
// several were chosen), then each other sort order, whose first pages differ.

#include <array>
#include <string>
#include <vector>

#include "crawl/category_tree.h"
#include "crawl/search_snapshot.h"
#include "refdata/reference_database.h"

namespace tovaro {

// One search's conditions, as far as they can still be narrowed.
struct SearchScope {
    std::string areaPath;     // as LookupAreaPath gives it; empty: no area
    int prefecturePlace = -1; // check-list position of a whole prefecture that splits into cities; -1: none
    std::string jobCode;      // JobAlpha
    int categoryNode = -1;    // flat node of a top-level category that splits into sub-categories; -1: none
    std::array<bool, 7> employmentTypes{};
    bool typesSplit = false; // the types are one each already
    SjisText freeWord;
    int sortOrder = 0;       // 0..5
    bool sortsSplit = false; // the sort orders were tried already
};

// The scope of the search the user chose for `place` and `category`, whose area path is `areaPath`.
SearchScope UserScope(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place,
                      const SearchSnapshot::Category& category, const std::string& areaPath);

// The search path of a scope, as SearchPath builds it for the user's own search.
std::string ScopePath(const SearchScope& scope);

// Where the narrower searches come from: the reference database's cities and the category tree.
// A city or category list that cannot be read gives no narrower searches of that kind.
class SplitSource {
public:
    explicit SplitSource(ReferenceDatabase& db);

    // The area paths of the cities of the prefecture at check-list position `place`, in list order.
    std::vector<std::string> CityAreaPaths(int place);
    // The codes of the sub-categories of the flat node `node`, in tree order.
    std::vector<std::string> SubCategoryCodes(int node) const;

private:
    ReferenceDatabase& db_;
    std::vector<CategoryNode> tree_;
};

// The narrower searches that replace `scope`, in the order above; none when nothing is left to split by.
std::vector<SearchScope> SplitScope(const SearchScope& scope, SplitSource& source);

} // namespace tovaro
