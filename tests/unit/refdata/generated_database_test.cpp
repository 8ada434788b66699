// The shipped reference database, as the program reads it.

#include "refdata/reference_database.h"

#include "common/sjis_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tovaro {
namespace {

// Tests compare in Shift-JIS, the form the database reads return.
SjisText Sjis(const char* utf8)
{
    return Utf8ToSjis(utf8);
}

// The value of a read that must succeed on the shipped database.
template <class T>
T Must(Result<T> read)
{
    EXPECT_TRUE(read) << read.Error();
    return std::move(read).ValueOr(T{});
}

bool IsUrlSegment(const std::string& text)
{
    // Non-empty and made only of lowercase ASCII letters, digits and '-'. For example,
    // "esashi-cho-2" passes and "Tokyo" fails.
    return !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
}

class GeneratedDatabase : public testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body when the database does not open, and prints
    // the path that was tried.
    void SetUp() override { ASSERT_TRUE(db_.OpenReferenceDatabase(TOVARO_GENERATED_APP_DIR)) << db_.DatabasePath(); }

    bool HasCity(int prefecture, const char* name)
    {
        // Reads the full list on each call and looks for the exact Shift-JIS name.
        const auto names = Must(db_.ReadCityNames(prefecture));
        return std::find(names.begin(), names.end(), Sjis(name)) != names.end();
    }

    ReferenceDatabase db_;
};

