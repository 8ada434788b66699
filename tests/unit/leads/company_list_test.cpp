/*
 * Checks how job postings become one entry per company. BuildCompanyList groups CompanyPosting
 * values, picks each entry's name, phone, address and newest posting, and orders the entries.
 * BuildCompanyListOfWalk builds the same list from a callback that walks the postings.
 * CompanyTable turns a list into a header and cell rows, and CompanyPostingOf reads a posting from
 * a Utf8Row. The shared Postings fixture feeds the grouping, fallback and table checks, so
 * changing it changes several expectations at once.
 */
#include "leads/company_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tovaro {

// These printers sit in the library's namespace so argument-dependent lookup lets gtest show
// entries and cells of a failed comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const CompanyEntry& c)
{
    os << "{" << c.name << " | " << c.phone << " | " << c.address << " | " << c.homepage << " | " << c.postings << " |";
    for (const auto& v : c.categories)
        os << " " << v;
    os << " |";
    for (const auto& v : c.places)
        os << " " << v;
    return os << " | " << c.latestPostedFrom << " | " << c.newestPageUrl << "}";
}

std::ostream& operator<<(std::ostream& os, const TableCell& c)
{
    // The kind is printed as its underlying integer, since CellKind has no printer of its own
    // here.
    return os << "{" << c.text << " | " << static_cast<int>(c.kind) << "}";
}

namespace {

// Builds a posting field by field; dedicatedPhone and companyUrl stay empty unless the caller sets
// them afterwards.
CompanyPosting Posting(std::string name, std::string phone, std::string address, std::string category,
                       std::string place, std::string postedFrom, std::string page)
{
    CompanyPosting p;
    p.companyName = std::move(name);
    p.companyPhone = std::move(phone);
    p.companyAddress = std::move(address);
    p.category = std::move(category);
    p.place = std::move(place);
    p.postedFrom = std::move(postedFrom);
    p.pageUrl = std::move(page);
    return p;
}

// Four companies: サンプル商事 (4 postings, its name and address written two ways, one posting without
// the company's telephone number), サンプル商事 again under another number, みなと食品 and a posting
// without a name (1 posting each: by name, the nameless one last).
std::vector<CompanyPosting> Postings()
{
    std::vector<CompanyPosting> p = {
        Posting("（株）サンプル商事", "03-1111-2222", "東京都新宿区1-1", "飲食・フード", "東京都", "2024/9/30", "u/1"),
        Posting("", "06-9999-0000", "", "販売", "大阪府", "2024/01/01", "u/2"),
        Posting("株式会社サンプル商事", "03-1111-2222", "東京都新宿区１－１", "販売", "東京都", "2024/10/01", "u/3"),
        Posting("株式会社サンプル商事", "", "東京都新宿区１－１", "飲食・フード", "神奈川県", "", "u/4"),
        Posting("有限会社みなと食品", "045-000-1111", "", "販売", "神奈川県", "2024/03/01", "u/5"),
        Posting("株式会社サンプル商事", "03-1111-2222", "", "飲食・フード", "東京都", "2024/10/01T09:00:00+09:00",
                "u/6"),
        Posting("株式会社サンプル商事", "06-5555-6666", "大阪府大阪市", "販売", "大阪府", "随時", "u/7"),
    };
    p[3].dedicatedPhone = "090-0000-0000"; // shown for its company alone, but no number to group by
    // u/7 already has a company number of its own, so this dedicated number plays no part in its
    // entry; the fallback check below copies it into the company phone.
    p[6].dedicatedPhone = "0120-000-000";
    // Only u/1 carries a homepage, yet the merged entry still shows it although its chosen name
    // form is spelled as in other postings.
    p[0].companyUrl = "https://sample.example.jp/";
    return p;
}

TEST(CompanyList, GroupsOrdersAndAggregates)
{
    // Traced from the fixture: u/1, u/3, u/4 and u/6 make the first entry (u/4 by joining the
    // busiest company of its name), so it counts 4 and lists categories and places in first-seen
    // order. Its newest page is u/6, because a date with a time sorts after the same date without
    // one (u/3). u/7 keeps an entry of its own because 06-5555-6666 differs.
    const std::vector<CompanyEntry> expected = {
        {"株式会社サンプル商事",
         "03-1111-2222",
         "東京都新宿区１－１",
         "https://sample.example.jp/",
         4,
         {"飲食・フード", "販売"},
         {"東京都", "神奈川県"},
         "2024/10/01T09:00:00+09:00",
         "u/6"},
        {"有限会社みなと食品", "045-000-1111", "", "", 1, {"販売"}, {"神奈川県"}, "2024/03/01", "u/5"},
        {"株式会社サンプル商事", "06-5555-6666", "大阪府大阪市", "", 1, {"販売"}, {"大阪府"}, "随時", "u/7"},
        {"", "06-9999-0000", "", "", 1, {"販売"}, {"大阪府"}, "2024/01/01", "u/2"},
    };
    EXPECT_EQ(BuildCompanyList(Postings()), expected);

    // The dedicated number only for a company none of whose postings has the company's.
    std::vector<CompanyPosting> dedicated = {Posting("A", "", "", "", "", "", "u/1"),
                                             Posting("A", "03-1234-5678", "", "", "", "", "u/2")};
    dedicated[0].dedicatedPhone = "090-0000-0000";
    // u/2 supplies a company number, so the dedicated number of u/1 is not used.
    EXPECT_EQ(BuildCompanyList(dedicated).at(0).phone, "03-1234-5678");
    dedicated.pop_back();
    // With only the posting that lacks a company number left, its dedicated number becomes the
    // entry's phone.
    EXPECT_EQ(BuildCompanyList(dedicated).at(0).phone, "090-0000-0000");

    // A 会社電話番号 that is only the posting's own number (the row's fallback) does not group: the
    // posting joins the company of its name with the most postings.
    std::vector<CompanyPosting> fallback = Postings();
    fallback[6].companyPhone = fallback[6].dedicatedPhone;
    const std::vector<CompanyEntry> joined = BuildCompanyList(fallback);
    // u/7 now joins the 03-1111-2222 entry, leaving three entries, the first with 5 postings.
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[0].postings, 5u);
    EXPECT_EQ(joined[0].phone, "03-1111-2222");
}

