#include "common/settings_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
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

    EXPECT_EQ(Read(), "[Config]\r\nWord=" + Utf8ToSjis("営業 事務").Bytes() +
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
    EXPECT_TRUE(s->word.empty());
    EXPECT_EQ(s->selArea, "");
    EXPECT_EQ(s->category, "");
}

TEST_F(SettingsFileTest, SavingLeavesOtherSectionsAndLinesAlone)
{
    const std::string before = "; local test site\n[Site]\nBaseUrl=http://127.0.0.1:8080\nPaceMs=0\n\n"
                               "[Config]\r\nWord=old\r\nExtra=kept\r\n\r\n[Other]\nA=1";
    Write(before);
    ConfigSettings s;
    s.word = Utf8ToSjis("new");
    ASSERT_TRUE(SaveConfigSettings(Ini(), s));
    EXPECT_EQ(Read(), "; local test site\n[Site]\nBaseUrl=http://127.0.0.1:8080\nPaceMs=0\n\n"
                      "[Config]\r\nWord=new\r\nExtra=kept\r\nSort=0\r\nOption1=0\r\nOption2=0\r\nOption3=0\r\n"
                      "Option4=0\r\nOption5=0\r\nOption6=0\r\nOption7=0\r\nArea=0\r\nSelArea=\r\nCategory=\r\n"
                      "\r\n[Other]\nA=1");
    const Result<SiteSettings> site = LoadSiteSettings(Ini());
    ASSERT_TRUE(site) << site.Error();
    EXPECT_EQ(site->baseUrl, "http://127.0.0.1:8080");
    EXPECT_EQ(site->paceMs, 0);
}

TEST_F(SettingsFileTest, SiteDefaultsAndPace)
{
    const auto pause = [this] { return DownloadPause(LoadSiteSettings(Ini()).ValueOr({})).count(); };
    ASSERT_TRUE(LoadSiteSettings(Ini()));
    EXPECT_EQ(LoadSiteSettings(Ini())->baseUrl, kDefaultBaseUrl);
    EXPECT_EQ(pause(), 1000);

    Write("[Site]\nBaseUrl=https://example.jp\nPaceMs=10\n");
    EXPECT_EQ(pause(), 1000) << "a pace is only honoured on loopback";
    Write("[Site]\nBaseUrl=http://localhost:9000\nPaceMs=10\n");
    EXPECT_EQ(pause(), 10);
    Write("[Site]\nBaseUrl=http://127.0.0.1:9000\nPaceMs=60000\nRetryDelayMs=0\n");
    EXPECT_EQ(pause(), 60000);
    EXPECT_EQ(LoadSiteSettings(Ini())->retryDelayMs, 0);
}

