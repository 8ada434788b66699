#include "tools/sample-site/result_page.h"

#include <algorithm>
#include <vector>

#include "tools/sample-site/page_frame.h"
#include "tools/sample-site/site_random.h"
#include "tools/sample-site/vocabulary.h"

namespace tovaro::sample_site {

namespace {

struct Listing {
    enum Kind { Ordinary, Service, FarMark, OtherMark, Embedded } kind;
    std::string id;
};

std::string LinkOf(const Listing& l)
{
    return l.kind == Listing::Service ? "/hw-jobdetail/" + l.id + "/" : "/jobdetail/" + l.id + "/";
}

// Only ordinary and service listings are counted: the others carry a kind mark a reader must not
// take, or a link that does not open its item.
bool IsCounted(const Listing& l) { return l.kind == Listing::Ordinary || l.kind == Listing::Service; }

void AppendListing(std::vector<std::string>& items, const Listing& l, const std::string& title,
                   const std::string& area)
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

std::string EightDigits(Rng& rng) { return std::to_string(rng.Range(10000000, 99999999)); }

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
            const Listing::Kind kind =
                rng.Chance(50) ? Listing::FarMark : (rng.Chance(50) ? Listing::OtherMark : Listing::Embedded);
            listings.push_back({kind, EightDigits(rng)});
        }
        listings.push_back({rng.Chance(20) ? Listing::Service : Listing::Ordinary, EightDigits(rng)});
    }
    return listings;
}

// Appends every listing to the page data `items` and the counted ones to `listed`; gives the HTML
// cards of the counted ones.
std::string ListPostings(Rng& rng, const std::vector<Listing>& listings, std::vector<std::string>& items,
                         std::vector<std::string>& listed)
{
    std::string cards;
    for (const auto& l : listings) {
        const std::string title = rng.Pick(kJobTypes) + "【" + rng.Pick(kTags) + "】";
        const Location& loc = kLocations[static_cast<std::size_t>(rng.Range(0, kLocations.size() - 1))];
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

} // namespace

Page DrawResultPage(const std::string& path, const SiteOptions& options)
{
    Rng rng = MakeRng(options.seed, "search", path);
    Page page;
    page.status = 200;
    page.kind = PageKind::Search;
    page.path = path;

    const ResultSize size = DrawResultSize(rng, options);
    const std::vector<Listing> listings = DrawListings(rng, size.count);
    std::vector<std::string> items{Q("6:["), Q("$"), Q("$L2c"), "null", Q("searchResult"), Q("totalCount"),
                                   std::to_string(size.total), Q("perPage"), "30",
                                   Q(size.empty ? "recommend" : "jobs")};
    const std::string cards = ListPostings(rng, listings, items, page.search.listed);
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
    return page;
}

} // namespace tovaro::sample_site