// The list from two walks: a walk that fails, or a second walk that differs from the first, gives
// no list.
TEST(CompanyList, AWalkThatFailsOrChangesGivesNoList)
{
    const std::vector<CompanyPosting> postings = Postings();
    int walks = 0;
    // Each call hands one posting fewer than the one before (7, then 6), so the two walks
    // BuildCompanyListOfWalk makes never agree.
    const auto shrinking = [&](const std::function<void(const CompanyPosting&)>& onPosting) -> Status {
        const std::size_t count = postings.size() - static_cast<std::size_t>(walks++);
        for (std::size_t i = 0; i < count; ++i)
            onPosting(postings[i]);
        return {};
    };
    EXPECT_FALSE(BuildCompanyListOfWalk(shrinking));
    // A failed Status alone is enough for no list, even though this walk hands no postings.
    EXPECT_FALSE(BuildCompanyListOfWalk([](const auto&) -> Status { return Fail("the disk went away"); }));
}

struct NewestCase {
    const char* label;
    std::vector<const char*> dates; // of one company's postings, pages u/0, u/1, ...
    const char* newestPage;
};

const NewestCase kNewestCases[] = {
    {"month of two digits after one", {"2024/9/30", "2024/10/01"}, "u/1"},
    {"later year", {"2025/01/01", "2024/12/31"}, "u/0"},
    {"time of day decides the day", {"2024/05/01T18:00:00+09:00", "2024/05/01T09:30:00+09:00"}, "u/0"},
    {"a date without a time before the same date with one", {"2024/05/01", "2024/05/01T00:00:01+09:00"}, "u/1"},
    {"forms mixed", {"2024年5月2日", "2024-05-01", "2024.05.03"}, "u/2"},
    {"ties: the first seen", {"2024/05/01", "2024/5/1"}, "u/0"},
    {"no date is older than any", {"", "2024/05/01", "未定"}, "u/1"},
    {"none a date: the first posting", {"未定", "", "2024/13/01"}, "u/0"},
};

TEST(CompanyList, NewestPostingByDate)
{
    for (const NewestCase& c : kNewestCases) {
        // Every posting is named A and has no phone, so all fall into one company; the page name
        // uses the size before push_back, so the posting at index i gets u/i.
        std::vector<CompanyPosting> postings;
        for (const char* date : c.dates)
            postings.push_back(Posting("A", "", "", "", "", date, "u/" + std::to_string(postings.size())));
        const std::vector<CompanyEntry> list = BuildCompanyList(postings);
        ASSERT_EQ(list.size(), 1u) << c.label;
        EXPECT_EQ(list[0].newestPageUrl, c.newestPage) << c.label;
    }
}

TEST(CompanyList, Table)
{
    const CellTable table = CompanyTable(BuildCompanyList(Postings()));
    EXPECT_EQ(table.header, (std::vector<std::string>{"会社名", "電話番号", "会社住所", "会社ホームページURL", "求人数",
                                                      "職種", "エリア", "最新の掲載開始日", "求人ページ"}));
    ASSERT_EQ(table.rows.size(), 4u);
    // Homepage and page cells are Link, the posting count is Count and rendered as text, the rest
    // keep the default kind, and category and place lists are joined with "、".
    const std::vector<TableCell> first = {
        {"株式会社サンプル商事"}, {"03-1111-2222"},
        {"東京都新宿区１－１"},   {"https://sample.example.jp/", CellKind::Link},
        {"4", CellKind::Count},   {"飲食・フード、販売"},
        {"東京都、神奈川県"},     {"2024/10/01T09:00:00+09:00"},
        {"u/6", CellKind::Link},
    };
    EXPECT_EQ(table.rows[0], first);
    // The fourth row is the nameless company, sorted last, whose name cell is empty.
    EXPECT_EQ(table.rows[3][0].text, "");
}

TEST(CompanyList, RowValues)
{
    Utf8Row row;
    row[Col::CompanyName] = "株式会社サンプル商事";
    row[Col::CompanyPhone] = "03-1111-2222";
    row[Col::DedicatedPhone] = "0120-000-000";
    row[Col::CompanyAddress] = "東京都新宿区1-1";
    row[Col::CompanyUrl] = "https://sample.example.jp/";
    row[Col::Category] = "飲食・フード";
    row[Col::Area] = "東京都";
    row[Col::PostedFrom] = "2024/05/01";
    row[Col::PageUrl] = "https://example.jp/job/1";
    row[Col::JobType] = "ホールスタッフ";
    // Col::Area fills place; JobType is set on the row but matches none of the posting fields
    // compared.
    const CompanyPosting p = CompanyPostingOf(row);
    EXPECT_EQ(std::vector<std::string>({p.companyName, p.companyPhone, p.dedicatedPhone, p.companyAddress, p.companyUrl,
                                        p.category, p.place, p.postedFrom, p.pageUrl}),
              std::vector<std::string>({"株式会社サンプル商事", "03-1111-2222", "0120-000-000", "東京都新宿区1-1",
                                        "https://sample.example.jp/", "飲食・フード", "東京都", "2024/05/01",
                                        "https://example.jp/job/1"}));
}

} // namespace
} // namespace tovaro
