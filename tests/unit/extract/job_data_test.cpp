/*
 * Tests for ParseJobData. Each case builds a data line of comma-joined items, where keys and
 * values sit inside escaped quotes, and parses it into a fresh JobRecord. The tests then check the
 * columns the parser sets or leaves empty. Separate tests check which of two address rules wins,
 * how a stop request cuts the parse short, and that fields already filled are kept.
 */
#include "extract/job_data.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;
using test::Sjis;

// Q"x"Q: the escaped quotes that wrap keys and values on the data line.
std::string Q(std::string_view x)
{
    // For example, Q("a") yields the five characters backslash, quote, a, backslash, quote, which
    // is how each key and value appears on a real data line.
    return "\\\"" + std::string(x) + "\\\"";
}

std::string Line(std::initializer_list<std::string> items)
{
    // Commas go only between items, so {"a","b"} gives "a,b" and an empty list gives an empty
    // line.
    std::string line;
    for (const auto& item : items)
        line += (line.empty() ? "" : ",") + item;
    return line;
}

// The stop flag is already set before parsing starts, so with stop=true the test shows how much
// the parser still reads.
JobRecord Parse(const std::string& dataLine, bool stop = false)
{
    JobRecord job;
    const std::atomic<bool> stopRequested{stop};
    ParseJobData(SjisView(dataLine), job, stopRequested);
    return job;
}

// The name is streamed with any failure, so a broken rule in the table below can be found.
struct FieldCase {
    const char* name;
    std::string line;
    Col column;
    std::string expected;
};

// Each row isolates one rule. In the "job number less id" row, jobId "12345" is cut from the
// propertyId value "12345-678", leaving "-678". In the "salary joined" row, a value split by the
// line's own comma is put back together until the next key.
TEST(ParseJobData, FieldRules)
{
    // clang-format off
    const FieldCase cases[] = {
        {"job number without id", Line({Q("propertyId"), "x", "y", Q("12345-678")}), Col::JobNo, "12345-678"},
        {"job number less id", Line({Q("jobId"), Q("12345"), Q("propertyId"), "x", "y", Q("12345-678")}), Col::JobNo, "-678"},
        {"apply to", Line({Q("applyingTo"), Q(S("本社"))}), Col::ApplyTo, S("本社")},
        {"job title", Line({Q("jobTitle"), Q(S("ホール"))}), Col::JobContent, S("ホール")},
        {"quotes inside a value", Line({Q("jobTitle"), Q(R"(a \\\"b\\\"><img>)")}), Col::JobContent, R"(a "b"><img>)"},
        {"barometer", Line({Q("#barometer"), Q("abc")}), Col::EmploymentTerms, "abc"},
        {"job type before bracket", Line({Q("JobPosting"), Q("title"), Q(S("ホールスタッフ【未経験歓迎】"))}), Col::JobType, S("ホールスタッフ")},
        {"salary joined", Line({Q("salaryText"), "\\\"" + S("時給1"), S("100円～") + "\\\"", Q("timeText"), Q("9:00"), "z"}), Col::Salary, S("時給1,100円～")},
        {"salary stops at next key", Line({Q("salaryText"), Q("a"), Q("b"), "c", "d"}), Col::Salary, "a"},
        {"salary never reads last item", Line({Q("salaryText"), Q("a"), "b"}), Col::Salary, "a"},
        {"hours wave dash", Line({Q("timeText"), Q("9:00?18:00")}), Col::WorkHours, S("9:00～18:00")},
        {"dedicated phone 0", Line({Q("phoneNumber"), Q("0")}), Col::DedicatedPhone, ""},
        {"dedicated phone zeros", Line({Q("phoneNumber"), Q("03-0000-0000")}), Col::DedicatedPhone, ""},
        {"dedicated phone", Line({Q("phoneNumber"), Q("0120-123-456")}), Col::DedicatedPhone, "0120-123-456"},
        {"company kabu", Line({Q("companyName"), Q(S("（株）テスト"))}), Col::CompanyName, S("株式会社テスト")},
        {"company only marker", Line({Q("companyName"), Q("receptionHours")}), Col::CompanyName, ""},
        {"business line break", Line({Q("businessOutline"), Q("a\\\\r\\\\nb")}), Col::CompanyBusiness, "a b"},
        {"representative", Line({Q("representative"), Q("Sato employees")}), Col::CompanyRepresentative, "Sato"},
        {"address", Line({Q("companyUrl"), Q(S("東京都港区１－２\\\\r\\\\ntags"))}), Col::CompanyAddress, S("東京都港区1-2")},
        {"tel", Line({"a", Q(S("大阪市１")), Q("tel"), Q("06-1111-2222")}), Col::CompanyPhone, "06-1111-2222"},
        {"tel address", Line({"a", Q(S("大阪市１")), Q("tel"), Q("06-1111-2222")}), Col::CompanyAddress, S("大阪市1")},
        {"tel plus stays", Line({"a", Q("addr"), Q("tel"), Q("+81-6-1111")}), Col::CompanyPhone, ""},
        {"tel plus address", Line({"a", Q("addr"), Q("tel"), Q("+81-6-1111")}), Col::CompanyAddress, "addr"},
        {"tel at index 1", Line({Q("addr"), Q("tel"), Q("06-1111-2222")}), Col::CompanyAddress, ""},
        {"fax", Line({Q("fax"), Q("06-1111-3333 entryMethod")}), Col::CompanyFax, "06-1111-3333"},
        {"fax not 0", Line({Q("fax"), Q("6-1111")}), Col::CompanyFax, ""},
        {"home page", Line({Q("sameAs"), Q("[http://a.example]")}), Col::CompanyUrl, "[http://a.example]"},
        {"home page without http", Line({Q("sameAs"), Q("none")}), Col::CompanyUrl, ""},
        {"date posted", Line({Q("datePosted"), Q("2024-05-01")}), Col::PostedFrom, "2024/05/01"},
        {"valid through", Line({Q("validThrough"), Q("2024-06-30")}), Col::PostedUntil, "2024/06/30"},
        {"contact", Line({Q("entryManager"), Q("Tanaka entryTelTimeText")}), Col::ApplyContact, "Tanaka"},
        {"later wins", Line({Q("jobTitle"), Q("a"), Q("jobTitle"), Q("b")}), Col::JobContent, "b"},
        {"after entry manager", Line({Q("entryManager"), Q("x"), Q("jobTitle"), Q("b")}), Col::JobContent, ""},
        {"value beyond end", Line({Q("jobTitle")}), Col::JobContent, ""},
        {"empty line", "", Col::JobContent, ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.line)[c.column].Bytes(), c.expected) << c.name;
}

