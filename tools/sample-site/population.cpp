#include "tools/sample-site/population.h"

#include <algorithm>
#include <cmath>

#include "tools/sample-site/site_random.h"

namespace tovaro::sample_site {

namespace {

constexpr int kTypeCount = 7;
// How often each employment type is a posting's first, in check-box order (percent).
constexpr std::array<int, kTypeCount> kTypeShares{50, 22, 8, 9, 3, 3, 5};
// Postings of one (prefecture, category) get numbers from a block of their own, so no two collide.
constexpr std::uint32_t kFirstNumber = 10000000;
constexpr std::uint32_t kCellBlock = 10000;

// An index in [0, weights) drawn with the weight 1 / (i + 1): the first entries hold most postings.
int DrawRanked(Rng& rng, const std::vector<double>& cumulative)
{
    if (cumulative.empty())
        return 0;
    const double roll = static_cast<double>(rng.Next() % 1000000) / 1000000.0 * cumulative.back();
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), roll);
    return static_cast<int>(std::min<std::ptrdiff_t>(it - cumulative.begin(), std::ssize(cumulative) - 1));
}

std::vector<double> RankedWeights(std::size_t n)
{
    std::vector<double> cumulative;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        cumulative.push_back(sum += 1.0 / static_cast<double>(i + 1));
    return cumulative;
}

unsigned DrawTypes(Rng& rng)
{
    int roll = rng.Range(0, 99);
    int first = 0;
    while (first + 1 < kTypeCount && roll >= kTypeShares[static_cast<std::size_t>(first)])
        roll -= kTypeShares[static_cast<std::size_t>(first++)];
    unsigned types = 1u << first;
    if (rng.Chance(30))
        types |= 1u << rng.Range(0, kTypeCount - 1);
    return types;
}

// The postings of prefecture `p` and category `c`.
std::vector<Posting> CellPostings(const SiteCatalog& catalog, std::uint64_t seed, std::size_t p, std::size_t c)
{
    const auto& prefecture = catalog.prefectures[p];
    const auto& category = catalog.categories[c];
    Rng rng = MakeRng(seed, "population", prefecture.areaAlpha + "/" + category.alpha);
    // Larger prefectures (more cities) hold more postings; some cells hold only a few.
    const double scale = 1.0 + static_cast<double>(prefecture.cityOrder.size()) / 60.0;
    const int count = rng.Chance(10) ? rng.Range(0, 25) : static_cast<int>(rng.Range(40, 420) * scale);
    const std::vector<double> cities = RankedWeights(prefecture.cityOrder.size());
    const std::vector<double> subs = RankedWeights(category.subAlphas.size());
    const auto cell = static_cast<std::uint32_t>(p * catalog.categories.size() + c);
    std::vector<Posting> postings;
    postings.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        Posting posting;
        posting.service = rng.Chance(20);
        const std::uint32_t number = kFirstNumber + cell * kCellBlock + static_cast<std::uint32_t>(k);
        posting.path = (posting.service ? "/hw-jobdetail/" : "/jobdetail/") + std::to_string(number) + "/";
        posting.city = DrawRanked(rng, cities);
        posting.sub = DrawRanked(rng, subs);
        posting.types = DrawTypes(rng);
        for (auto& key : posting.keys)
            key = static_cast<std::uint32_t>(rng.Next());
        postings.push_back(std::move(posting));
    }
    return postings;
}

// A posting carries a free word with a chance of its own for each word.
bool HasWord(std::uint64_t seed, const std::string& word, const std::string& path)
{
    return UnitDraw(seed, "word:" + word, path) < 0.35;
}

bool Matches(const Posting& posting, std::uint64_t seed, const SearchAddress& search)
{
    return (search.city < 0 || posting.city == search.city) && (search.sub < 0 || posting.sub == search.sub) &&
           (search.types == 0 || (posting.types & search.types) != 0) &&
           (search.word.empty() || HasWord(seed, search.word, posting.path));
}

} // namespace

std::vector<Posting> MatchingPostings(const SiteCatalog& catalog, std::uint64_t seed, const SearchAddress& search)
{
    std::vector<Posting> found;
    const auto c = static_cast<std::size_t>(search.category);
    if (c >= catalog.categories.size())
        return found;
    for (std::size_t p = 0; p < catalog.prefectures.size(); ++p) {
        if (search.prefecture >= 0 && p != static_cast<std::size_t>(search.prefecture))
            continue;
        for (auto& posting : CellPostings(catalog, seed, p, c))
            if (Matches(posting, seed, search))
                found.push_back(std::move(posting));
    }
    const auto key = static_cast<std::size_t>(std::clamp(search.sort, 0, 5));
    std::stable_sort(found.begin(), found.end(),
                     [key](const Posting& a, const Posting& b) { return a.keys[key] < b.keys[key]; });
    return found;
}

} // namespace tovaro::sample_site
