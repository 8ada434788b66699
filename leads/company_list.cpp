#include "leads/company_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
// One company from its postings.

using Field = std::string CompanyPosting::*;

// The non-empty value of `field` that most of the postings carry (ties: the one seen first); empty
// when none carries one.
std::string MostFrequent(std::span<const CompanyPosting> all, const std::vector<std::size_t>& postings, Field field)
{
    if (postings.size() == 1)
        return all[postings.front()].*field;
    std::unordered_map<std::string_view, std::size_t> counts;
    std::string_view best;
    std::size_t bestCount = 0;
    for (const std::size_t p : postings) {
        const std::string& value = all[p].*field;
        if (value.empty())
            continue;
        if (const std::size_t count = ++counts[value]; count > bestCount) {
            best = value;
            bestCount = count;
        }
    }
    return std::string(best);
}

// The distinct non-empty values of `field`, in the order first seen.
std::vector<std::string> Distinct(std::span<const CompanyPosting> all, const std::vector<std::size_t>& postings,
                                  Field field)
{
    std::unordered_set<std::string_view> seen;
    std::vector<std::string> values;
    for (const std::size_t p : postings) {
        const std::string& value = all[p].*field;
        if (!value.empty() && seen.insert(value).second)
            values.push_back(value);
    }
    return values;
}

// The posting with the latest start date (ties: the first seen); the first posting when no start
// date reads as a date.
std::size_t NewestPosting(std::span<const CompanyPosting> all, const std::vector<std::size_t>& postings)
{
    std::size_t newest = postings.front();
    std::optional<std::uint64_t> newestDate;
    for (const std::size_t p : postings) {
        const auto date = DateOrder(all[p].postedFrom);
        if (date && (!newestDate || *date > *newestDate)) {
            newest = p;
            newestDate = date;
        }
    }
    return newest;
}

CompanyEntry MakeCompany(std::span<const CompanyPosting> all, const std::vector<std::size_t>& postings)
{
    CompanyEntry c;
    c.name = MostFrequent(all, postings, &CompanyPosting::companyName);
    c.phone = MostFrequent(all, postings, &CompanyPosting::companyPhone);
    if (c.phone.empty())
        c.phone = MostFrequent(all, postings, &CompanyPosting::dedicatedPhone);
    c.address = MostFrequent(all, postings, &CompanyPosting::companyAddress);
    c.homepage = MostFrequent(all, postings, &CompanyPosting::companyUrl);
    c.postings = postings.size();
    c.categories = Distinct(all, postings, &CompanyPosting::category);
    c.places = Distinct(all, postings, &CompanyPosting::place);
    const CompanyPosting& newest = all[NewestPosting(all, postings)];
    c.latestPostedFrom = newest.postedFrom;
    c.newestPageUrl = newest.pageUrl;
    return c;
}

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
    std::vector<CompanyIdentity> identities;
    identities.reserve(postings.size());
    for (const CompanyPosting& p : postings)
        identities.push_back({p.companyName, GroupingPhone(p)});
    const std::vector<std::size_t> groupOf = GroupByCompany(identities);

    // The groups are numbered in the order of their first postings.
    const std::size_t groupCount = groupOf.empty() ? 0 : *std::max_element(groupOf.begin(), groupOf.end()) + 1;
    std::vector<std::vector<std::size_t>> members(groupCount);
    for (std::size_t p = 0; p < postings.size(); ++p)
        members[groupOf[p]].push_back(p);

    std::vector<CompanyEntry> companies;
    companies.reserve(groupCount);
    for (const auto& m : members)
        companies.push_back(MakeCompany(postings, m));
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
