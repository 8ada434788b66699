/*
 * Tests for ReadJobDetailPage, which reads a UTF-8 HTML page into JobRecord columns. They cover
 * the work-place address after its label, the work-condition sections, the features list and how
 * it ends the walk, the rating widgets, the highlighted paragraph, and the trailing data line. Bad
 * input must yield only what could be read. A final test checks that reusing one PageBuffers
 * across pages gives the same record as fresh buffers.
 */
#include "extract/job_detail.h"

#include <gtest/gtest.h>

#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;

// A fresh record and stop flag are used per call, so each page is checked on its own.
JobRecord Read(const std::string& utf8Page, bool stop = false)
{
    JobRecord job;
    const std::atomic<bool> stopRequested{stop};
    ReadJobDetailPage(utf8Page, job, stopRequested);
    return job;
}

// A rating widget: its title paragraph, then the container and five dot wrappers; the selected mark
// sits inside wrapper `selected` (0 = none).
std::string Widget(const std::string& title, int selected, int wrappers = 5)
{
    // The widget has a title paragraph naming the scale, then a container holding the dot
    // wrappers.
    std::string html = "<p class=\"_title_ab1\">" + title + "</p><div class=\"_scaleContainer_x1y2\">";
    for (int i = 1; i <= wrappers; ++i) {
        html += "<div class=\"_dotWrapper_k9\">";
        // Only wrapper number `selected` gets the _isSelected_ class, so selected=0 marks none and
        // a value above `wrappers` also marks none.
        html += i == selected ? "<span class=\"_dot_q _isSelected_z3\"></span>" : "<span class=\"_dot_q\"></span>";
        html += "</div>";
    }
    return html + "</div>\n";
}

// The address value is split by an HTML comment, and the expected result has it removed and the
// full-width digits and dash turned to ASCII.
const std::string kWorkPlace =
    "<h4 class=\"_h_1\">勤務地</h4>\n<p class=\"a\">本社</p><p class=\"_label_\">住所</p>"
    "<p class=\"v\">東京都新宿区<!-- -->西新宿１－１</p>\n<h4 class=\"_h_2\">アクセス</h4>\n";

TEST(ReadJobDetailPage, WorkLocationAfterTheAddressLabel)
{
    EXPECT_EQ(Read(kWorkPlace)[Col::WorkPlace].Bytes(), S("東京都新宿区西新宿1-1"));
    // Without the address label paragraph, the section yields no work place.
    EXPECT_EQ(Read("<h4 x>勤務地</h4><p class=\"a\">本社</p><h4 x>次</h4>")[Col::WorkPlace].Bytes(), "");
}

TEST(ReadJobDetailPage, ConditionsFromTheLaterSectionPlusWorkingDays)
{
    // The salary section comes first and the hours section later. Only the later section's spans
    // feed the conditions, followed by the working-days paragraphs, all joined with the Japanese
    // comma.
    const std::string page = "<h4 x>給与</h4><span class=\"s\">時給1000円</span>\n"
                             "<h4 x>勤務時間</h4><span class=\"s\">9:00?18:00</span><span class=\"s\">週2日?OK</span>\n"
                             "<h4 x>勤務日数</h4><p class=\"p\">週3日以上</p><p class=\"p\">土日のみ可</p><hr>\n";
    EXPECT_EQ(Read(page)[Col::WorkConditions].Bytes(), S("9:00～18:00、週2日～OK、週3日以上、土日のみ可"));
    // When the working-days section has no paragraph, the salary span still gets its trailing
    // separator.
    const std::string noDays = "<h4 x>給与</h4><span class=\"s\">時給</span><h4 x>勤務日数</h4><div>x</div><hr>";
    EXPECT_EQ(Read(noDays)[Col::WorkConditions].Bytes(), S("時給、"));
}

TEST(ReadJobDetailPage, FeaturesSkipTheFirstTokensAndEndTheWalk)
{
    // The first token, skip1, and the help text about feature flags are dropped. The closing
    // section tag ends the walk, so nothing after it is read.
    const std::string page =
        "<section><h4 class=\"f\">求人の特徴</h4><div a><span b>skip1</span><span c>未経験OK</span>"
        "<span d>特徴フラグについて</span><span e>交通費支給</span></section>"
        "<h4 x>勤務地</h4><p class=\"l\">住所</p><p class=\"v\">大阪</p>"
        "<p class=\"_text_o0lxj_27\">after</p>" +
        Widget("男女の割合", 3);
    const auto job = Read(page);
    EXPECT_EQ(job[Col::Features].Bytes(), S("未経験OK、交通費支給"));
    EXPECT_EQ(job[Col::WorkPlace].Bytes(), "");
    EXPECT_EQ(job[Col::ApplyParameter].Bytes(), "");
    EXPECT_EQ(job[Col::GenderRatio].Bytes(), "");
}

