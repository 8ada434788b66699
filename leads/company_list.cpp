#include "leads/company_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "leads/company_names.h"

namespace tovaro {

namespace {

// ---------------------------------------------------------------------------------------------
// Start dates.

// Reads a number of 1 to `most` digits at `at`, moving past it.
std::optional<unsigned> ReadNumber(std::string_view text, std::size_t& at, std::size_t most)
{
    const std::size_t from = at;
    unsigned value = 0;
    while (at < text.size() && at - from < most && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    if (at == from)
        return std::nullopt;
    return value;
}

// Moves past one of `separators` at `at`; false when none stands there.
bool ReadSeparator(std::string_view text, std::size_t& at, std::initializer_list<std::string_view> separators)
{
    for (const std::string_view s : separators) {
        if (text.substr(at).starts_with(s)) {
            at += s.size();
            return true;
        }
    }
    return false;
}

// The time of day after a date ("T10:00:00", " 10:00") as hhmmss; 0 when none is written. What
// follows it (a time zone: the site writes one zone) is not read.
std::uint64_t ReadTimeOfDay(std::string_view text, std::size_t at)
{
    if (!ReadSeparator(text, at, {"T", " "}))
        return 0;
    const auto hour = ReadNumber(text, at, 2);
    if (!hour || *hour > 23 || !ReadSeparator(text, at, {":"}))
        return 0;
    const auto minute = ReadNumber(text, at, 2);
    if (!minute || *minute > 59)
        return 0;
    std::optional<unsigned> second = 0;
    if (ReadSeparator(text, at, {":"}))
        second = ReadNumber(text, at, 2);
    return std::uint64_t{*hour} * 10000 + *minute * 100 + (second && *second <= 60 ? *second : 0);
}

// The start date as a number that orders as the dates do (yyyymmddhhmmss); nullopt for a text
// that is no date. Reads "2024/05/01", "2024-5-1", "2024.05.01", "2024年5月1日", each with a time of
// day or without.
std::optional<std::uint64_t> DateOrder(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    std::size_t at = 0;
    const auto year = ReadNumber(text, at, 4);
    if (!year || at != 4 || !ReadSeparator(text, at, {"/", "-", ".", "年"}))
        return std::nullopt;
    const auto month = ReadNumber(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !ReadSeparator(text, at, {"/", "-", ".", "月"}))
        return std::nullopt;
    const auto day = ReadNumber(text, at, 2);
    if (!day || *day < 1 || *day > 31)
        return std::nullopt;
    ReadSeparator(text, at, {"日"});
    const std::uint64_t date = std::uint64_t{*year} * 10000 + *month * 100 + *day;
    return date * 1000000 + ReadTimeOfDay(text, at);
}

// ---------------------------------------------------------------------------------------------
// One company from its postings, taken one at a time in their order.

// The non-empty value that most of the postings carry (ties: the one seen first); empty when none
// carries one.
class MostFrequent {
public:
    void Add(const std::string& value)
    {
        if (value.empty())
            return;
        if (const std::size_t count = ++counts_[value]; count > bestCount_) {
            best_ = value;
            bestCount_ = count;
        }
    }
    const std::string& Value() const { return best_; }

private:
    std::unordered_map<std::string, std::size_t> counts_;
    std::string best_;
    std::size_t bestCount_ = 0;
};

// The distinct non-empty values, in the order first seen.
class Distinct {
public:
    void Add(const std::string& value)
    {
        if (!value.empty() && seen_.insert(value).second)
            values_.push_back(value);
    }
    const std::vector<std::string>& Values() const { return values_; }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> values_;
};

// What the list says of one company, gathered posting by posting.
class CompanyTally {
public:
    void Add(const CompanyPosting& p)
    {
        name_.Add(p.companyName);
        phone_.Add(p.companyPhone);
        dedicated_.Add(p.dedicatedPhone);
        address_.Add(p.companyAddress);
        homepage_.Add(p.companyUrl);
        categories_.Add(p.category);
        places_.Add(p.place);
        // The posting with the latest start date (ties: the first seen); the first posting when no
        // start date reads as a date.
        const auto date = DateOrder(p.postedFrom);
        if (postings_ == 0 || (date && (!newestDate_ || *date > *newestDate_))) {
            newestFrom_ = p.postedFrom;
            newestPage_ = p.pageUrl;
            if (date)
                newestDate_ = date;
        }
        ++postings_;
    }

    CompanyEntry Entry() const
    {
        CompanyEntry c;
        c.name = name_.Value();
        c.phone = phone_.Value().empty() ? dedicated_.Value() : phone_.Value();
        c.address = address_.Value();
        c.homepage = homepage_.Value();
        c.postings = postings_;
        c.categories = categories_.Values();
        c.places = places_.Values();
        c.latestPostedFrom = newestFrom_;
        c.newestPageUrl = newestPage_;
        return c;
    }

private:
    MostFrequent name_, phone_, dedicated_, address_, homepage_;
    Distinct categories_, places_;
    std::size_t postings_ = 0;
    std::optional<std::uint64_t> newestDate_;
    std::string newestFrom_, newestPage_;
};

// Most postings first, then by name (those without one last); equal companies keep the order of
// their first postings (the list is made in that order and sorted stably).
bool ListedBefore(const CompanyEntry& a, const CompanyEntry& b)
{
    if (a.postings != b.postings)
        return a.postings > b.postings;
    if (a.name.empty() != b.name.empty())
        return b.name.empty();
    return a.name < b.name;
}

constexpr std::array<std::string_view, 9> kCompanyHeader = {
    "会社名", "電話番号", "会社住所",         "会社ホームページURL", "求人数",
    "職種",   "エリア",   "最新の掲載開始日", "求人ページ",
};

std::string Joined(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& v : values) {
        if (!text.empty())
            text += "、";
        text += v;
    }
    return text;
}

// The number a posting groups by: its 会社電話番号, unless that is only its own 専用電話番号 (which
// the row carries there when the page shows no company number).
std::string_view GroupingPhone(const CompanyPosting& p)
{
    if (!p.dedicatedPhone.empty() && TelephoneDigits(p.companyPhone) == TelephoneDigits(p.dedicatedPhone))
        return {};
    return p.companyPhone;
}

} // namespace

CompanyPosting CompanyPostingOf(const Utf8Row& row)
{
    return {row[Col::CompanyName],    row[Col::CompanyPhone], row[Col::DedicatedPhone],
            row[Col::CompanyAddress], row[Col::CompanyUrl],   row[Col::Category],
            row[Col::Area],           row[Col::PostedFrom],   row[Col::PageUrl]};
}

std::vector<CompanyEntry> BuildCompanyList(std::span<const CompanyPosting> postings)
{
    const Result<std::vector<CompanyEntry>> companies = BuildCompanyListOfWalk(
        [&](const std::function<void(const CompanyPosting&)>& onPosting) -> Status {
            for (const CompanyPosting& p : postings)
                onPosting(p);
            return {};
        });
    return companies.ValueOr({});
}

Result<std::vector<CompanyEntry>> BuildCompanyListOfWalk(const CompanyPostingWalk& walk)
{
    // First walk: each posting's name and number, each distinct text kept once.
    std::unordered_map<std::string, std::uint32_t> textIds;
    std::vector<std::string> texts;
    const auto idOf = [&](std::string_view text) {
        const auto [it, added] = textIds.try_emplace(std::string(text), static_cast<std::uint32_t>(texts.size()));
        if (added)
            texts.emplace_back(text);
        return it->second;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;
    if (Status walked = walk(
            [&](const CompanyPosting& p) { ids.emplace_back(idOf(p.companyName), idOf(GroupingPhone(p))); });
        !walked)
        return walked.Failed();
    const std::vector<std::size_t> groupOf = GroupByCompany(ids.size(), [&](std::size_t p) {
        return CompanyIdentity{texts[ids[p].first], texts[ids[p].second]};
    });
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(ids);

    // Second walk: each company's tally. The groups are numbered in the order of their first postings.
    const std::size_t groupCount = groupOf.empty() ? 0 : *std::max_element(groupOf.begin(), groupOf.end()) + 1;
    std::vector<CompanyTally> tallies(groupCount);
    std::size_t at = 0;
    bool sameWalk = true;
    if (Status walked = walk([&](const CompanyPosting& p) {
            if (at < groupOf.size())
                tallies[groupOf[at]].Add(p);
            sameWalk = sameWalk && at < groupOf.size();
            ++at;
        });
        !walked)
        return walked.Failed();
    if (!sameWalk || at != groupOf.size())
        return Fail("the postings changed between the two walks of the company list");

    std::vector<CompanyEntry> companies;
    companies.reserve(groupCount);
    for (const CompanyTally& tally : tallies)
        companies.push_back(tally.Entry());
    std::stable_sort(companies.begin(), companies.end(), ListedBefore);
    return companies;
}

CellTable CompanyTable(const std::vector<CompanyEntry>& companies)
{
    CellTable table;
    table.header.assign(kCompanyHeader.begin(), kCompanyHeader.end());
    table.rows.reserve(companies.size());
    for (const CompanyEntry& c : companies) {
        table.rows.push_back({
            {c.name},
            {c.phone},
            {c.address},
            {c.homepage, CellKind::Link},
            {std::to_string(c.postings), CellKind::Count},
            {Joined(c.categories)},
            {Joined(c.places)},
            {c.latestPostedFrom},
            {c.newestPageUrl, CellKind::Link},
        });
    }
    return table;
}

} // namespace tovaro
