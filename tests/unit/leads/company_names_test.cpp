/*
 * Checks the name and telephone normalization behind company grouping. NormalizeNfkc must match
 * Python's NFKC and leave malformed bytes alone. CompanyNameKey folds a name into a key without
 * legal-form markers or spaces, TelephoneDigits keeps only digits, and GroupByCompany gives each
 * posting a company number.
 */
#include "leads/company_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovaro {
namespace {

struct NfkcSample {
    const char* text;
    const char* nfkc;
};

// Characters and texts with Python's NFKC of them (tools/nfkc-table writes the file).
constexpr NfkcSample kNfkcSamples[] = {
#include "unit/leads/company_nfkc_sample.inc"
};

TEST(CompanyNames, NfkcAgreesWithPython)
{
    for (const NfkcSample& s : kNfkcSamples)
        EXPECT_EQ(NormalizeNfkc(s.text), s.nfkc) << "text: " << s.text;
}

TEST(CompanyNames, NfkcKeepsMalformedBytes)
{
    // Bytes that are not valid UTF-8 pass through unchanged, while the valid text around them is
    // still normalized, as the full-width letter and the half-width kana with its voicing mark
    // show.
    EXPECT_EQ(NormalizeNfkc("\xFF\xEF\xBC"), "\xFF\xEF\xBC");
    EXPECT_EQ(NormalizeNfkc("Ａ\x80ｶﾞ"), "A\x80ガ");
}

struct KeyCase {
    const char* label;
    const char* name;
    const char* key;
};

// The legal form is removed wherever it stands, even mid-name, but only in its kanji or
// abbreviated forms; spelled out in katakana it stays part of the key. A name that is only a form
// keys to the empty string.
const KeyCase kKeyCases[] = {
    {"plain", "サンプル商事", "サンプル商事"},
    {"株式会社 in front", "株式会社サンプル商事", "サンプル商事"},
    {"株式会社 behind", "サンプル商事株式会社", "サンプル商事"},
    {"full-width (株) in front", "（株）サンプル商事", "サンプル商事"},
    {"half-width (株) behind", "サンプル商事(株)", "サンプル商事"},
    {"㈱ in front", "㈱サンプル商事", "サンプル商事"},
    {"㍿ behind", "サンプル商事㍿", "サンプル商事"},
    {"(株) with spaces inside", "( 株 ) サンプル商事", "サンプル商事"},
    {"有限会社 in front", "有限会社みなと食品", "みなと食品"},
    {"（有） behind", "みなと食品（有）", "みなと食品"},
    {"㈲ in front", "㈲みなと食品", "みなと食品"},
    {"form in the middle", "サンプル商事株式会社新宿店", "サンプル商事新宿店"},
    {"half-width katakana with marks", "ｶﾌﾞｼｷｶﾞｲｼｬﾊﾟﾝﾀﾞ", "カブシキガイシャパンダ"},
    {"full-width letters and digits", "株式会社ＡＢＣ１２３", "ABC123"},
    {"spaces of every kind", " サンプル\u3000商事\t\u00A0 ", "サンプル商事"},
    {"nothing but the form", "株式会社", ""},
    {"another company", "サンプル商会", "サンプル商会"},
};

TEST(CompanyNames, Key)
{
    for (const KeyCase& c : kKeyCases)
        EXPECT_EQ(CompanyNameKey(c.name), c.key) << c.label;
}

TEST(CompanyNames, TelephoneDigits)
{
    EXPECT_EQ(TelephoneDigits("03-1234-5678"), "0312345678");
    EXPECT_EQ(TelephoneDigits("０３－１２３４－５６７８"), "0312345678");
    EXPECT_EQ(TelephoneDigits("（０３）1234 5678"), "0312345678");
    // Text without digits gives an empty string; the grouping cases treat such a posting as having
    // no telephone.
    EXPECT_EQ(TelephoneDigits("なし"), "");
}

struct GroupCase {
    const char* label;
    std::vector<CompanyIdentity> postings;
    std::vector<std::size_t> groups;
};

// Company numbers count up in the order each company's first posting appears. In the third case,
// the posting without a telephone goes to 06-2222-2222, which has two postings against one for
// 03-1111-1111.
const GroupCase kGroupCases[] = {
    {"name forms and telephone forms agree",
     {{"株式会社サンプル商事", "03-1234-5678"},
      {"ｻﾝﾌﾟﾙ商事（株）", "０３－１２３４－５６７８"},
      {"㈱ サンプル商事", "03(1234)5678"}},
     {0, 0, 0}},
    {"same name, other telephone: two companies",
     {{"株式会社サンプル商事", "03-1234-5678"}, {"株式会社サンプル商事", "06-1234-5678"}},
     {0, 1}},
    {"without a telephone: joins the name's busiest company",
     {{"サンプル商事", "03-1111-1111"},
      {"サンプル商事", ""},
      {"サンプル商事", "06-2222-2222"},
      {"サンプル商事", "06-2222-2222"}},
     {0, 1, 1, 1}},
    {"a name only without telephones: one company", {{"有限会社みなと食品", ""}, {"みなと食品", ""}}, {0, 0}},
    {"no name: grouped by telephone, apart from named ones",
     {{"", "03-1234-5678"}, {"サンプル商事", "03-1234-5678"}, {"", "0312345678"}, {"", "06-1234-5678"}},
     {0, 1, 0, 2}},
    {"neither name nor telephone: alone", {{"", ""}, {"株式会社", ""}, {"", "なし"}}, {0, 1, 2}},
    {"numbered by first posting", {{"B", ""}, {"A", "1"}, {"B", "2"}, {"A", "1"}}, {0, 1, 0, 1}},
};

TEST(CompanyNames, GroupByCompany)
{
    for (const GroupCase& c : kGroupCases)
        EXPECT_EQ(GroupByCompany(c.postings), c.groups) << c.label;
}

} // namespace
} // namespace tovaro