TEST(ReadJobDetailPage, RatingWidgets)
{
    // Each case gives the page HTML, the column it feeds and the expected text.
    struct Case {
        const char* name;
        std::string html;
        Col column;
        std::string expected;
    };
    // Several choices: the label is the fourth token after each selected mark.
    std::string ages = "<p class=\"_title_t\">多い年齢層</p><div class=\"_scaleContainer_c\">";
    // 20代 and 30代 are marked selected while 40代 is not, so the expected output lists two ages.
    for (const char* age : {"20代", "30代", "40代"}) {
        const bool selected = std::string(age) != "40代";
        ages += std::string("<div class=\"_item_") + (selected ? " _isSelected_s" : "") +
                "\"><span a></span><p class=\"_label_\">" + age + "</p></div>";
    }
    ages += "</div>\n";
    // clang-format off
    const Case cases[] = {
        {"third step", Widget("男女の割合", 3), Col::GenderRatio, S("男性:50%、女性:50%")},
        {"first step", Widget("仕事スタイル", 1), Col::WorkStyle, S("一人で:100%、大勢で:0%")},
        {"fifth step", Widget("職場雰囲気", 5), Col::Atmosphere, S("しずか:0%、にぎやか:100%")},
        {"none selected", Widget("男女の割合", 0), Col::GenderRatio, ""},
        {"sixth wrapper before mark", Widget("男女の割合", 6, 6), Col::GenderRatio, ""},
        {"mark before any wrapper",
         "<p class=\"_title_a\">男女の割合</p><div class=\"_scaleContainer_b\"><span class=\"_isSelected_c\"></span>"
         "<div class=\"_dotWrapper_d\"></div></div>\n",
         Col::GenderRatio, ""},
        {"unknown title", Widget("その他", 2), Col::GenderRatio, ""},
        {"two choices", ages, Col::AgeGroup, S("20代、30代")},
        {"container as token 1",
         "男女の割合</p><div class=\"_scaleContainer_x\"><div class=\"_dotWrapper_\"><span class=\"_isSelected_\">"
         "</span></div></div>\n",
         Col::GenderRatio, ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.html)[c.column].Bytes(), c.expected) << c.name;
}

TEST(ReadJobDetailPage, HighlightedParagraph)
{
    // Surrounding spaces are trimmed from the highlighted text.
    EXPECT_EQ(Read("<div><p class=\"_text_o0lxj_27\"> 急募！ </p>")[Col::ApplyParameter].Bytes(), S("急募！"));
    // Attributes that begin on the next line: the joined token reads "<pclass", which has no "<p " head.
    EXPECT_EQ(Read("<div><p\nclass=\"_text_o0lxj_27\">急募</p>")[Col::ApplyParameter].Bytes(), "");
}

TEST(ReadJobDetailPage, DataLineIsTheLastLineAndIsSkippedOnStop)
{
    // The data line must be the page's final line, after the script. Its wave dash is expected
    // back as a full-width tilde.
    const std::string page = kWorkPlace + "<script>self.__next_f.push([1,\"x\"])</script>\n"
                                          "[1,\\\"jobTitle\\\",\\\"ホール〜スタッフ\\\",2]";
    EXPECT_EQ(Read(page)[Col::JobContent].Bytes(), S("ホール～スタッフ"));
    const auto stopped = Read(page, true);
    EXPECT_EQ(stopped[Col::JobContent].Bytes(), "");
    EXPECT_EQ(stopped[Col::WorkPlace].Bytes(), ""); // the walk ended after its first token
}

// Truncated tags, embedded NULs, broken UTF-8 and long runs of brackets must all return normally.
// PageUrl is never set by the page reader.
TEST(ReadJobDetailPage, BadInputGivesWhatCouldBeRead)
{
    // clang-format off
    const std::string cases[] = {
        "",
        "no markers at all",
        ">>>>",
        "<h4",
        "<h4 x>勤務地",
        "<h4 x>求人の特徴",
        "<p class=\"_text_o0lxj_27\"",
        std::string("<h4>\0\0勤務地</h4>\0<p \0", 24),
        "<h4>\xe3\x81</h4><p \xff\xfe>\xf0\x9f\x98",
        "<div class=\"_scaleContainer_\"><div class=\"_scaleContainer_\"><div class=\"_scaleContainer_\">",
        std::string(5000, '>') + "<h4>" + std::string(3000, '<'),
    };
    // clang-format on
    for (const auto& page : cases) {
        const auto job = Read(page);
        EXPECT_EQ(job[Col::PageUrl].Bytes(), "");
    }
    // The lone invalid byte and the cut-off sequence each come out as a single dash around the
    // address text.
    EXPECT_EQ(Read("<h4 x>勤務地</h4><p a>住所</p><p b>\xff札幌\xe3\x81</p><hr>")[Col::WorkPlace].Bytes(), S("-札幌-"));
}

} // namespace
} // namespace tovaro

namespace tovaro {
namespace {

// The run keeps one set of page buffers: a page read after another gives what it gives alone.
TEST(ReadJobDetailPage, BuffersKeptFromPageToPageCarryNothingOver)
{
    // The second page has only the highlighted paragraph and a data line with doubled quotes, and
    // it shares no section with the first.
    const std::string first = kWorkPlace + "<h4 x>給与</h4><span a>時給</span><hr>\n[1,\\\"jobTitle\\\",\\\"A\\\",2]";
    const std::string second = "<p class=\"_text_o0lxj_27\">急募</p>\n[1,\\\"applyingTo\\\",\\\"\"\"B\"\"\\\",2]";
    const std::atomic<bool> stop{false};
    PageBuffers buffers;
    // Reading first, second, then first again checks for carry-over in both directions through the
    // shared buffers.
    for (const std::string* page : {&first, &second, &first}) {
        JobRecord kept, fresh;
        ReadJobDetailPage(*page, kept, stop, buffers);
        ReadJobDetailPage(*page, fresh, stop);
        EXPECT_EQ(kept, fresh);
    }
    JobRecord afterEmpty;
    // An empty page read with used buffers must leave the record exactly default.
    ReadJobDetailPage({}, afterEmpty, stop, buffers);
    EXPECT_EQ(afterEmpty, JobRecord{});
}

} // namespace
} // namespace tovaro
