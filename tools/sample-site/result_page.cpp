#include "tools/sample-site/result_page.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "tools/sample-site/page_frame.h"
#include "tools/sample-site/site_random.h"
#include "tools/sample-site/vocabulary.h"

namespace tovaro::sample_site {

namespace {

// The site-wide pool that --shared-postings draws from: few enough that searches meet the same
// postings often, more than the most counted links a page draws (8), so a page never lists one twice.
constexpr int kSharedPoolSize = 12;

struct Listing {
    enum Kind { Ordinary, Service, FarMark, OtherMark, Embedded } kind;
    std::string id;
    bool added = false; // one of --new-postings: its title and place come from a draw of their own
};

std::string LinkOf(const Listing& l)
{
    return l.kind == Listing::Service ? "/hw-jobdetail/" + l.id + "/" : "/jobdetail/" + l.id + "/";
}

// Only ordinary and service listings are counted: the others carry a kind mark a reader must not
// take, or a link that does not open its item.
bool IsCounted(const Listing& l)
{
    return l.kind == Listing::Ordinary || l.kind == Listing::Service;
}

void AppendListing(std::vector<std::string>& items, const Listing& l, const std::string& title, const std::string& area)
{
    const std::string link = LinkOf(l);
    switch (l.kind) {
    case Listing::Ordinary:
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("D"), Q("area"), Q(area)});
        break;
    case Listing::Service:
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("H"), Q("area"), Q(area)});
        break;
    case Listing::FarMark: // the kind mark stands five items after the link
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("area"), Q(area), Q("D")});
        break;
    case Listing::OtherMark:
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("P"), Q("area"), Q(area)});
        break;
    case Listing::Embedded: // the link does not open its item
        items.insert(items.end(), {"{\\\"href\\\":" + Q(link) + "}", Q("title"), Q(title), Q("D")});
        break;
    }
}

std::string EightDigits(Rng& rng)
{
    return std::to_string(rng.Range(10000000, 99999999));
}

// How many postings a page lists and the total it reports. Most searches list a handful of
// postings with a larger total; some report fewer than they list; a few find nothing and show
// recommendations that no reader may visit (`empty`).
struct ResultSize {
    bool empty = false;
    int count = 0;
    long long total = 0;
};

ResultSize DrawResultSize(Rng& rng, const SiteOptions& options)
{
    const int roll = rng.Range(0, 99);
    const bool empty = !options.pagesTotal && roll < 8;
    int count = empty ? rng.Range(2, 4) : std::min(rng.Range(2, 8), std::max(options.maxPostings, 0));
    long long total = 0;
    if (!empty)
        total = (roll < 25 && count >= 2) ? count - rng.Range(1, count - 1) : count + rng.Range(0, 480);
    if (options.pagesTotal)
        total = *options.pagesTotal;
    return {empty, count, total};
}

// `count` counted listings, some preceded by one that is not counted.
std::vector<Listing> DrawListings(Rng& rng, int count)
{
    std::vector<Listing> listings;
    for (int i = 0; i < count; ++i) {
        if (rng.Chance(20)) {
            const Listing::Kind kind = rng.Chance(50) ? Listing::FarMark
                                                      : (rng.Chance(50) ? Listing::OtherMark : Listing::Embedded);
            listings.push_back({kind, EightDigits(rng)});
        }
        listings.push_back({rng.Chance(20) ? Listing::Service : Listing::Ordinary, EightDigits(rng)});
    }
    return listings;
}

// Pool posting `k`: the same path on every result page of a site with this seed.
Listing PoolListing(std::uint64_t seed, int k)
{
    Rng rng = MakeRng(seed, "shared-posting", std::to_string(k));
    const Listing::Kind kind = rng.Chance(20) ? Listing::Service : Listing::Ordinary;
    return {kind, EightDigits(rng)};
}

