#include "extract/hw_job_detail.h"

#include <gtest/gtest.h>

#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;

JobRecord Read(const std::string& utf8Page, bool stop = false)
{
    JobRecord job;
    const std::atomic<bool> stopRequested{stop};
    ReadHwJobDetailPage(utf8Page, job, stopRequested);
    return job;
}

// Header of a service page: the employment kind in a span four pieces before the h1, the company
// in the paragraph right before it, the job title in the h1.
const std::string kHead =
    "<html><body><div class=\"_hd_\"><span class=\"_kind_\">正社員</span><div class=\"_meta_\"><p class=\"_co_\">"
    "（株）ハロー商事</p><h1 class=\"_title_\">倉庫内作業?スタッフ</h1>\n"
    "<p class=\"_jobNo_a1\"><img src=\"no.svg\">13010-12345678</p>\n";

std::string Label(const std::string& label, const std::string& value)
{
    return "<p class=\"_infoLabel_q\">" + label + "</p><p class=\"_infoValue_r\">" + value + "</p>\n";
}

std::string Heading(const std::string& heading, const std::string& marker, const std::string& value)
{
    return "<h4 class=\"_h_\">" + heading + "</h4><div><p class=\"" + marker + "z\">" + value + "</p></div>\n";
}

TEST(ReadHwJobDetailPage, PageWithEveryMarker)
{
    const std::string page = kHead + Label("必要な経験等", "フォークリフト経験") +
                             Label("必要な免許・資格等", "普通免許") +
                             Heading("給与", "_contentText", "月給20万円?25万円") +
                             Heading("勤務時間", "_infoValue_", "9:00?18:00") +
                             Heading("勤務地", "_infoValue_", "東京都江東区") +
                             Heading("事業内容", "_contentText", "物流　倉庫業") +
                             Heading("所在地", "_contentText", "東京都港区１－２－３") + "</body></html>";
    const auto job = Read(page);
    EXPECT_EQ(job[Col::JobNo].Bytes(), "13010-12345678");
    EXPECT_EQ(job[Col::ApplyTo].Bytes(), S("（ハローワーク求人）"));
    EXPECT_EQ(job[Col::JobContent].Bytes(), S("倉庫内作業?スタッフ")); // "?" stays outside the heading values
    EXPECT_EQ(job[Col::EmploymentTerms].Bytes(), S("正社員"));
    EXPECT_EQ(job[Col::CompanyName].Bytes(), S("（株）ハロー商事"));
    EXPECT_EQ(job[Col::WorkConditions].Bytes(), S("フォークリフト経験普通免許"));
    EXPECT_EQ(job[Col::Salary].Bytes(), S("月給20万円～25万円"));
    EXPECT_EQ(job[Col::WorkHours].Bytes(), S("9:00～18:00"));
    EXPECT_EQ(job[Col::WorkPlace].Bytes(), S("東京都江東区"));
    EXPECT_EQ(job[Col::CompanyBusiness].Bytes(), S("物流 倉庫業"));
    EXPECT_EQ(job[Col::CompanyAddress].Bytes(), "\x93\x8c\x8b\x9e\x93\x73\x8d\x60\x8b\xe6"
                                                "1-2-3");
    for (Col c : {Col::JobType, Col::DedicatedPhone, Col::CompanyPhone, Col::CompanyFax, Col::CompanyUrl})
        EXPECT_EQ(job[c].Bytes(), "");
}

TEST(ReadHwJobDetailPage, WindowsAndPositions)
{
    // An h1 among the first five pieces is ignored.
    EXPECT_EQ(Read("<a><b><h1>T</h1>")[Col::JobContent].Bytes(), "");
    // A value paragraph five pieces after its label is out of the window of 4.
    const std::string farLabel =
        "<p class=\"_infoLabel_\">必要な経験等</p><i></i><b><p class=\"_infoValue_\">x</p><hr>";
    EXPECT_EQ(Read(farLabel)[Col::WorkConditions].Bytes(), "");
    const std::string nearLabel = "<p class=\"_infoLabel_\">必要な経験等</p><p class=\"_infoValue_\">x</p><hr>";
    EXPECT_EQ(Read(nearLabel)[Col::WorkConditions].Bytes(), "x");
    // A content paragraph fifteen pieces after its heading is out of the window of 14.
    std::string farHeading = "<h4>給与</h4>";
    for (int i = 0; i < 13; ++i)
        farHeading += "<i>";
    EXPECT_EQ(Read(farHeading + "<p class=\"_contentText\">20</p><hr>")[Col::Salary].Bytes(), "");
    EXPECT_EQ(Read(farHeading.substr(0, farHeading.size() - 3) + "<p class=\"_contentText\">20</p><hr>")[Col::Salary]
                  .Bytes(),
              "20");
    // A marked paragraph that is the last piece is not taken.
    EXPECT_EQ(Read("<h4>給与</h4><p class=\"_contentText\"")[Col::Salary].Bytes(), "");
}

TEST(ReadHwJobDetailPage, EmptyOrStoppedPageStillMarksThePosting)
{
    const auto empty = Read("");
    EXPECT_EQ(empty[Col::ApplyTo].Bytes(), S("（ハローワーク求人）"));
    const auto stopped = Read(kHead + Heading("給与", "_contentText", "x"), true);
    EXPECT_EQ(stopped[Col::ApplyTo].Bytes(), S("（ハローワーク求人）"));
    EXPECT_EQ(stopped[Col::Salary].Bytes(), "");
}

TEST(ReadHwJobDetailPage, BadInputGivesWhatCouldBeRead)
{
    // clang-format off
    const std::string cases[] = {
        "<h1", "<h4", "<p _jobNo_", "<p _infoLabel_", "<a><b><c><d><e><h1", std::string("\0<h4>\0", 7),
        "\xff\xfe<h4>\xe3\x81", "<h4>所在地</h4><p _contentText",
    };
    // clang-format on
    for (const auto& page : cases)
        EXPECT_EQ(Read(page)[Col::ApplyTo].Bytes(), S("（ハローワーク求人）"));
}

} // namespace
} // namespace tovaro