// A value out of range is refused by its key, never replaced by the built-in one; the message does
// not repeat an address, which may be long or carry a password.
TEST_F(SettingsFileTest, SiteValuesOutOfRangeAreRefusedByName)
{
    const struct {
        std::string lines;
        std::string said;
    } cases[] = {
        {"PaceMs=999999999", "[Site] PaceMs is not a number from 0 to 60000"},
        {"PaceMs=60001", "[Site] PaceMs is not"},
        {"PaceMs=-5", "[Site] PaceMs is not"},
        {"PaceMs=fast", "[Site] PaceMs is not"},
        {"RetryDelayMs=70000", "[Site] RetryDelayMs is not a number from 0 to 60000"},
        {"BaseUrl=", "[Site] BaseUrl is empty"},
        {"BaseUrl=javascript:alert(1)", "[Site] BaseUrl: the address must begin with http:// or https://"},
        {"BaseUrl=file:///etc", "[Site] BaseUrl: the address must begin"},
        {"BaseUrl=ftp://user:secret@host", "[Site] BaseUrl: the address must begin"},
        {"BaseUrl=http://", "[Site] BaseUrl: "},
        {"BaseUrl=http://" + std::string(2000, 'a'), "[Site] BaseUrl: the address is longer than 2000"},
        {"Compressed=yes", "[Site] Compressed is neither 0 nor 1"},
        {"Compressed=2", "[Site] Compressed is neither 0 nor 1"},
        {"Compressed=", "[Site] Compressed is neither 0 nor 1"},
        {"CaFile=/no/such/authorities.pem", "[Site] CaFile: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 40));
        Write("[Site]\r\n" + c.lines + "\r\n");
        const Result<SiteSettings> site = LoadSiteSettings(Ini());
        ASSERT_FALSE(site);
        EXPECT_EQ(site.Error().rfind(Ini().string() + ": " + c.said, 0), 0u) << site.Error();
        EXPECT_EQ(site.Error().find("secret"), std::string::npos);
        EXPECT_LT(site.Error().size(), 200u);
    }
    // The same in Japanese, a nested reason too.
    const std::string prefix = Ini().string() + ": [Site] ";
    Write("[Site]\r\nBaseUrl=ftp://host\r\n");
    EXPECT_EQ(LoadSiteSettings(Ini()).ErrorInJapanese(),
              prefix + "BaseUrl: アドレスは http:// か https:// で始まる必要があります");
    Write("[Site]\r\nPaceMs=fast\r\n");
    EXPECT_EQ(LoadSiteSettings(Ini()).ErrorInJapanese(), prefix + "PaceMs が 0～60000 の数ではありません");
    Write("[Site]\r\nCompressed=on\r\n");
    EXPECT_EQ(LoadSiteSettings(Ini()).ErrorInJapanese(), prefix + "Compressed が 0 でも 1 でもありません");
    // A file of certificate authorities is taken as it is.
    const fs::path authorities = Ini().parent_path() / "authorities.pem";
    std::ofstream(authorities) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    Write("[Site]\r\nCaFile=" + authorities.string() + "\r\n");
    ASSERT_TRUE(LoadSiteSettings(Ini())) << LoadSiteSettings(Ini()).Error();
    EXPECT_EQ(LoadSiteSettings(Ini())->caFile, authorities.string());
    // 0 and 1 stay what they were.
    for (const auto& [value, compressed] : {std::pair{"0", false}, std::pair{"1", true}}) {
        Write(std::string("[Site]\r\nCompressed=") + value + "\r\n");
        ASSERT_TRUE(LoadSiteSettings(Ini()));
        EXPECT_EQ(LoadSiteSettings(Ini())->compressed, compressed) << value;
    }
}

// Only a regular file of at most 1 MiB of Shift-JIS text is read: anything else is refused with
// the path and the reason, read no further than the limit, never waited on, and never replaced by
// a save.
TEST_F(SettingsFileTest, OnlyARegularFileOfShiftJisTextIsRead)
{
    const auto make = [this](const std::function<void()>& setUp) {
        fs::remove_all(Ini());
        setUp();
    };
    const auto bytes = [this](const std::string& b) { return [this, b] { Write(b); }; };
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::string reason;
    } cases[] = {
        {"a folder", [this] { fs::create_directory(Ini()); }, "it is a folder"},
#ifndef _WIN32 // a device link and a FIFO are Unix places
        {"a link to /dev/zero", [this] { fs::create_symlink("/dev/zero", Ini()); }, "it is not a regular file"},
        {"a FIFO", [this] { ASSERT_EQ(::mkfifo(Ini().c_str(), 0600), 0); }, "it is not a regular file"},
#endif
        {"1 MiB and a byte", bytes("[Site]\n" + std::string((1 << 20) - 6, 'a')), "it is larger than 1048576 bytes"},
        {"UTF-16 with its mark", bytes(std::string("\xFF\xFE[\0S\0]\0", 8)), "it is UTF-16 text, not Shift-JIS"},
        {"UTF-16 without", bytes(std::string("[\0S\0i\0t\0e\0]\0", 12)),
         "it is not Shift-JIS text (byte 0x00 at offset 1)"},
        {"UTF-8", bytes("[Config]\nWord=" + std::string("\xE5\x96\xB6\xE6\xA5\xAD") + "\n"),
         "it is UTF-8 text, not Shift-JIS"},
        {"UTF-8 with its mark", bytes("\xEF\xBB\xBF[Site]\n"), "it is UTF-8 text, not Shift-JIS"},
        {"binary",
         bytes(std::string("\x7F"
                           "ELF\x02\x01",
                           6)),
         "it is not Shift-JIS text (byte 0x7F at offset 0)"},
        {"a stray lead byte", bytes("[Config]\nWord=\x82\n"), "it is not Shift-JIS text (byte 0x82 at offset 14)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.setUp);
        const Result<SiteSettings> site = LoadSiteSettings(Ini());
        ASSERT_FALSE(site);
        EXPECT_EQ(site.Error(), Ini().string() + ": " + c.reason);
        EXPECT_FALSE(LoadConfigSettings(Ini()));
        EXPECT_EQ(LoadWindowSettings(Ini()), WindowSettings{});
        std::error_code ec;
        const auto before = fs::symlink_status(Ini(), ec).type();
        const std::string content = before == fs::file_type::regular ? Read() : std::string();
        EXPECT_FALSE(SaveConfigSettings(Ini(), ConfigSettings{}));
        EXPECT_FALSE(SaveSiteBaseUrl(Ini(), "http://127.0.0.1:1"));
        EXPECT_EQ(fs::symlink_status(Ini(), ec).type(), before);
        EXPECT_EQ(before == fs::file_type::regular ? Read() : std::string(), content) << "not replaced";
    }

    // The reasons in Japanese.
    Write("[Config]\nWord=\x82\n");
    EXPECT_EQ(LoadSiteSettings(Ini()).ErrorInJapanese(),
              Ini().string() + ": Shift-JIS のテキストではありません（位置 14 のバイト 0x82）");
    fs::remove_all(Ini());
    fs::create_directory(Ini());
    EXPECT_EQ(LoadSiteSettings(Ini()).ErrorInJapanese(), Ini().string() + ": フォルダです");
    fs::remove_all(Ini());

    // What the program writes is read back: two-byte characters, half-width katakana (some pairs of
    // which happen to be UTF-8 too), a file of exactly 1 MiB.
    Write("[Window]\r\nSaveFolder=" + Utf8ToSjis("ﾃｽ").Bytes() + "\r\n");
    EXPECT_TRUE(LoadSiteSettings(Ini()));
    EXPECT_EQ(LoadWindowSettings(Ini()).saveFolder, Utf8ToSjis("ﾃｽ"));
    Write("[Config]\r\nWord=" + Utf8ToSjis("営業ﾃｽ").Bytes() + "\r\n");
    EXPECT_TRUE(LoadSiteSettings(Ini()));
    ASSERT_TRUE(LoadConfigSettings(Ini()));
    EXPECT_EQ(LoadConfigSettings(Ini())->word, Utf8ToSjis("営業ﾃｽ"));
    Write("[Site]\n" + std::string((1 << 20) - 7, 'a'));
    EXPECT_TRUE(LoadSiteSettings(Ini()));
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
                          Utf8ToSjis("/home/u/営業").Bytes() + "\r\n");
    EXPECT_EQ(LoadWindowSettings(Ini()), w);
    EXPECT_EQ(LoadSiteSettings(Ini())->baseUrl, "https://new.example");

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
