/*
 * Rewrites a page's frame and expected rows to imitate a changed site, with a whole redesign for
 * unmarked pages or single renamed fields otherwise. Each change is plain text replacement through
 * ReplaceText, using (from, to) tables applied in table order to the body and, on ordinary detail
 * pages, the data line. ApplyLayoutFaults then reduces the rows to match. A redesigned page keeps
 * only its URL, and a service page also keeps its fixed apply-to value. Each renamed field has its
 * column emptied in both rows.
 */
#include "tools/sample-site/redesign.h"

#include <string>
#include <utility>

#include "tools/sample-site/hw_detail_page.h"
#include "tools/sample-site/text_rules.h"

namespace tovaro::sample_site {

namespace {

using Renames = std::pair<std::string_view, std::string_view>;

// clang-format off
// Ordinary pages, HTML: the highlighted paragraph, the section headings (then the heading tag
// itself), the address label, and the rating widgets' container, title, dots, selection and titles.
constexpr Renames kDetailHtml[] = {
    {"_text_o0lxj_27", "_message_k8w2_14"},
    {"\">勤務地</h4>", "\">働く場所</h4>"}, {"\">給与</h4>", "\">お給料</h4>"},
    {"\">勤務時間</h4>", "\">働く時間</h4>"}, {"\">勤務日数</h4>", "\">出勤日</h4>"},
    {"\">求人の特徴</h4>", "\">この仕事のポイント</h4>"}, {"\">職場の雰囲気</h4>", "\">職場について</h4>"},
    {"<h4 class=\"_heading_z5a6\">", "<h3 class=\"_sectionTitle_z5a6\">"}, {"</h4>", "</h3>"},
    {">住所</p>", ">アクセス</p>"},
    {"_scaleContainer_", "_meter_"}, {"_title_ef56", "_caption_ef56"}, {"_dotWrapper_", "_pip_"},
    {"_isSelected_", "_isOn_"},
    {">多い年齢層</p>", ">年齢層</p>"}, {">男女の割合</p>", ">男女比</p>"},
    {">仕事スタイル</p>", ">働き方</p>"}, {">職場雰囲気</p>", ">雰囲気</p>"},
};

// Ordinary pages, page data: every key, quoted as the data quotes it.
constexpr Renames kDetailKeys[] = {
    {"jobId", "postingId"}, {"propertyId", "siteId"}, {"jobNumber", "postingNumber"},
    {"applyingTo", "workplaceName"}, {"jobTitle", "headline"}, {"#barometer", "#employment"},
    {"salaryText", "wage"}, {"timeText", "hours"}, {"phoneNumber", "contactPhone"},
    {"companyName", "corporateName"}, {"receptionHours", "openHours"}, {"businessOutline", "businessSummary"},
    {"representative", "ceo"}, {"employees", "staff"}, {"companyUrl", "corporateSite"},
    {"address", "corporateAddress"}, {"tel", "telephone"}, {"fax", "facsimile"}, {"entryMethod", "applyBy"},
    {"sameAs", "website"}, {"JobPosting", "Vacancy"}, {"title", "name"}, {"datePosted", "publishedOn"},
    {"validThrough", "expiresOn"}, {"entryManager", "recruiter"}, {"entryTelTimeText", "recruiterHours"},
};

// The data key behind each name --rename-field takes on an ordinary page.
constexpr Renames kFieldKeys[] = {{"company", "companyName"}, {"salary", "salaryText"}, {"fax", "fax"}};

// Service pages, HTML: the title's tag, the job number, the labelled rows, the value classes, the
// labels and the headings (then the heading tag itself).
constexpr Renames kHwHtml[] = {
    {"<h1 class=\"_jobTitle_i9j0\">", "<h2 class=\"_postingTitle_i9j0\">"}, {"</h1>", "</h2>"},
    {"_jobNo_", "_postingNo_"}, {"_infoLabel_", "_itemName_"}, {"_infoValue_", "_itemText_"},
    {"_contentText", "_bodyText"},
    {">必要な経験等</p>", ">経験</p>"}, {">必要な免許・資格等</p>", ">免許・資格</p>"},
    {">給与</h4>", ">お給料</h4>"}, {">勤務時間</h4>", ">働く時間</h4>"}, {">勤務地</h4>", ">働く場所</h4>"},
    {">事業内容</h4>", ">事業について</h4>"}, {">所在地</h4>", ">会社の場所</h4>"},
    {"<h4 class=\"_heading_w3x4\">", "<h3 class=\"_sectionTitle_w3x4\">"}, {"</h4>", "</h3>"},
};
// clang-format on

constexpr std::string_view kHwCompanyOpen = "<p class=\"_companyName_g7h8\">";
// Both openers must match the markup HwDetailHtml writes, character for character; otherwise
// MoveHwCompany leaves the body as it is.
constexpr std::string_view kHwHeaderOpen = "<div class=\"_hwHeader_a1b2\">";

// The same escaped-quote form Q writes, so only whole quoted keys are matched, never parts of
// values.
std::string Quoted(std::string_view key)
{
    return "\\\"" + std::string(key) + "\\\"";
}

// Renames every quoted occurrence of `key` when kDetailKeys lists it, for example "salaryText" to
// "wage"; an unlisted key changes nothing.
void RenameKey(std::string& dataLine, std::string_view key)
{
    for (const auto& [from, to] : kDetailKeys)
        if (from == key)
            dataLine = ReplaceText(std::move(dataLine), Quoted(from), Quoted(to));
}

// The service page's company paragraph moved above the header, an empty paragraph in its place.
void MoveHwCompany(std::string& body)
{
    const std::size_t open = body.find(kHwCompanyOpen);
    const std::size_t close = open == std::string::npos ? open : body.find("</p>\n", open);
    const std::size_t header = body.find(kHwHeaderOpen);
    // No change unless both the paragraph and the header exist and the header comes first.
    if (close == std::string::npos || header == std::string::npos || header > open)
        return;
    // For example, a paragraph holding "（株）X" becomes an empty lead paragraph, because the
    // replaced range stops before "</p>". A corporation paragraph with "（株）X" then goes before the
    // header. The header lies before the paragraph, so its offset is still valid after the
    // replace.
    const std::string name = body.substr(open + kHwCompanyOpen.size(), close - open - kHwCompanyOpen.size());
    body.replace(open, close - open, "<p class=\"_lead_g7h8\">");
    body.insert(header, "<p class=\"_corporation_g7h8\">" + name + "</p>\n");
}

void RedesignDetail(Frame& frame)
{
    // Order matters: the heading-text pairs contain "</h4>", so they must run before the bare
    // "</h4>" pair, or they would no longer match.
    for (const auto& [from, to] : kDetailHtml)
        frame.body = ReplaceText(std::move(frame.body), from, to);
    for (const auto& [from, to] : kDetailKeys)
        frame.lastLine = ReplaceText(std::move(frame.lastLine), Quoted(from), Quoted(to));
}

void RedesignHwDetail(Frame& frame)
{
    // Only the body changes; a service page's data line keeps its keys. The same ordering of
    // heading text before the bare tag applies.
    for (const auto& [from, to] : kHwHtml)
        frame.body = ReplaceText(std::move(frame.body), from, to);
}

// On ordinary pages a field maps through kFieldKeys to a data key. On service pages, "salary"
// renames the heading and "company" moves the company paragraph, and any other name leaves the
// frame unchanged.
void RenameField(PageKind kind, std::string_view field, Frame& frame)
{
    if (kind == PageKind::Detail) {
        for (const auto& [name, key] : kFieldKeys)
            if (name == field)
                RenameKey(frame.lastLine, key);
    } else if (field == "salary") {
        frame.body = ReplaceText(std::move(frame.body), ">給与</h4>", ">お給料</h4>");
    } else if (field == "company") {
        MoveHwCompany(frame.body);
    }
}

} // namespace

void ApplyLayoutFaults(PageKind kind, bool unmarked, const std::set<std::string>& renamed, Frame& frame, Page& page)
{
    // A redesign takes precedence, so renamed fields are ignored for unmarked pages.
    if (unmarked) {
        // Any kind other than Detail is treated as a service page.
        kind == PageKind::Detail ? RedesignDetail(frame) : RedesignHwDetail(frame);
        // The URL is copied out before Clear, which would otherwise erase it.
        const std::string pageUrl = page.row[Col::PageUrl];
        page.row.Clear();
        page.row[Col::PageUrl] = pageUrl;
        if (kind == PageKind::HwDetail)
            page.row[Col::ApplyTo] = std::string(kServiceApplyTo);
        page.unmarked = true;
        // utf8Row is dropped, because nothing of the company or title survives in the cleared row.
        page.utf8Row.reset();
        return;
    }
    // Fields are handled in kRenameableFields order; names in `renamed` that it does not list are
    // ignored.
    for (const auto& field : kRenameableFields) {
        if (!renamed.count(std::string(field.name)))
            continue;
        RenameField(kind, field.name, frame);
        // The column is cleared for every requested field, whatever RenameField did to the frame.
        page.row[field.column].clear();
        if (page.utf8Row)
            (*page.utf8Row)[field.column].clear();
    }
}

} // namespace tovaro::sample_site