// Replaces each counted listing, with the chance `share`, by a posting of the pool that this page does
// not list yet. The draw is the page's own, so the other listings keep their paths.
void ShareListings(std::vector<Listing>& listings, const std::string& path, std::uint64_t seed, double share)
{
    if (share <= 0)
        return;
    Rng rng = MakeRng(seed, "shared", path);
    std::vector<bool> used(kSharedPoolSize, false);
    int left = kSharedPoolSize;
    for (auto& l : listings) {
        if (!IsCounted(l))
            continue;
        const double roll = static_cast<double>(rng.Next() % 1000000) / 1000000.0;
        if (roll >= share || left == 0)
            continue;
        int k = rng.Range(0, kSharedPoolSize - 1);
        while (used[static_cast<std::size_t>(k)])
            k = (k + 1) % kSharedPoolSize;
        used[static_cast<std::size_t>(k)] = true;
        --left;
        l = PoolListing(seed, k);
    }
}

// Lists each counted listing, with the chance `share`, a second time right after the next counted
// listing (or last), as a list that shows a posting in two places. The draw is the page's own, so the
// other listings keep their paths and places; the total stays what the page says.
void RepeatListings(std::vector<Listing>& listings, const std::string& path, std::uint64_t seed, double share)
{
    if (share <= 0)
        return;
    Rng rng = MakeRng(seed, "repeated", path);
    std::vector<Listing> repeated;
    std::vector<Listing> waiting; // the copy that goes after the next counted listing
    for (Listing& l : listings) {
        const bool counted = IsCounted(l);
        repeated.push_back(l);
        if (!counted)
            continue;
        repeated.insert(repeated.end(), waiting.begin(), waiting.end());
        waiting.clear();
        if (static_cast<double>(rng.Next() % 1000000) / 1000000.0 < share)
            waiting.push_back(l);
    }
    repeated.insert(repeated.end(), waiting.begin(), waiting.end());
    listings = std::move(repeated);
}

// How many counted listings a reader visits: those before the cut at the total.
int VisitedCount(const ResultSize& size)
{
    return size.total < 1 ? 0 : static_cast<int>(std::min<long long>(size.total, size.count));
}

// Inserts `count` fresh counted listings, each before one of the first `visited` counted listings or
// right after the last of them, so that every listing visited without them is still visited once the
// total grows by `count`, and none that was cut off comes in. The k-th insertion (its path and where it
// goes) is the same whatever `count`, so a larger count adds to the postings of a smaller one.
void AddNewListings(std::vector<Listing>& listings, int visited, Rng& rng, int count)
{
    std::vector<std::vector<Listing>> before(static_cast<std::size_t>(visited) + 1);
    for (int k = 0; k < count; ++k) {
        const Listing::Kind kind = rng.Chance(20) ? Listing::Service : Listing::Ordinary;
        Listing fresh{kind, EightDigits(rng), true};
        before[static_cast<std::size_t>(rng.Range(0, visited))].push_back(std::move(fresh));
    }
    std::vector<Listing> merged;
    std::size_t counted = 0;
    const auto insertSlot = [&](std::size_t slot) {
        if (slot < before.size())
            merged.insert(merged.end(), before[slot].begin(), before[slot].end());
    };
    for (auto& l : listings) {
        if (IsCounted(l))
            insertSlot(counted++);
        merged.push_back(std::move(l));
    }
    for (; counted < before.size(); ++counted)
        insertSlot(counted);
    listings = std::move(merged);
}

// Appends every listing to the page data `items` and the counted ones to `listed`; gives the HTML
// cards of the counted ones. Added listings draw their title and place from `addedRng`, so the
// others keep theirs.
std::string ListPostings(Rng& rng, Rng& addedRng, const std::vector<Listing>& listings, std::vector<std::string>& items,
                         std::vector<std::string>& listed)
{
    std::string cards;
    for (const auto& l : listings) {
        Rng& draw = l.added ? addedRng : rng;
        const std::string title = draw.Pick(kJobTypes) + "【" + draw.Pick(kTags) + "】";
        const Location& loc = kLocations[static_cast<std::size_t>(draw.Range(0, kLocations.size() - 1))];
        AppendListing(items, l, title, std::string(loc.prefecture) + std::string(loc.city));
        if (IsCounted(l)) {
            listed.push_back(LinkOf(l));
            cards += "<li class=\"_card_a1b2\"><a href=\"" + listed.back() + "\">" + title + "</a></li>\n";
        }
    }
    return cards;
}