// The address comes from whichever rule runs later. In the first line, companyUrl sets "A", then
// "tel" takes the item before it, "B". In the second line, the order is reversed, so "A" wins.
TEST(ParseJobData, AddressFromWhicheverRuleFiresLater)
{
    const auto job = Parse(Line({Q("companyUrl"), Q("A"), Q("B"), Q("tel"), Q("03-1")}));
    EXPECT_EQ(job[Col::CompanyAddress].Bytes(), "B");
    const auto job2 = Parse(Line({"x", Q("B"), Q("tel"), Q("03-1"), Q("companyUrl"), Q("A")}));
    EXPECT_EQ(job2[Col::CompanyAddress].Bytes(), "A");
}

TEST(ParseJobData, StopsAfterTheCurrentItem)
{
    // With stop set, only the first key and its value are handled, so applyingTo is never reached.
    const auto job = Parse(Line({Q("jobTitle"), Q("a"), Q("applyingTo"), Q("b")}), true);
    EXPECT_EQ(job[Col::JobContent].Bytes(), "a");
    EXPECT_EQ(job[Col::ApplyTo].Bytes(), "");
}

TEST(ParseJobData, NeverClearsAField)
{
    JobRecord job;
    // A column the line never mentions must survive parsing untouched.
    job[Col::WorkPlace] = Sjis("kept");
    const std::atomic<bool> stop{false};
    const std::string line = Line({Q("jobTitle"), Q("a")});
    ParseJobData(SjisView(line), job, stop);
    EXPECT_EQ(job[Col::WorkPlace].Bytes(), "kept");
}

} // namespace
} // namespace tovaro
