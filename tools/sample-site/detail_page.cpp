/*
 * Builds one detail page of the sample site from (seed, id). A posting is drawn with a single
 * seeded Rng, rendered both as an HTML body and as a page data line, and turned into the row a
 * correct reader should write. DrawJob and DrawEmployer consume the Rng in a fixed order, so
 * adding, removing or reordering any draw changes every value drawn after it, including Assemble's
 * padding. Content faults are decided from the path and worked into the posting's forms of company
 * name and title by SetNameAndTitle. Layout faults are applied last, to both the frame and the
 * page.
 */
#include "tools/sample-site/detail_page.h"

#include <array>
#include <cstdio>
#include <vector>

#include "tools/sample-site/content_faults.h"
#include "tools/sample-site/page_frame.h"
#include "tools/sample-site/redesign.h"
#include "tools/sample-site/site_random.h"
#include "tools/sample-site/text_rules.h"
#include "tools/sample-site/vocabulary.h"

namespace tovaro::sample_site {

namespace {

constexpr std::array<std::string_view, 4> kStores{"新宿店", "駅前店", "本社", "中央店"};
constexpr std::array<std::string_view, 3> kCatches{"駅チカで働きやすい！", "シフト自由！", "研修充実で安心の"};
constexpr std::array<std::string_view, 4> kEmployment{"アルバイト・パート", "正社員", "契約社員", "派遣社員"};
constexpr std::array<std::string_view, 3> kSalaryNotes{"交通費支給", "昇給あり", "日払いOK"};
// Several times contain 〜 and one an emoji. The row passes them through RoundTrip and maps '?' to
// U+FF5E.
constexpr std::array<std::string_view, 4> kTimes{"9:00〜18:00", "10:00〜22:00の間で4h以上", "17:00〜翌2:00",
                                                 "🕘8:30〜17:30"};
constexpr std::array<std::string_view, 3> kTimeNotes{"週2日😊OK", "残業なし", "休憩60分"};
constexpr std::array<std::string_view, 3> kDays{"週3日以上", "土日のみOK", "週1日からOK"};
constexpr std::array<std::string_view, 8> kFeatures{"未経験OK", "交通費支給", "シフト制",  "駅チカ",
                                                    "髪型自由", "まかない有", "週1日〜OK", "①日４h〜OK"};
constexpr std::array<std::string_view, 5> kAges{"10代", "20代", "30代", "40代", "50代以上"};
constexpr std::array<std::string_view, 3> kBarometer{"応募が少なめ！今がチャンス", "応募が集中しています",
                                                     "平均的な応募数です"};
// Serves both the representative and the hiring manager, each drawn on its own.
constexpr std::array<std::string_view, 4> kPeople{"山田太郎", "佐藤花子", "鈴木一郎", "高橋誠"};
// Shown as a separate paragraph in the HTML. In the row it is appended to the street with no
// separator.
constexpr std::array<std::string_view, 4> kAddressExtras{"サンプルビル３Ｆ", "（駅から徒歩５分）",
                                                         "🏢サンプルタワー１２Ｆ", "第２ビル"};

// A rating widget with five steps between two ends, and the value a reader writes for each step.
struct Widget {
    std::string_view title; // as the page shows it
    // The labels shown at the two ends of the scale.
    std::string_view left, right;
    // The row's value for dots 1 to 5, in that order.
    std::array<std::string_view, 5> steps;
};
// In the order the page shows them, which is also the order of kStepColumns and Posting::steps.
constexpr std::array<Widget, 3> kStepWidgets{{
    {"男女の割合",
     "男性",
     "女性",
     {"男性:100%、女性:0%", "男性:75%、女性:25%", "男性:50%、女性:50%", "男性:25%、女性:75%", "男性:0%、女性:100%"}},
    {"仕事スタイル",
     "一人で",
     "大勢で",
     {"一人で:100%、大勢で:0%", "一人で:75%、大勢で:25%", "一人で:50%、大勢で:50%", "一人で:25%、大勢で:75%",
      "一人で:0%、大勢で:100%"}},
    {"職場雰囲気",
     "しずか",
     "にぎやか",
     {"しずか:100%、にぎやか:0%", "しずか:75%、にぎやか:25%", "しずか:50%、にぎやか:50%", "しずか:25%、にぎやか:75%",
      "しずか:0%、にぎやか:100%"}},
}};
// Paired with kStepWidgets by index: kStepColumns[w] receives the step text of kStepWidgets[w].
constexpr std::array<Col, 3> kStepColumns{Col::GenderRatio, Col::WorkStyle, Col::Atmosphere};

// Groups digits in threes from the right. 1200 gives "1,200" from one comma inserted at index 1,
// and 250000 gives "250,000". Numbers below 1000 stay as they are.
std::string Yen(int value)
{
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string TwoDigits(int v)
{
    // Zero-pads to two digits, so 3 gives "03". The values here are months and days, which need at
    // most two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Everything drawn for one posting, in the order it is drawn.
struct Posting {
    // The job.
    std::string propertyId;
    // Picked from kCompanies. Its name, slug, tel and business feed several later fields.
    Company company;
    std::string store, jobType, tag, postingTitle, jobTitle, employment, salary, salaryNote, time, timeNote;
    bool hasDays = false;
    std::vector<std::string> days;
    Location work;
    std::string workExtra;
    std::vector<std::string> features;
    std::array<bool, 5> ages{};
    std::array<int, 3> steps{}; // 0: no step selected
    std::string barometer;
    // The employer.
    std::string phone, representative, companyAddress, telAddress;
    std::string tel; // empty: the tel key has no value of its own
    std::string fax; // empty: the fax key has no value of its own
    // Empty, "なし" or a URL. Only a value containing "http" reaches the row.
    std::string sameAs;
    // Decides where the companyUrl item stands in the page data and which of the two addresses the
    // row takes.
    bool companyUrlAfterTel = false;
    // DrawEmployer first sets companyName from the plain name, and SetNameAndTitle overwrites it.
    std::string datePosted, validThrough, manager, companyName, applyingTo;
    // The company name and job title as the HTML shows them, and as the posting holds them before
    // the Shift-JIS conversion (what a correct reader writes); companyName and jobTitle are the
    // page data's.
    std::string companyHtml, titleHtml, companyText, titleText;
};

// ---------------------------------------------------------------------------------------------
// Drawing the posting.

std::string DrawSalary(Rng& rng)
{
    // Four salary forms. Given the lower bounds, every amount is at least 1,000 yen, so Yen always
    // inserts a comma, which AppendSalaryItems splits on.
    switch (rng.Range(0, 3)) {
    case 0:
        return "時給" + Yen(rng.Range(100, 150) * 10) + "円〜";
    case 1:
        return "時給" + Yen(rng.Range(100, 120) * 10) + "円〜" + Yen(rng.Range(130, 160) * 10) + "円";
    case 2:
        return "月給" + Yen(rng.Range(200, 300) * 1000) + "円以上";
    default:
        return "日給" + Yen(rng.Range(80, 120) * 100) + "円";
    }
}

// The number to call for this posting; some are placeholders a reader drops.
std::string DrawPhone(Rng& rng)
{
    // Cases 4 and 5 are the placeholders "0" and "03-0000-0000". The other cases fill a pattern
    // with random digits, so the case drawn decides how far the Rng advances.
    switch (rng.Range(0, 6)) {
    case 0:
        return "0120-" + rng.Digits(3) + "-" + rng.Digits(3);
    case 1:
        return "03-" + rng.Digits(4) + "-" + rng.Digits(4);
    case 2:
        return "090-" + rng.Digits(4) + "-" + rng.Digits(4);
    case 3:
        return "050-" + rng.Digits(4) + "-" + rng.Digits(4);
    case 4:
        return "0";
    case 5:
        return "03-0000-0000";
    default:
        return "06-" + rng.Digits(4) + "-" + rng.Digits(4);
    }
}

// The company's own number as a posting shows it: mostly as it is, some in the international form
// (which the reader leaves out), as a placeholder, or not at all. The draws are those of a number
// of its own, so that the rest of the page stays as it was.
std::string DrawTel(Rng& rng, const Company& company)
{
    // Discards two four-digit draws, as many as a generated number consumes.
    const auto drawDigits = [&rng] {
        rng.Digits(4);
        rng.Digits(4);
    };
    // Case 0 and the default case make the two draws. Cases 1, 2 and 3 make none.
    switch (rng.Range(0, 9)) {
    case 0:
        drawDigits();
        // company.tel without its first character, behind "+81-". FillCompany keeps a number only
        // when PhoneRule's result starts with '0'.
        return "+81-" + std::string(company.tel.substr(1));
    case 1:
        return "03-0000-0000";
    case 2:
    case 3:
        // Empty: the tel key is written with no value after it.
        return {};
    default:
        drawDigits();
        return std::string(company.tel);
    }
}

std::string DrawFax(Rng& rng)
{
    // Cases 1 to 3 leave the fax key without a value, and case 0 is the placeholder "0". Only the
    // default case draws digits.
    switch (rng.Range(0, 9)) {
    case 0:
        return "0";
    case 1:
    case 2:
    case 3:
        return {};
    default:
        return "03-" + rng.Digits(4) + "-" + rng.Digits(4);
    }
}

std::string DrawSameAs(Rng& rng, std::string_view slug)
{
    // Only the default case yields a URL, built from the company slug. The empty and "なし" cases
    // leave the row's CompanyUrl empty.
    switch (rng.Range(0, 4)) {
    case 0:
        return {};
    case 1:
        return "なし";
    default:
        return "https://www." + std::string(slug) + ".example.jp/";
    }
}

void DrawJob(Rng& rng, Posting& p)
{
    // Each field's value depends on every draw made before it, so the order of these lines is part
    // of the output.
    p.propertyId = rng.Digits(6);
    p.company = kCompanies[static_cast<std::size_t>(rng.Range(0, kCompanies.size() - 1))];
    p.store = rng.Pick(kStores);
    p.jobType = rng.Pick(kJobTypes);
    p.tag = rng.Pick(kTags);
    // postingTitle, the page data's title, leaves the tag out in some postings. jobTitle always
    // carries the tag in 【】 and may end in an emoji.
    p.postingTitle = rng.Chance(80) ? p.jobType + "【" + p.tag + "】" : p.jobType;
    p.jobTitle = "【" + p.tag + "】" + rng.Pick(kCatches) + p.jobType + (rng.Chance(30) ? "😊" : "");
    p.employment = rng.Pick(kEmployment);
    p.salary = DrawSalary(rng);
    p.salaryNote = rng.Pick(kSalaryNotes);
    p.time = rng.Pick(kTimes);
    p.timeNote = rng.Chance(60) ? rng.Pick(kTimeNotes) : std::string();
    // Without days no per-day draws are made. With them each kDays entry is kept on its own draw,
    // so the list can be empty while hasDays is true.
    p.hasDays = rng.Chance(75);
    if (p.hasDays)
        for (const auto& d : kDays)
            if (rng.Chance(50))
                p.days.emplace_back(d);
    p.work = kLocations[static_cast<std::size_t>(rng.Range(0, kLocations.size() - 1))];
    p.workExtra = rng.Chance(50) ? rng.Pick(kAddressExtras) : std::string();
    // Each feature is kept or dropped on a separate draw, and kFeatures' order is preserved.
    for (const auto& f : kFeatures)
        if (rng.Chance(45))
            p.features.emplace_back(f);
    for (auto& a : p.ages)
        a = rng.Chance(25);
    // A step of 0 leaves every dot unselected and the row's column empty.
    for (auto& s : p.steps)
        s = rng.Range(0, 5);
    p.barometer = rng.Pick(kBarometer);
}

void DrawEmployer(Rng& rng, Posting& p)
{
    // Continues on the Rng DrawJob used, so its values depend on everything the job drew.
    p.phone = DrawPhone(rng);
    p.representative = "代表取締役　" + rng.Pick(kPeople);
    // The seat is drawn apart from the work location, so the company address may differ from the
    // work place.
    const Location& seat = kLocations[static_cast<std::size_t>(rng.Range(0, kLocations.size() - 1))];
    p.companyAddress = std::string(seat.prefecture) + std::string(seat.city) + std::string(seat.street);
    // Extends the seat address with a full-width space and a building name. The companyUrl and
    // address keys carry these two addresses.
    p.telAddress = p.companyAddress + "　" + (rng.Chance(50) ? "サンプルビル５Ｆ" : "第２ビル");
    p.tel = DrawTel(rng, p.company);
    p.fax = DrawFax(rng);
    p.sameAs = DrawSameAs(rng, p.company.slug);
    p.companyUrlAfterTel = rng.Chance(50);
    // month is at most 11, so month + 1 in validThrough is still a month of the same year. Days
    // stop at 28, which every month has.
    const int month = rng.Range(1, 11);
    const int day = rng.Range(1, 28);
    p.datePosted = "2024-" + TwoDigits(month) + "-" + TwoDigits(day);
    p.validThrough = "2024-" + TwoDigits(month + 1) + "-" + TwoDigits(day);
    p.manager = rng.Chance(70) ? "採用担当　" + rng.Pick(kPeople) : std::string();
    // Provisional. SetNameAndTitle replaces it with the page data form.
    p.companyName = "（株）" + std::string(p.company.name);
    // Written to the HTML, the page data and the row as it is.
    p.applyingTo = std::string(p.company.name) + " " + p.store;
}

// What the odd-characters and markup faults add to the company name and the job title, in each of
// the posting's forms of them.
void SetNameAndTitle(const ContentFaults& faults, Posting& p)
{
    // Working copies of the plain texts, one literal and one in page data form.
    std::string company(p.company.name), title = p.jobTitle;         // literal
    std::string dataCompany(p.company.name), dataTitle = p.jobTitle; // as the page data writes them
    // Markup goes in first. With both faults the company reads markup prefix, name, odd suffix,
    // and the title reads odd prefix, title, markup suffix.
    if (faults.markup) {
        company.insert(0, kMarkupCompanyPrefix);
        dataCompany.insert(0, ScriptText(kMarkupCompanyPrefix));
        title += kMarkupTitleSuffix;
        dataTitle += ScriptText(kMarkupTitleSuffix);
    }
    // The odd characters need no escaping, so every form gets them alike.
    if (faults.oddChars) {
        company += kOddCompanySuffix;
        dataCompany += kOddCompanySuffix;
        title.insert(0, kOddTitlePrefix);
        dataTitle.insert(0, kOddTitlePrefix);
    }
    p.companyName = "（株）" + dataCompany;
    p.jobTitle = dataTitle;
    // Only with markup does the HTML form differ from the data form. It is then the literal text
    // with （株）, escaped by HtmlText.
    p.companyHtml = faults.markup ? HtmlText("（株）" + company) : p.companyName;
    p.titleHtml = faults.markup ? HtmlText(title) : p.jobTitle;
    // The reader's form spells out the legal form as 株式会社 where the page data and the HTML show
    // （株）.
    p.companyText = "株式会社" + company;
    p.titleText = title;
}

// ---------------------------------------------------------------------------------------------
// The HTML.

// The title, the work place, the salary, the hours and the days.
std::string WorkHtml(const Posting& p)
{
    // These class names are the markers a reader looks for, and ApplyLayoutFaults may respell them
    // later. An empty comment stands between city and street in the address.
    std::string html = "<section class=\"_summary_r7s8\">\n<h1 class=\"_jobTitle_t9u0\">" + p.titleHtml +
                       "</h1>\n"
                       "<p class=\"_company_v1w2\">" +
                       p.companyHtml +
                       "</p>\n</section>\n"
                       "<section class=\"_detail_x3y4\">\n"
                       "<h4 class=\"_heading_z5a6\">勤務地</h4>\n<div class=\"_body_b7c8\">\n"
                       "<p class=\"_label_d9e0\">勤務先</p>\n<p class=\"_value_f1g2\">" +
                       p.applyingTo +
                       "</p>\n"
                       "<p class=\"_label_d9e0\">住所</p>\n<p class=\"_value_f1g2\">" +
                       std::string(p.work.prefecture) + std::string(p.work.city) + "<!-- -->" +
                       std::string(p.work.street) + "</p>\n";
    // The extra address line is a paragraph of its own.
    if (!p.workExtra.empty())
        html += "<p class=\"_value_f1g2\">" + p.workExtra + "</p>\n";
    html += "</div>\n<h4 class=\"_heading_z5a6\">給与</h4>\n<div class=\"_body_b7c8\"><span class=\"_value_h3i4\">" +
            p.salary + "</span><span class=\"_note_j5k6\">" + p.salaryNote +
            "</span><span class=\"_icon_l7m8\"></span></div>\n"
            "<h4 class=\"_heading_z5a6\">勤務時間</h4>\n<div class=\"_body_b7c8\"><span class=\"_value_h3i4\">" +
            p.time + "</span>";
    if (!p.timeNote.empty())
        html += "<span class=\"_note_j5k6\">" + p.timeNote + "</span>";
    html += "</div>\n";
    // The 勤務日数 heading appears whenever hasDays is set, even when no day is listed under it.
    if (p.hasDays) {
        html += "<h4 class=\"_heading_z5a6\">勤務日数</h4>\n<div class=\"_body_b7c8\">\n";
        for (const auto& d : p.days)
            html += "<p class=\"_text_n9o0\">" + d + "</p>\n";
        html += "</div>\n";
    }
    return html + "<hr class=\"_divider_p1q2\">\n</section>\n";
}

// The age choices and the three step widgets.
std::string RatingsHtml(const Posting& p)
{
    std::string html = "<section class=\"_ratings_r3s4\">\n<h4 class=\"_heading_z5a6\">職場の雰囲気</h4>\n"
                       "<div class=\"_rating_t5u6\">\n<p class=\"_title_ef56\">多い年齢層</p>\n"
                       "<div class=\"_scaleContainer_x1y2 _choices_v7w8\">\n";
    // Every age choice is written, and the chosen ones carry _isSelected_cd34.
    for (std::size_t i = 0; i < kAges.size(); ++i)
        html += std::string("<div class=\"_choice_x9y0") + (p.ages[i] ? " _isSelected_cd34" : "") +
                "\"><span class=\"_icon_z1a2\"></span><p class=\"_label_b3c4\">" + std::string(kAges[i]) +
                "</p></div>\n";
    html += "</div>\n</div>\n";
    for (std::size_t w = 0; w < kStepWidgets.size(); ++w) {
        const Widget& widget = kStepWidgets[w];
        html += "<div class=\"_rating_t5u6\">\n<p class=\"_title_ef56\">" + std::string(widget.title) +
                "</p>\n<div class=\"_scaleContainer_x1y2\">\n<p class=\"_label_b3c4\">" + std::string(widget.left) +
                "</p>\n";
        // Dots are numbered 1 to 5 and compared with steps[w], so a step of 0 selects none.
        for (int dot = 1; dot <= 5; ++dot)
            html += std::string("<div class=\"_dotWrapper_ab12\"><span class=\"_dot_d5e6") +
                    (dot == p.steps[w] ? " _isSelected_cd34" : "") + "\"></span></div>\n";
        html += "<p class=\"_label_b3c4\">" + std::string(widget.right) + "</p>\n</div>\n</div>\n";
    }
    return html + "</section>\n";
}

// The application barometer, the features, and a related section no reader may take values from.
std::string FeaturesHtml(const Posting& p)
{
    // The count shown is the number of drawn features. The help item appended after them is not
    // counted.
    std::string html = "<div class=\"_barometer_f7g8\">\n<p class=\"_text_o0lxj_27\">" + p.barometer +
                       "</p>\n</div>\n"
                       "<section class=\"_features_h9i0\">\n<h4 class=\"_heading_z5a6\">求人の特徴</h4>\n"
                       "<span class=\"_count_j1k2\">" +
                       std::to_string(p.features.size()) + "件</span>\n<ul class=\"_tags_l3m4\">\n";
    for (const auto& f : p.features)
        html += "<li class=\"_tag_n5o6\"><span class=\"_tagText_p7q8\">" + f + "</span></li>\n";
    html += "<li class=\"_tag_n5o6\"><span class=\"_help_r9s0\">特徴フラグについて</span></li>\n</ul>\n</section>\n"
            // Read by no rule: everything after the features section is out of a reader's reach.
            "<section class=\"_related_t1u2\">\n<h4 class=\"_heading_z5a6\">給与</h4>\n"
            "<div class=\"_body_b7c8\"><span class=\"_value_h3i4\">時給9,999円</span></div>\n"
            "<p class=\"_text_o0lxj_27\">関連する求人</p>\n</section>\n";
    return html;
}

std::string DetailHtml(const Posting& p)
{
    // The three parts of the body, placed between the frame's fixed opening and closing.
    return std::string(kBodyOpen) + WorkHtml(p) + RatingsHtml(p) + FeaturesHtml(p) + std::string(kBodyClose);
}

// ---------------------------------------------------------------------------------------------
// The page data line.

// The salary text stands unescaped in the data, so its commas split it into several items.
void AppendSalaryItems(std::vector<std::string>& items, const std::string& salary)
{
    // Splits at every comma, so "時給1,200円〜1,500円" gives "時給1", "200円〜1" and "500円". The first
    // piece gets a leading escaped quote and the last a trailing one, and the pieces are appended
    // without Q.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t comma; (comma = salary.find(',', start)) != std::string::npos; start = comma + 1)
        pieces.push_back(salary.substr(start, comma - start));
    // The remainder after the last comma, or the whole text when there is none, is always pushed,
    // so front() and back() are valid.
    pieces.push_back(salary.substr(start));
    pieces.front() = "\\\"" + pieces.front();
    pieces.back() += "\\\"";
    items.insert(items.end(), pieces.begin(), pieces.end());
}

std::vector<std::string> DetailItems(const Posting& p, const std::string& id)
{
    // After a fixed opening the items alternate key and value, each through Q. The key
    // "#barometer" carries the employment type.
    std::vector<std::string> items{Q("8:["),        Q("$"),
                                   Q("$L2d"),       "null",
                                   Q("jobId"),      Q(id),
                                   Q("propertyId"), Q(p.propertyId),
                                   Q("jobNumber"),  Q(id + "P" + p.propertyId),
                                   Q("applyingTo"), Q(p.applyingTo),
                                   Q("jobTitle"),   Q(p.jobTitle),
                                   Q("#barometer"), Q(p.employment),
                                   Q("salaryText")};
    AppendSalaryItems(items, p.salary);
    items.insert(items.end(),
                 {Q("timeText"), Q(p.time), Q("phoneNumber"), Q(p.phone), Q("companyName"), Q(p.companyName),
                  Q("receptionHours"), Q("9:00〜18:00"), Q("businessOutline"), Q(p.company.business),
                  Q("representative"), Q(p.representative), Q("employees"), Q("120")});
    // The companyUrl item holds the seat address. It stands before the address and tel items
    // unless companyUrlAfterTel moves it after entryMethod.
    if (!p.companyUrlAfterTel)
        items.insert(items.end(), {Q("companyUrl"), Q(p.companyAddress)});
    items.insert(items.end(), {Q("address"), Q(p.telAddress), Q("tel")});
    // An empty tel or fax leaves its key without a value, so the next key follows it directly.
    if (!p.tel.empty())
        items.push_back(Q(p.tel));
    items.push_back(Q("fax"));
    if (!p.fax.empty())
        items.push_back(Q(p.fax));
    items.insert(items.end(), {Q("entryMethod"), Q("web")});
    if (p.companyUrlAfterTel)
        items.insert(items.end(), {Q("companyUrl"), Q(p.companyAddress)});
    items.insert(items.end(), {Q("sameAs"), Q(p.sameAs), Q("@context"), Q("https://schema.org"), Q("@type"),
                               Q("JobPosting"), Q("title"), Q(p.postingTitle), Q("datePosted"), Q(p.datePosted),
                               Q("validThrough"), Q(p.validThrough), Q("entryManager")});
    // entryManager likewise has no value when no manager was drawn.
    if (!p.manager.empty())
        items.push_back(Q(p.manager));
    // Keys after the contact person are never read.
    items.insert(items.end(), {Q("entryTelTimeText"), Q("10:00〜18:00"), Q("jobTitle"), Q("関連求人")});
    return items;
}

// ---------------------------------------------------------------------------------------------
// The row a correct reader writes.

// The hours, their note and the days, in the reader's order.
std::string WorkConditionsValue(const Posting& p)
{
    // Starts from the hours, and the note follows only when one was drawn. Each passes through
    // RoundTrip, and any '?' it yields becomes U+FF5E.
    std::vector<std::string> spans{p.time};
    if (!p.timeNote.empty())
        spans.push_back(p.timeNote);
    for (auto& s : spans)
        s = ReplaceText(RoundTrip(s), "?", "\uFF5E");
    std::string conditions = Join(spans, "、");
    // conditions always holds the hours at this point, so with days a 、 is always added. If no day
    // was drawn, the value ends in it.
    if (p.hasDays) {
        if (!conditions.empty())
            conditions += "、";
        conditions += Join(p.days, "、");
    }
    return conditions;
}

// 求人の特徴, 多い年齢層 and the three step widgets.
void FillRatings(const Posting& p, Utf8Row& row)
{
    // Features go through RoundTrip, while age labels are copied as they are.
    std::vector<std::string> shown;
    for (const auto& f : p.features)
        shown.push_back(RoundTrip(f));
    row[Col::Features] = Join(shown, "、");
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < kAges.size(); ++i)
        if (p.ages[i])
            chosen.emplace_back(kAges[i]);
    row[Col::AgeGroup] = Join(chosen, "、");
    for (std::size_t w = 0; w < kStepWidgets.size(); ++w) {
        const int step = p.steps[w];
        // A step from 1 to 5 indexes steps[step - 1], so step 3 of 男女の割合 gives "男性:50%、女性:50%".
        // Step 0 gives an empty column.
        row[kStepColumns[w]] = step >= 1 ? std::string(kStepWidgets[w].steps[static_cast<std::size_t>(step - 1)])
                                         : std::string();
    }
}

// The company columns and the contact person. The company phone falls back on the dedicated number
// unless that one is a mobile or internet number.
void FillCompany(const Posting& p, Utf8Row& row)
{
    // Comes from the posting's own number through PhoneRule, and later serves as the fallback for
    // the company phone.
    row[Col::DedicatedPhone] = PhoneRule(p.phone);
    row[Col::CompanyName] = RoundTrip(p.companyText);
    // Escaped line breaks in the business text, written with doubled backslashes, become a single
    // space.
    row[Col::CompanyBusiness] = ReplaceText(std::string(p.company.business), "\\\\r\\\\n", " ");
    row[Col::CompanyRepresentative] = p.representative;
    const std::string fromCompanyUrl = TrimText(NormalizeNumber(RoundTrip(p.companyAddress)));
    const std::string fromTel = TrimText(NormalizeNumber(RoundTrip(p.telAddress)));
    // Takes the address of whichever key stands later in the page data: companyUrl's when it
    // follows tel, otherwise the address key's.
    row[Col::CompanyAddress] = p.companyUrlAfterTel ? fromCompanyUrl : fromTel;
    // Tel and fax are kept only when PhoneRule returns text starting with '0'. An empty result, or
    // one starting with anything else, leaves the column empty.
    if (const std::string t = PhoneRule(p.tel); !t.empty() && t[0] == '0')
        row[Col::CompanyPhone] = t;
    if (const std::string f = PhoneRule(p.fax); !f.empty() && f[0] == '0')
        row[Col::CompanyFax] = f;
    if (p.sameAs.find("http") != std::string::npos)
        row[Col::CompanyUrl] = p.sameAs;
    row[Col::ApplyContact] = p.manager;
    // Fallback when there is no company phone: the dedicated number is used unless its first three
    // characters are 050, 070, 080 or 090. "0120-123-456" (head "012") is taken, "090-1234-5678"
    // is not.
    const std::string& dedicated = row[Col::DedicatedPhone];
    if (row[Col::CompanyPhone].empty() && !dedicated.empty()) {
        const std::string head = dedicated.substr(0, 3);
        if (head != "050" && head != "070" && head != "080" && head != "090")
            row[Col::CompanyPhone] = dedicated;
    }
}

Utf8Row DetailRow(const Posting& p, const std::string& id, const std::string& pageUrl)
{
    // Fields are filled as plain text and turned into CSV values in one pass at the end.
    Utf8Row row;
    // The id is cut out of the job number, so id "123" with property "456789" gives "P456789".
    row[Col::JobNo] = ReplaceText(id + "P" + p.propertyId, id, "");
    row[Col::ApplyTo] = p.applyingTo;
    row[Col::JobContent] = RoundTrip(p.titleText);
    row[Col::EmploymentTerms] = p.employment;
    row[Col::JobType] = p.jobType;
    row[Col::Salary] = RoundTrip(p.salary);
    row[Col::WorkHours] = ReplaceText(RoundTrip(p.time), "?", "\uFF5E");
    // Prefecture, city, street and the extra line are joined without the HTML's empty comment or
    // paragraph break, then normalized and trimmed.
    row[Col::WorkPlace] = TrimText(NormalizeNumber(RoundTrip(std::string(p.work.prefecture) + std::string(p.work.city) +
                                                             std::string(p.work.street) + p.workExtra)));
    row[Col::WorkConditions] = WorkConditionsValue(p);
    FillRatings(p, row);
    row[Col::ApplyParameter] = p.barometer;
    FillCompany(p, row);
    // "2024-03-05" becomes "2024/03/05".
    row[Col::PostedFrom] = ReplaceText(p.datePosted, "-", "/");
    row[Col::PostedUntil] = ReplaceText(p.validThrough, "-", "/");
    row[Col::PageUrl] = pageUrl;
    // CsvValue runs once per field, after every field is set. A value already passed through it
    // would be converted twice.
    for (auto& field : row.fields)
        field = CsvValue(field);
    return row;
}

} // namespace

Page DrawDetailPage(const std::string& path, const std::string& id, std::string_view baseUrl, std::size_t minBytes,
                    const SiteOptions& options)
{
    // The posting depends on (seed, id) alone, while the content faults below depend on path. Two
    // paths with the same id therefore show the same posting, possibly with different faults.
    Rng rng = MakeRng(options.seed, "detail", id);
    Posting posting;
    DrawJob(rng, posting);
    // Must follow DrawJob on the same Rng. SetNameAndTitle must follow both, because it overwrites
    // the companyName set here.
    DrawEmployer(rng, posting);
    const ContentFaults faults = DecideContentFaults(options.seed, path, options.content);
    SetNameAndTitle(faults, posting);

    Page page;
    page.status = 200;
    page.kind = PageKind::Detail;
    page.path = path;
    Frame frame;
    // The head's title is the job type followed by の求人, and its address is the page's full URL.
    frame.head = HeadLines(posting.jobType + "の求人", std::string(baseUrl) + path);
    frame.body = DetailHtml(posting);
    frame.lastLine = DataLine(DetailItems(posting, id));
    page.row = DetailRow(posting, id, std::string(baseUrl) + path);
    // With odd characters the main row keeps the RoundTrip forms. utf8Row, a copy of it, gets the
    // two texts through MapLookAlikes instead, as CSV values like the rest.
    if (faults.oddChars) {
        page.utf8Row = page.row;
        (*page.utf8Row)[Col::CompanyName] = CsvValue(MapLookAlikes(posting.companyText));
        (*page.utf8Row)[Col::JobContent] = CsvValue(MapLookAlikes(posting.titleText));
    }
    // Runs once the row is complete, since it receives both the frame's markup and the page's row
    // to alter.
    ApplyLayoutFaults(PageKind::Detail, faults.unmarked, options.content.renamedFields, frame, page);
    // Assemble continues on the same Rng after every posting draw, works toward minBytes and sets
    // page.cutAt.
    page.body = Assemble(frame, options, minBytes, rng, page.cutAt);
    return page;
}

} // namespace tovaro::sample_site
