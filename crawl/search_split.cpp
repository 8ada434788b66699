/*
 * Builds the narrower searches that replace a search in complete mode. UserScope turns the user's
 * place and category into a SearchScope, and ScopePath gives its address. SplitScope tries the
 * kinds of split in a fixed order and returns the first that yields anything. Each narrower scope
 * clears the field it was split by to -1, or sets typesSplit or sortsSplit, so splitting it again
 * moves on to the next kind and ends after the sort orders. SplitSource builds the category tree
 * once and reads the cities from the database on every call.
 */
#include "crawl/search_split.h"

#include <algorithm>

#include "crawl/search_address.h"

namespace tovaro {

namespace {

// One more than the highest sortOrder; matches the six entries of kSortSegments.
constexpr int kSortOrders = 6;

std::vector<SearchScope> SplitByCity(const SearchScope& scope, SplitSource& source)
{
    std::vector<SearchScope> narrower;
    for (const std::string& areaPath : source.CityAreaPaths(scope.prefecturePlace)) {
        SearchScope city = scope;
        city.areaPath = areaPath;
        // -1 keeps the city scope from being split by city again.
        city.prefecturePlace = -1;
        narrower.push_back(std::move(city));
    }
    return narrower;
}

std::vector<SearchScope> SplitByCategory(const SearchScope& scope, const SplitSource& source)
{
    std::vector<SearchScope> narrower;
    for (const std::string& code : source.SubCategoryCodes(scope.categoryNode)) {
        SearchScope sub = scope;
        sub.jobCode = code;
        // -1 keeps the sub-category scope from being split by category again.
        sub.categoryNode = -1;
        narrower.push_back(std::move(sub));
    }
    return narrower;
}

// Each chosen type on its own, or each type when none was chosen; none when one was chosen.
std::vector<SearchScope> SplitByType(const SearchScope& scope)
{
    const auto chosen = std::count(scope.employmentTypes.begin(), scope.employmentTypes.end(), true);
    std::vector<SearchScope> narrower;
    // With exactly one type chosen there is nothing to narrow, and SplitScope moves on to sort
    // orders. Types {1,0,1,0,0,0,0} give two scopes, and no type chosen gives seven.
    if (chosen == 1)
        return narrower;
    for (std::size_t t = 0; t < scope.employmentTypes.size(); ++t) {
        if (chosen > 0 && !scope.employmentTypes[t])
            continue;
        SearchScope one = scope;
        one.employmentTypes = {};
        one.employmentTypes[t] = true;
        // The flag marks the scope so SplitScope never splits it by type again.
        one.typesSplit = true;
        narrower.push_back(std::move(one));
    }
    return narrower;
}

std::vector<SearchScope> SplitBySort(const SearchScope& scope)
{
    std::vector<SearchScope> narrower;
    for (int sort = 0; sort < kSortOrders; ++sort) {
        // The scope's own sort order is the search being replaced, so five scopes result.
        if (sort == scope.sortOrder)
            continue;
        SearchScope other = scope;
        other.sortOrder = sort;
        other.sortsSplit = true;
        narrower.push_back(std::move(other));
    }
    return narrower;
}

} // namespace

SearchScope UserScope(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place,
                      const SearchSnapshot::Category& category, const std::string& areaPath)
{
    SearchScope scope;
    scope.areaPath = areaPath;
    // Only a whole prefecture with an area path can split into cities; city places get -1.
    scope.prefecturePlace = snapshot.prefecture == 0 && !areaPath.empty() ? place.index : -1;
    scope.jobCode = category.code;
    // Only a top-level category (level 0) can split into sub-categories.
    scope.categoryNode = category.level == 0 ? category.node : -1;
    scope.employmentTypes = snapshot.employmentTypes;
    scope.freeWord = snapshot.freeWord;
    scope.sortOrder = snapshot.sortOrder;
    return scope;
}

std::string ScopePath(const SearchScope& scope)
{
    return SearchPath(scope.areaPath, scope.jobCode,
                      BuildOptionPart(scope.employmentTypes, scope.freeWord, scope.sortOrder));
}

// An unreadable category list leaves the tree empty, so no category splits follow.
SplitSource::SplitSource(ReferenceDatabase& db) : db_(db), tree_(BuildCategoryTree(db.ReadJobCategories().ValueOr({})))
{
}

std::vector<std::string> SplitSource::CityAreaPaths(int place)
{
    std::vector<std::string> paths;
    // The check-list position is 0-based, while the database is asked with place + 1, matching the
    // 1..47 count of snapshot.prefecture.
    for (const SjisText& name : db_.ReadCityNames(place + 1).ValueOr({})) {
        const auto row = db_.ReadCityPart(place + 1, name);
        // A city whose row fails to read or is absent is left out.
        if (row.Ok() && *row)
            paths.push_back(AreaPath(**row));
    }
    return paths;
}

std::vector<std::string> SplitSource::SubCategoryCodes(int node) const
{
    std::vector<std::string> codes;
    for (const CategoryNode& n : tree_)
        if (n.level == 1 && n.parent == node)
            codes.push_back(n.code);
    return codes;
}

std::vector<SearchScope> SplitScope(const SearchScope& scope, SplitSource& source)
{
    if (scope.prefecturePlace >= 0) {
        auto narrower = SplitByCity(scope, source);
        if (!narrower.empty())
            return narrower;
    }
    if (scope.categoryNode >= 0) {
        auto narrower = SplitByCategory(scope, source);
        if (!narrower.empty())
            return narrower;
    }
    if (!scope.typesSplit) {
        auto narrower = SplitByType(scope);
        if (!narrower.empty())
            return narrower;
    }
    // Once the sort orders have been tried, the scope cannot be narrowed further and the result is
    // empty.
    if (!scope.sortsSplit)
        return SplitBySort(scope);
    return {};
}

} // namespace tovaro