// A reader visits the listed links in page order, no more than the total.
std::vector<std::string> Visits(const std::vector<std::string>& listed, long long total)
{
    if (total < 1)
        return {};
    return {listed.begin(), listed.begin() + static_cast<long long>(std::min<long long>(total, listed.size()))};
}

// The page data, body and truth of a result page listing `listings` under `size`.
void FillResultPage(Page& page, const std::vector<Listing>& listings, const ResultSize& size,
                    const std::string& perPage, Rng& rng, Rng& addedRng, const SiteOptions& options)
{
    std::vector<std::string> items{Q("6:["),
                                   Q("$"),
                                   Q("$L2c"),
                                   "null",
                                   Q("searchResult"),
                                   Q("totalCount"),
                                   std::to_string(size.total),
                                   Q("perPage"),
                                   perPage,
                                   Q(size.empty ? "recommend" : "jobs")};
    const std::string cards = ListPostings(rng, addedRng, listings, items, page.search.listed);
    items.insert(items.end(), {Q("pagination"), Q("next"), Q("page=2"), Q("footer"), Q("$undefined")});
    if (size.empty)
        page.search.listed.clear();
    page.search.total = size.total;
    page.search.visits = Visits(page.search.listed, size.total);

    Frame frame;
    frame.head = HeadLines("求人検索結果");
    frame.body = std::string(kBodyOpen) + "<h1 class=\"_count_c3d4\">" + std::to_string(size.total) +
                 "件の求人</h1>\n<ul class=\"_list_e5f6\">\n" + cards + "</ul>\n" + std::string(kBodyClose);
    frame.lastLine = DataLine(items);
    page.body = Assemble(frame, options, 0, rng, page.cutAt);
}

} // namespace

Page DrawResultPage(const std::string& path, const SiteOptions& options)
{
    Rng rng = MakeRng(options.seed, "search", path);
    Page page;
    page.status = 200;
    page.kind = PageKind::Search;
    page.path = path;

    ResultSize size = DrawResultSize(rng, options);
    std::vector<Listing> listings = DrawListings(rng, size.count);
    ShareListings(listings, path, options.seed, options.sharedPostings);
    Rng addedRng = MakeRng(options.seed, "new-postings", path);
    if (!size.empty && options.newPostings > 0) {
        AddNewListings(listings, VisitedCount(size), addedRng, options.newPostings);
        size.total = size.total > LLONG_MAX - options.newPostings ? LLONG_MAX : size.total + options.newPostings;
    }
    RepeatListings(listings, path, options.seed, options.repeatedPostings);
    FillResultPage(page, listings, size, "30", rng, addedRng, options);
    return page;
}

Page DrawPopulationPage(const std::string& path, const std::vector<Posting>& matches, const SiteOptions& options)
{
    Rng rng = MakeRng(options.seed, "search", path);
    Page page;
    page.status = 200;
    page.kind = PageKind::Search;
    page.path = path;
    const int perPage = std::max(options.perPage, 1);
    ResultSize size{matches.empty(), 0, static_cast<long long>(matches.size())};
    std::vector<Listing> listings;
    if (size.empty) {
        listings = DrawListings(rng, rng.Range(2, 4));
    } else {
        for (const Posting& posting : matches) {
            if (size.count == perPage)
                break;
            if (rng.Chance(10)) {
                const Listing::Kind kind = rng.Chance(50) ? Listing::FarMark
                                                          : (rng.Chance(50) ? Listing::OtherMark : Listing::Embedded);
                listings.push_back({kind, EightDigits(rng)});
            }
            const std::string number = posting.path.substr(posting.path.find('/', 1) + 1);
            listings.push_back(
                {posting.service ? Listing::Service : Listing::Ordinary, number.substr(0, number.size() - 1)});
            ++size.count;
        }
    }
    RepeatListings(listings, path, options.seed, options.repeatedPostings);
    FillResultPage(page, listings, size, std::to_string(perPage), rng, rng, options);
    std::vector<std::string> all;
    for (const Posting& posting : matches)
        all.push_back(posting.path);
    std::sort(all.begin(), all.end());
    page.search.matches = std::move(all);
    return page;
}

} // namespace tovaro::sample_site
