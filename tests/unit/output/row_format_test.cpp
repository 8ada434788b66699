#include "output/row_format.h"

#include <gtest/gtest.h>

#include "row_literal.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::Quoted29;
using test::S;
using test::Sjis;

TEST(CsvHeaderLine, IsTheTwentyNineQuotedNames)
{
    const std::string expected = S(
        "\"仕事No.\",\"指定エリア\",\"指定職種\",\"応募先\",\"求人内容\",\"雇用条件等\",\"職種\",\"給与\",\"勤務時間\","
        "\"勤務地\",\"勤務条件\",\"求人の特徴\",\"多い年齢層\",\"男女の割合\",\"仕事の仕方\",\"職場の様子\","
        "\"応募パロメーター\",\"専用電話番号\",\"会社名（店舗名）\",\"会社事業内容\",\"会社代表者\",\"会社住所\","
        "\"会社電話番号\",\"会社FAX番号\",\"会社ホームページURL\",\"応募担当者\",\"掲載開始日\",\"掲載終了予定日\","
        "\"掲載ページURL\"\r\n");
    EXPECT_EQ(CsvHeaderLine(), expected);
}

TEST(FormatJobRow, ValuesCannotBreakTheRowOrRunAsFormulas)
{
    struct Case {
        std::string value, written;
    };
    // clang-format off
    const Case cases[] = {
        {"say \"hi\", then go", "say \"\"hi\"\", then go"}, // quote doubled: the row keeps 29 columns
        {"a\nb", "a\r\nb"},                                  // line feed inside a value written as CR LF
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"\"http://x\"\")"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-2+3+cmd", "'-2+3+cmd"},
        {"-", "'-"},
        {"+81 3-1234-5678", "+81 3-1234-5678"},             // telephone-like text stays
        {"-1,200", "-1,200"},                                // a plain number stays
        {"a=b", "a=b"},
        {"\\u0026 \\u003c", "& <"},                          // escapes undone first
        {"\\u003d1+1", "\\u003d1+1"},                        // not an escape that is undone
    };
    // clang-format on
    for (const auto& c : cases) {
        JobRecord job;
        job[Col::JobContent] = Sjis(c.value);
        EXPECT_EQ(FormatJobRow(job), Quoted29({{4, c.written}})) << c.value;
        EXPECT_EQ(job[Col::JobContent], Sjis(c.value)); // the stored field is not changed
    }
}

} // namespace
} // namespace tovaro
