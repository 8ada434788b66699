#pragma once
// The company list: a run's postings grouped by company (see company_names.h), one row per company,
// most postings first. Built in memory from UTF-8 values; the CSV and workbook writers write the
// table it gives.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "extract/job_record.h"
#include "output/cell_table.h"

namespace tovaro {

// What the company list reads of one posting: UTF-8 values as the run's row holds them.
struct CompanyPosting {
    std::string companyName;    // 会社名（店舗名）
    std::string companyPhone;   // 会社電話番号
    std::string dedicatedPhone; // 専用電話番号
    std::string companyAddress; // 会社住所
    std::string companyUrl;     // 会社ホームページURL
    std::string category;       // 指定職種: the category the run searched
    std::string place;          // 指定エリア: the place the run searched
    std::string postedFrom;     // 掲載開始日, as the site writes it ("2024/05/01", "2024/05/01T10:00:00+09:00")
    std::string pageUrl;        // 掲載ページURL
};

// The values of a run's row that the company list reads.
CompanyPosting CompanyPostingOf(const Utf8Row& row);

// One company of the list.
struct CompanyEntry {
    std::string name;
    std::string phone; // 会社電話番号; 専用電話番号 when none of its postings has that
    std::string address;
    std::string homepage;
    std::size_t postings = 0;
    std::vector<std::string> categories; // distinct, in the order first seen
    std::vector<std::string> places;     // distinct, in the order first seen
    std::string latestPostedFrom;        // the start date of its newest posting, as written
    std::string newestPageUrl;           // the page of that posting
    bool operator==(const CompanyEntry&) const = default;
};

// The companies of `postings` (grouped by GroupByCompany on the company name and the company's
// telephone number, 会社電話番号, unless that is only the posting's dedicated number: the dedicated
// number is the posting's own and shown only for a company none of whose postings has the
// company's), most postings first; ties by name (a
// company without one after those with one), then by the first posting.
//
// Where a company's postings differ in its name, telephone number, address or homepage, the list
// shows the value most of them carry (ties: the one seen first); a value only some of them carry
// wins over none. Its newest posting is the one with the latest start date (compared as dates: year,
// month, day, then the time of day where one is written; ties: the one seen first); a start date
// that reads as no date counts as older than every date, and when none reads as a date the first
// posting stands for the newest.
std::vector<CompanyEntry> BuildCompanyList(std::span<const CompanyPosting> postings);

// Postings handed one at a time to the function given, in the same order each time the walk is
// made; says whether it could be made.
using CompanyPostingWalk = std::function<Status(const std::function<void(const CompanyPosting&)>&)>;
// The same list from postings that are walked twice instead of held: the first walk keeps only each
// posting's name and number, the second gathers each company's values, so the memory grows with
// the companies and their distinct values, not with the postings. Fails when a walk fails or the
// two walks differ in length.
Result<std::vector<CompanyEntry>> BuildCompanyListOfWalk(const CompanyPostingWalk& walk);

// The list as a table: 会社名, 電話番号, 会社住所, 会社ホームページURL (a link), 求人数 (a count), 職種 and
// エリア (the distinct values joined with "、"), 最新の掲載開始日, 求人ページ (a link).
CellTable CompanyTable(const std::vector<CompanyEntry>& companies);

} // namespace tovaro
