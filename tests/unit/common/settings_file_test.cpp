#include "common/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/sjis_text.h"

namespace tovaro {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("tovaro_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "db");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Ini() const { return dir_ / "db" / "tvo.ini"; }
    void Write(const std::string& bytes) const { std::ofstream(Ini(), std::ios::binary) << bytes; }
    std::string Read() const
    {
        std::ifstream in(Ini(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST(ParseProfileIntTest, DecimalHexAndFallback)
{
    struct Case {
        const char* text;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"0", 0},          {"13", 13},         {"-1", -1},        {"+7", 7},         {" 5 ", 5},
        {"0x1F", 31},      {"0X0d", 13},       {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
        {"2147483648", 99}, {"-2147483648", -2147483647 - 1},      {"", 99},          {"abc", 99},
        {"12abc", 99},     {"0x", 99},         {"0xG1", 99},       {"1.5", 99},       {"-", 99},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ParseProfileInt(c.text, 99), c.expected) << "text: '" << c.text << "'";
}

TEST_F(SettingsFileTest, RoundTripKeepsValuesAndWritesKeysInOrder)
{
    ConfigSettings s;
    s.word = Utf8ToSjis("  営業 事務\t");
    s.sort = 3;
    s.options = {true, false, true, false, false, false, true};
    s.area = 13;
    s.selArea = "01";
    s.category = "1010";
    ASSERT_TRUE(SaveConfigSettings(Ini(), s));

    EXPECT_EQ(Read(), "[Config]\r\nWord=" + Utf8ToSjis("営業 事務") +
                          "\r\nSort=3\r\nOption1=1\r\nOption2=0\r\nOption3=1\r\nOption4=0\r\nOption5=0\r\n"
                          "Option6=0\r\nOption7=1\r\nArea=13\r\nSelArea=01\r\nCategory=1010\r\n");
    const auto loaded = LoadConfigSettings(Ini());
    ASSERT_TRUE(loaded);
    ConfigSettings expected = s;
    expected.word = Utf8ToSjis("営業 事務");
    EXPECT_EQ(*loaded, expected);
}

TEST_F(SettingsFileTest, MissingFileAndMissingFolder)
{
    EXPECT_FALSE(LoadConfigSettings(Ini()));
    fs::remove_all(dir_ / "db");
    EXPECT_FALSE(SaveConfigSettings(Ini(), ConfigSettings{}));
    EXPECT_FALSE(fs::exists(dir_ / "db"));
}

TEST_F(SettingsFileTest, ReadingRules)
{
    // Keys in any case, odd values, an option of 2, a hexadecimal area, keys that are absent.
    Write("[config]\nsort=abc\nOPTION1=2\nOption2=0x0\nOption3=x\nArea=0x0D\n");
    const auto s = LoadConfigSettings(Ini());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sort, 0);
    EXPECT_TRUE(s->options[0]);
    EXPECT_FALSE(s->options[1]);
    EXPECT_FALSE(s->options[2]);
    EXPECT_EQ(s->area, 13);
    EXPECT_EQ(s->word, "");
    EXPECT_EQ(s->selArea, "");
    EXPECT_EQ(s->category, "");
}

TEST_F(SettingsFileTest, SavingLeavesOtherSectionsAndLinesAlone)
{
    const std::string before = "; local test site\n[Site]\nBaseUrl=http://127.0.0.1:8080\nPaceMs=0\n\n"
                               "[Config]\r\nWord=old\r\nExtra=kept\r\n\r\n[Other]\nA=1";
    Write(before);
    ConfigSettings s;
    s.word = "new";
    ASSERT_TRUE(SaveConfigSettings(Ini(), s));
    EXPECT_EQ(Read(), "; local test site\n[Site]\nBaseUrl=http://127.0.0.1:8080\nPaceMs=0\n\n"
                      "[Config]\r\nWord=new\r\nExtra=kept\r\nSort=0\r\nOption1=0\r\nOption2=0\r\nOption3=0\r\n"
                      "Option4=0\r\nOption5=0\r\nOption6=0\r\nOption7=0\r\nArea=0\r\nSelArea=\r\nCategory=\r\n"
                      "\r\n[Other]\nA=1");
    const SiteSettings site = LoadSiteSettings(Ini());
    EXPECT_EQ(site.baseUrl, "http://127.0.0.1:8080");
    EXPECT_EQ(site.paceMs, 0);
}

TEST_F(SettingsFileTest, SiteDefaultsAndPace)
{
    EXPECT_EQ(LoadSiteSettings(Ini()).baseUrl, kDefaultBaseUrl);
    EXPECT_EQ(DownloadPause(LoadSiteSettings(Ini())).count(), 1000);

    Write("[Site]\nBaseUrl=https://example.jp\nPaceMs=10\n");
    EXPECT_EQ(DownloadPause(LoadSiteSettings(Ini())).count(), 1000) << "a pace is only honoured on loopback";
    Write("[Site]\nBaseUrl=http://localhost:9000\nPaceMs=10\n");
    EXPECT_EQ(DownloadPause(LoadSiteSettings(Ini())).count(), 10);
    Write("[Site]\nBaseUrl=http://127.0.0.1:9000\nPaceMs=-5\n");
    EXPECT_EQ(DownloadPause(LoadSiteSettings(Ini())).count(), 1000);
}

// The address and the window's section are written into a file whose other lines stay byte for byte.
TEST_F(SettingsFileTest, SiteAddressAndWindowLeaveTheRestAlone)
{
    const std::string config = "[Config]\r\nWord=x\r\nSort=2\r\n";
    Write("; note\n[Site]\nPaceMs=0\nBaseUrl = http://old\n\n" + config + "[Other]\nA=1");
    ASSERT_TRUE(SaveSiteBaseUrl(Ini(), "https://new.example"));
    WindowSettings w;
    w.geometry = WindowGeometry{-20, 30, 800, 600};
    w.maximized = true;
    w.saveFolder = Utf8ToSjis("/home/u/営業");
    ASSERT_TRUE(SaveWindowSettings(Ini(), w));
    EXPECT_EQ(Read(), "; note\n[Site]\nPaceMs=0\nBaseUrl=https://new.example\n\n" + config +
                          "[Other]\nA=1\r\n[Window]\r\nLeft=-20\r\nTop=30\r\nWidth=800\r\nHeight=600\r\n"
                          "Maximized=1\r\nSaveFolder=" +
                          Utf8ToSjis("/home/u/営業") + "\r\n");
    EXPECT_EQ(LoadWindowSettings(Ini()), w);
    EXPECT_EQ(LoadSiteSettings(Ini()).baseUrl, "https://new.example");

    // Without a [Site] section the key comes in a section of its own; [Config] is untouched.
    Write(config);
    ASSERT_TRUE(SaveSiteBaseUrl(Ini(), "http://127.0.0.1:8080"));
    EXPECT_EQ(Read(), config + "[Site]\r\nBaseUrl=http://127.0.0.1:8080\r\n");

    fs::remove_all(dir_ / "db");
    EXPECT_FALSE(SaveSiteBaseUrl(Ini(), "http://a"));
    EXPECT_FALSE(SaveWindowSettings(Ini(), w));
}

TEST_F(SettingsFileTest, WindowGeometryNeedsAllFourKeys)
{
    EXPECT_EQ(LoadWindowSettings(Ini()), WindowSettings{});
    const struct {
        const char* keys;
        bool hasGeometry;
    } cases[] = {
        {"Left=1\nTop=2\nWidth=600\nHeight=500\n", true},
        {"Left=1\nTop=2\nWidth=600\n", false},
        {"Left=x\nTop=2\nWidth=600\nHeight=500\n", false},
        {"Left=1\nTop=2\nWidth=0\nHeight=500\n", false},
    };
    for (const auto& c : cases) {
        Write(std::string("[Window]\n") + c.keys);
        EXPECT_EQ(LoadWindowSettings(Ini()).geometry.has_value(), c.hasGeometry) << c.keys;
    }
}

} // namespace
} // namespace tovaro