TEST_F(GeneratedDatabase, PrefecturesFollowTheFixedList)
{
    const char* fixed[] = {"北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
                           "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
                           "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
                           "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
                           "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
                           "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};
    std::vector<SjisText> expected;
    for (const char* name : fixed)
        expected.push_back(Sjis(name));
    EXPECT_EQ(Must(db_.ReadPrefectureNames()), expected);

    std::set<std::string> alphas;
    // Prefecture parts are read by zero-based position 0 to 46, while city reads take prefecture
    // numbers 1 to 47.
    for (int position = 0; position < 47; ++position) {
        const auto part = Must(db_.ReadPrefecturePart(position));
        ASSERT_TRUE(part) << position;
        EXPECT_TRUE(IsUrlSegment(part->areaCtgr)) << part->areaCtgr;
        EXPECT_TRUE(IsUrlSegment(part->areaAlpha)) << part->areaAlpha;
        // Only areaAlpha is held unique across prefectures; areaCtgr is not checked for
        // uniqueness.
        EXPECT_TRUE(alphas.insert(part->areaAlpha).second) << part->areaAlpha;
    }
    EXPECT_EQ(Must(db_.ReadPrefecturePart(0))->areaAlpha, "hokkaido");
    EXPECT_EQ(Must(db_.ReadPrefecturePart(12))->areaCtgr, "kanto");
    EXPECT_EQ(Must(db_.ReadPrefecturePart(12))->areaAlpha, "tokyo");
    EXPECT_EQ(Must(db_.ReadPrefecturePart(46))->areaAlpha, "okinawa");
    // Position 47 is past the list, so the read succeeds but holds no part.
    EXPECT_FALSE(Must(db_.ReadPrefecturePart(47)));
}

TEST_F(GeneratedDatabase, CityListsFollowTheMunicipalityCodes)
{
    EXPECT_EQ(Must(db_.ReadCityNames(1)).front(), Sjis("札幌市"));
    EXPECT_EQ(Must(db_.ReadCityNames(13)).front(), Sjis("千代田区"));
    EXPECT_EQ(Must(db_.ReadCityNames(47)).front(), Sjis("那覇市"));
    EXPECT_EQ(Must(db_.ReadCityNames(47)).back(), Sjis("与那国町"));
    // Prefecture numbers outside 1 to 47 give an empty list, not a failure.
    EXPECT_TRUE(Must(db_.ReadCityNames(0)).empty());
    EXPECT_TRUE(Must(db_.ReadCityNames(48)).empty());

    std::size_t total = 0;
    for (int prefecture = 1; prefecture <= 47; ++prefecture)
        total += Must(db_.ReadCityNames(prefecture)).size();
    EXPECT_EQ(total, 1741u); // 1747 municipalities less the six Northern Territories villages
}

TEST_F(GeneratedDatabase, WardsAndNorthernTerritoriesVillagesAreLeftOut)
{
    EXPECT_TRUE(HasCity(27, "大阪市"));
    EXPECT_FALSE(HasCity(27, "北区"));  // a ward of both Osaka and Sakai
    EXPECT_FALSE(HasCity(14, "中区"));  // a ward of Yokohama
    EXPECT_TRUE(HasCity(13, "新宿区")); // Tokyo's special wards are municipalities

    for (const char* village : {"色丹村", "留夜別村", "留別村", "紗那村", "蘂取村"})
        EXPECT_FALSE(HasCity(1, village)) << village;
    const auto hokkaido = Must(db_.ReadCityNames(1));
    EXPECT_EQ(std::count(hokkaido.begin(), hokkaido.end(), Sjis("泊村")), 1); // the Shiribeshi village stays
}

TEST_F(GeneratedDatabase, EveryCityHasAUniqueUrlSafeSegmentWithinItsPrefecture)
{
    for (int prefecture = 1; prefecture <= 47; ++prefecture) {
        // Prefecture number n is position n - 1 for the part read.
        const auto area = Must(db_.ReadPrefecturePart(prefecture - 1));
        ASSERT_TRUE(area);
        std::set<std::string> seen;
        for (const SjisText& name : Must(db_.ReadCityNames(prefecture))) {
            const auto part = Must(db_.ReadCityPart(prefecture, name)); // the name survives Shift-JIS both ways
            ASSERT_TRUE(part) << prefecture << " " << SjisToUtf8(name);
            EXPECT_EQ(part->areaAlpha, area->areaAlpha);
            EXPECT_TRUE(IsUrlSegment(part->cityAlpha)) << part->cityAlpha;
            // Segments need only be unique within one prefecture, so seen starts empty for each
            // one.
            EXPECT_TRUE(seen.insert(part->cityAlpha).second) << prefecture << " " << part->cityAlpha;
        }
    }
}

TEST_F(GeneratedDatabase, CitySegmentsAreHepburnFromTheReading)
{
    struct Case {
        int prefecture;
        const char* name;
        const char* cityAlpha;
    };
    // clang-format off
    const Case cases[] = {
        {1, "札幌市", "sapporo"},             // っ doubles the consonant
        {1, "倶知安町", "kutchan"},           // っち
        {3, "奥州市", "oshu"},                // long vowels written once
        {13, "新宿区", "shinjuku"},
        {27, "大阪市", "osaka"},
        {37, "観音寺市", "kanonji"},          // ん before a vowel
        {20, "小谷村", "otari"},
        {34, "府中市", "fuchu-shi"},          // same reading in one prefecture: the kind is added
        {34, "府中町", "fuchu-cho"},
        {1, "江差町", "esashi-cho"},          // same reading and kind: a number is added
        {1, "枝幸町", "esashi-cho-2"},
        {13, "府中市", "fuchu"},              // unique within Tokyo
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto part = Must(db_.ReadCityPart(c.prefecture, Sjis(c.name)));
        ASSERT_TRUE(part) << c.name;
        EXPECT_EQ(part->cityAlpha, c.cityAlpha) << c.name;
    }
}

TEST_F(GeneratedDatabase, JobCategoriesFormATwoLevelTree)
{
    const auto jobs = Must(db_.ReadJobCategories());
    ASSERT_FALSE(jobs.empty());
    // The first row must be top level, so parent is set before any subcategory is met.
    EXPECT_EQ(jobs.front().jobCode.size(), 2u);

    int topLevel = 0;
    int subCategories = 0;
    std::string parent;
    std::set<std::string> alphas;
    for (const JobCategoryRow& job : jobs) {
        // The check relies on row order: each 4-digit code must start with the last 2-digit code
        // above it.
        if (job.jobCode.size() == 2) {
            ++topLevel;
            parent = job.jobCode;
        } else {
            ++subCategories;
            EXPECT_EQ(job.jobCode.size(), 4u) << job.jobCode;
            EXPECT_TRUE(job.jobCode.starts_with(parent)) << job.jobCode << " under " << parent;
        }
        EXPECT_FALSE(job.jobName.empty()) << job.jobCode;
        EXPECT_EQ(SjisToUtf8(job.jobName).find('?'), std::string::npos)
            << job.jobCode; // every name has a Shift-JIS form
        EXPECT_TRUE(IsUrlSegment(job.jobAlpha)) << job.jobAlpha;
        EXPECT_TRUE(alphas.insert(job.jobAlpha).second) << job.jobAlpha;
    }
    // Lower bounds only, so more categories still pass.
    EXPECT_GE(topLevel, 12);
    EXPECT_GE(subCategories, 80);
}

} // namespace
} // namespace tovaro
