/*
 * Draws one public employment service posting from a seeded Rng, renders it as a detail page, and
 * builds the CSV row a correct reader writes for it. DrawHwDetailPage seeds the Rng from the seed
 * and id, draws an HwPosting, and may add odd characters to it. It then renders the head, body and
 * data line, and builds the row, all from that one posting, so page and row agree.
 * ApplyLayoutFaults then edits the frame and blanks row columns to match. Assemble runs last, and
 * its padding draws from the same Rng after the posting.
 */
#include "tools/sample-site/hw_detail_page.h"

#include <array>
#include <utility>
#include <vector>

#include "tools/sample-site/content_faults.h"
#include "tools/sample-site/page_frame.h"
#include "tools/sample-site/redesign.h"
#include "tools/sample-site/site_random.h"
#include "tools/sample-site/text_rules.h"
#include "tools/sample-site/vocabulary.h"

namespace tovaro::sample_site {

namespace {

constexpr std::array<std::string_view, 3> kEmployments{"正社員", "パート労働者", "正社員以外"};
constexpr std::array<std::string_view, 3> kExperience{"不問", "経験者優遇", "実務経験1年以上"};
constexpr std::array<std::string_view, 3> kLicences{"普通自動車免許", "不問", "介護福祉士"};
// Some values carry an emoji or full-width characters, which the row side passes through RoundTrip
// in HeadingValue while the page shows them as drawn.
constexpr std::array<std::string_view, 3> kSalaries{"月給200,000円〜250,000円", "時給1,050円〜1,200円",
                                                    "月給180,000円〜😊"};
constexpr std::array<std::string_view, 3> kTimes{"8:30〜17:30", "9:00😊18:00", "交替制（１）7:00〜16:00"};
constexpr std::array<std::string_view, 3> kPlaces{"東京都港区芝５丁目", "大阪府大阪市中央区本町２丁目",
                                                  "愛知県名古屋市東区泉１丁目🏢"};
constexpr std::array<std::string_view, 3> kBusiness{"①介護サービス事業 ②福祉用具の貸与", "創業１９８０年の食品製造業",
                                                    "物流倉庫の運営－関東に５拠点"};
constexpr std::array<std::string_view, 3> kAddresses{"東京都港区芝５−１−２", "大阪府大阪市中央区本町２−３−４",
                                                     "愛知県名古屋市東区泉１−２−３🏢"};

// Everything drawn for one service posting.
struct HwPosting {
    // employment is shown twice on the page, in the header badge and in the first info row, but
    // written once to the row.
    std::string employment, companyName, title, jobNo;
    // The optional experience and licence rows, in page order.
    std::vector<std::pair<std::string_view, std::string>> labelled;
    std::string salary, time, place, business, address;
};

// Every field is drawn in a fixed order. The experience and licence values are picked even when
// their rows are dropped, so the number of draws, and so every later draw including Assemble's
// padding, does not depend on which rows appear.
HwPosting DrawHwPosting(Rng& rng)
{
    HwPosting p;
    p.employment = rng.Pick(kEmployments);
    // Only the first entries of kCompanies are drawn from, per the comment, those whose names need
    // no escaping.
    const Company& company = kCompanies[static_cast<std::size_t>(rng.Range(0, 3))]; // names without escapes
    p.companyName = "（株）" + std::string(company.name);
    // About three titles in ten get an emoji appended, which RoundTrip then sees in the row.
    p.title = rng.Pick(kJobTypes) + (rng.Chance(30) ? "😊" : "");
    p.jobNo = "13010-" + rng.Digits(8, '0');
    const bool experienceFirst = rng.Chance(50);
    const bool hasExperience = rng.Chance(85);
    const bool hasLicence = rng.Chance(85);
    const std::string experienceValue = rng.Pick(kExperience);
    const std::string licenceValue = rng.Pick(kLicences);
    // The experience row goes in first; the licence row is then placed before or after it.
    if (hasExperience)
        p.labelled.emplace_back("必要な経験等", experienceValue);
    // Inserting at end() puts the licence row after experience, and at begin() before it. With no
    // experience row both give the single licence row, so labelled holds zero, one or two rows.
    if (hasLicence)
        p.labelled.emplace(experienceFirst ? p.labelled.end() : p.labelled.begin(), "必要な免許・資格等", licenceValue);
    p.salary = rng.Pick(kSalaries);
    p.time = rng.Pick(kTimes);
    p.place = rng.Pick(kPlaces);
    p.business = rng.Pick(kBusiness);
    p.address = rng.Pick(kAddresses);
    return p;
}

// One labelled row of the info section. Label and value go into the markup as given; the class
// names here are matched by the redesign tables, so changing them breaks those replacements.
std::string InfoRow(std::string_view label, std::string_view value)
{
    return "<div class=\"_infoRow_o5p6\"><p class=\"_infoLabel_q7r8\">" + std::string(label) +
           "</p><p class=\"_infoValue_s9t0\">" + std::string(value) + "</p></div>\n";
}

// One heading and its value paragraph. The caller chooses the value's class, and ApplyLayoutFaults
// renames the heading markup and these classes by exact text.
std::string Section(std::string_view heading, std::string_view valueClass, std::string_view value)
{
    return "<h4 class=\"_heading_w3x4\">" + std::string(heading) + "</h4>\n<div class=\"_content_y5z6\"><p class=\"" +
           std::string(valueClass) + "\">" + std::string(value) + "</p></div>\n";
}

// Renders the service page body: the header with badge and employment type, the company paragraph,
// title and job number, the info rows, then five sections from salary to address. MoveHwCompany
// needs the header div to come before the company paragraph, as it does here.
std::string HwDetailHtml(const HwPosting& p)
{
    std::string html = std::string(kBodyOpen);
    html += "<div class=\"_hwHeader_a1b2\">\n<span class=\"_badge_c3d4\">ハローワーク求人</span>\n"
            "<span class=\"_employmentType_e5f6\">" +
            p.employment +
            "</span>\n</div>\n"
            "<p class=\"_companyName_g7h8\">" +
            p.companyName +
            "</p>\n"
            "<h1 class=\"_jobTitle_i9j0\">" +
            p.title +
            "</h1>\n"
            "<p class=\"_jobNo_k1l2\">求人番号：<!-- -->" +
            p.jobNo +
            "</p>\n"
            "<section class=\"_info_m3n4\">\n" +
            InfoRow("雇用形態", p.employment);
    // The optional rows sit between the employment row and the fixed holiday row, in the order
    // DrawHwPosting chose.
    for (const auto& [label, value] : p.labelled)
        html += InfoRow(label, value);
    html += InfoRow("休日", "土日祝");
    html += "</section>\n<section class=\"_detail_u1v2\">\n" + Section("給与", "_contentText_a7b8", p.salary) +
            Section("勤務時間", "_infoValue_s9t0", p.time) + Section("勤務地", "_infoValue_s9t0", p.place) +
            Section("事業内容", "_contentText_a7b8", p.business) + Section("所在地", "_contentText_a7b8", p.address) +
            "</section>\n" + std::string(kBodyClose);
    return html;
}

// A value under a heading, as the reader takes it.
std::string HeadingValue(const std::string& text)
{
    // The replacement sees RoundTrip's output, so it also acts on any "?" that RoundTrip itself
    // produces; trimming comes last.
    return TrimText(ReplaceText(RoundTrip(text), "?", "\uFF5E"));
}

// Builds the expected row. jobNo and employment are copied as drawn; title and company go through
// RoundTrip; salary, hours and place go through HeadingValue. Business and address also get
// NormalizeNumber and a final trim. Every field is then CSV-encoded once.
Utf8Row HwDetailRow(const HwPosting& p, const std::string& pageUrl)
{
    Utf8Row row;
    row[Col::JobNo] = p.jobNo;
    row[Col::ApplyTo] = std::string(kServiceApplyTo);
    row[Col::JobContent] = RoundTrip(p.title);
    row[Col::EmploymentTerms] = p.employment;
    row[Col::Salary] = HeadingValue(p.salary);
    row[Col::WorkHours] = HeadingValue(p.time);
    row[Col::WorkPlace] = HeadingValue(p.place);
    // The labelled values are joined with no separator, in page order. For example, "不問" then
    // "普通自動車免許" gives "不問普通自動車免許". The result is empty when both rows were dropped.
    std::string conditions;
    for (const auto& entry : p.labelled)
        conditions += entry.second;
    row[Col::WorkConditions] = conditions;
    row[Col::CompanyName] = RoundTrip(p.companyName);
    row[Col::CompanyBusiness] = TrimText(NormalizeNumber(HeadingValue(p.business)));
    row[Col::CompanyAddress] = TrimText(NormalizeNumber(HeadingValue(p.address)));
    row[Col::PageUrl] = pageUrl;
    // Every field is encoded here, empty ones and the URL included. Values written into the row
    // afterwards must be encoded by their writer, as DrawHwDetailPage does for utf8Row.
    for (auto& field : row.fields)
        field = CsvValue(field);
    return row;
}

// The odd characters after the company name and before the title.
void AddOddChars(HwPosting& p)
{
    // Runs before rendering, so the page, the head title, the row and utf8Row all see the added
    // characters.
    p.companyName += kOddCompanySuffix;
    p.title.insert(0, kOddTitlePrefix);
}

} // namespace

Page DrawHwDetailPage(const std::string& path, const std::string& id, std::string_view baseUrl, std::size_t minBytes,
                      const SiteOptions& options)
{
    // The posting depends only on the seed and id, while the faults below are decided from the
    // seed and path.
    Rng rng = MakeRng(options.seed, "hw-detail", id);
    HwPosting posting = DrawHwPosting(rng);
    const ContentFaults faults = DecideContentFaults(options.seed, path, options.content);
    if (faults.oddChars)
        AddOddChars(posting);

    Page page;
    page.status = 200;
    page.kind = PageKind::HwDetail;
    page.path = path;
    Frame frame;
    // The canonical address is the same baseUrl plus path that becomes the row's page URL.
    frame.head = HeadLines(posting.title + "の求人（ハローワーク）", std::string(baseUrl) + path);
    frame.body = HwDetailHtml(posting);
    // The data line carries the job number inside escaped quotes, in the same form Q produces.
    frame.lastLine = "<script>self.__next_f.push([1,\\\"9:[\\\",\\\"hwJob\\\",\\\"" + posting.jobNo +
                     "\\\"])</script></body></html>";
    // The row must exist before ApplyLayoutFaults, which clears columns of it.
    page.row = HwDetailRow(posting, std::string(baseUrl) + path);
    if (faults.oddChars) {
        // utf8Row starts as a copy of the already encoded row. Only company and title are
        // replaced, with look-alike-mapped text, so those two must be encoded here.
        page.utf8Row = page.row;
        (*page.utf8Row)[Col::CompanyName] = CsvValue(MapLookAlikes(posting.companyName));
        (*page.utf8Row)[Col::JobContent] = CsvValue(MapLookAlikes(posting.title));
    }
    // Must come after the rows are built, since it blanks their columns, and before Assemble,
    // since it rewrites the frame that Assemble joins.
    ApplyLayoutFaults(PageKind::HwDetail, faults.unmarked, options.content.renamedFields, frame, page);
    // Assemble also stores the offset inside the head in page.cutAt.
    page.body = Assemble(frame, options, minBytes, rng, page.cutAt);
    return page;
}

} // namespace tovaro::sample_site
