// The company list of a large run: 100,000 postings of 5,000 companies, each company's name written
// in several ways (株式会社 in front or behind, （株）, ㈱, half-width katakana, full-width letters, a
// space), its telephone number with and without hyphens or in full-width digits, now and then a
// posting without the company's number or without a name. BM_GroupByCompany measures the grouping
// alone, BM_CompanyList the whole list: grouping, the values of each company and the table.

#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "leads/company_list.h"
#include "leads/company_names.h"

namespace tovaro {
namespace {

constexpr std::size_t kPostings = 100000;
constexpr std::size_t kCompanies = 5000;

const char* const kStems[] = {"サンプル商事",       "ｻﾝﾌﾟﾙ物流",     "みなと食品", "ＡＢＣフーズ",
                              "青葉ロジスティクス", "グリーン 介護", "ミライ建設", "ひかり保育"};
const char* const kForms[] = {"株式会社{}", "{}株式会社", "（株）{}", "㈱{}", "{}(株)", "有限会社{}", "{}"};
const char* const kPlaces[] = {"東京都", "大阪府", "神奈川県", "愛知県", "福岡県", "北海道"};
const char* const kCategories[] = {"飲食・フード", "販売", "軽作業・物流", "医療・介護", "オフィスワーク"};

std::string CompanyName(std::size_t company, std::size_t posting)
{
    std::string form = kForms[(company + posting / kCompanies) % 3 == 0 ? company % std::size(kForms) : company % 3];
    const std::string stem = kStems[company % std::size(kStems)] + std::to_string(company);
    form.replace(form.find("{}"), 2, stem);
    return form;
}

std::string Phone(std::size_t company, std::size_t posting)
{
    const std::string digits = std::to_string(1000000 + company);
    switch (posting % 4) {
    case 0:
        return "03-" + digits.substr(0, 3) + "-" + digits.substr(3);
    case 1:
        return "03" + digits;
    case 2:
        return "０３－" + digits; // the digits stay ASCII: full-width hyphen and leading digits
    default:
        return posting % 40 == 3 ? std::string() : "03-" + digits;
    }
}

std::vector<CompanyPosting> Postings()
{
    std::vector<CompanyPosting> postings;
    postings.reserve(kPostings);
    for (std::size_t i = 0; i < kPostings; ++i) {
        const std::size_t company = (i * 7919) % kCompanies;
        CompanyPosting p;
        p.companyName = i % 97 == 0 ? std::string() : CompanyName(company, i);
        p.companyPhone = Phone(company, i);
        p.dedicatedPhone = "090-" + std::to_string(10000000 + i);
        p.companyAddress = std::string(kPlaces[company % std::size(kPlaces)]) + "新宿区西新宿1-2-" +
                           std::to_string(company);
        p.companyUrl = "https://www.company" + std::to_string(company) + ".example.jp/";
        p.category = kCategories[i % std::size(kCategories)];
        p.place = kPlaces[(company + i) % std::size(kPlaces)];
        p.postedFrom = "2024/" + std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28);
        p.pageUrl = "https://tovaro.jp/jobdetail/" + std::to_string(100000000 + i) + "/";
        postings.push_back(std::move(p));
    }
    return postings;
}

void BM_GroupByCompany(benchmark::State& state)
{
    const std::vector<CompanyPosting> postings = Postings();
    std::vector<CompanyIdentity> identities;
    for (const CompanyPosting& p : postings)
        identities.push_back({p.companyName, p.companyPhone});
    for (auto _ : state)
        benchmark::DoNotOptimize(GroupByCompany(identities));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPostings));
}
BENCHMARK(BM_GroupByCompany)->Unit(benchmark::kMillisecond);

void BM_CompanyList(benchmark::State& state)
{
    const std::vector<CompanyPosting> postings = Postings();
    std::size_t companies = 0;
    for (auto _ : state) {
        const CellTable table = CompanyTable(BuildCompanyList(postings));
        companies = table.rows.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["companies"] = static_cast<double>(companies);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPostings));
}
BENCHMARK(BM_CompanyList)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tovaro

BENCHMARK_MAIN();
