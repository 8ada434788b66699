// tovaro-cli --help, --version and --list: the help explains every option and exit status, and every
// line a list prints names exactly what --place and --category then take.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/cli_text.h"
#include "common/sjis_text.h"
#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The line of `text` that begins with `prefix`, or nothing.
std::optional<std::string> LineStartingWith(const std::string& text, const std::string& prefix)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return std::nullopt;
}

// One line of a --list: its number, how far its text is indented, and the text.
struct ListLine {
    int number = 0;
    std::size_t indent = 0;
    std::string text;
};

// The lines of a --list output; a line that is not "number, two blanks, text" fails the test.
std::vector<ListLine> ParseList(const std::string& output)
{
    static const std::regex kLine(R"( *([0-9]+)  ( *)(\S.*))");
    std::vector<ListLine> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, kLine)) {
            ADD_FAILURE() << "not a list line: '" << line << "'";
            continue;
        }
        lines.push_back({std::stoi(m[1]), static_cast<std::size_t>(m[2].length()), m[3]});
    }
    return lines;
}

// The output of a --list that succeeded.
std::vector<ListLine> RunList(const std::vector<std::string>& args)
{
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    return ParseList(r.stdoutText);
}

class CliList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CheckReferenceDatabase(db_, kBinDir).Ok()); }
    ReferenceDatabase db_;
};

TEST(CliHelp, ExplainsEveryOptionAndExitStatus)
{
    const CliResult r = RunCli({"--help"});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    for (const CliOptionSpec& option : CliOptionTable()) {
        const auto line = LineStartingWith(r.stdoutText, "  " + std::string(option.name) + " ");
        ASSERT_TRUE(line) << option.name;
        EXPECT_THAT(*line, HasSubstr(std::string(option.help)));
        EXPECT_FALSE(option.help.empty()) << option.name;
    }
    // The exit statuses a caller relies on, each on a line of its own with what it means.
    for (int status : {0, 1, 2, 3, 4, 9, 64, 66}) {
        const auto line = LineStartingWith(r.stdoutText, "  " + std::to_string(status) + " ");
        ASSERT_TRUE(line) << status;
        EXPECT_THAT(*line, MatchesRegex(" +[0-9]+ +[a-z].*")) << status;
    }
    EXPECT_THAT(r.stdoutText, HasSubstr("\nexamples:\n"));
    EXPECT_THAT(r.stdoutText, HasSubstr("--place 東京都"));
    EXPECT_EQ(RunCli({"-h"}).stdoutText, r.stdoutText);
}

TEST(CliHelp, VersionIsNameAndNumber)
{
    const CliResult r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.stdoutText, MatchesRegex("tovaro-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

// Every line of --list places [--area N], taken as --place, chooses the place at that position of the
// list the run reads; the prefectures' numbers are what --area takes.
TEST_F(CliList, PlacesAreWhatPlaceTakes)
{
    const std::vector<ListLine> prefectures = RunList({"--list", "places"});
    ASSERT_EQ(prefectures.size(), 47u);
    EXPECT_EQ(prefectures[12].number, 13);
    EXPECT_EQ(prefectures[12].text, "東京都");
    for (int area : {0, 1, 13, 47}) {
        const std::vector<ListLine> lines = RunList({"--list", "places", "--area", std::to_string(area)});
        ASSERT_FALSE(lines.empty()) << area;
        CliOptions o;
        o.area = area;
        o.categories = {"0"};
        for (const ListLine& line : lines)
            o.places.push_back(line.text);
        const Result<SearchSnapshot> snapshot = TakeSearchSnapshot(o, db_);
        ASSERT_TRUE(snapshot.Ok()) << snapshot.Error();
        ASSERT_EQ(snapshot->places.size(), lines.size()) << area;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].number, static_cast<int>(i) + 1) << area;
            EXPECT_EQ(lines[i].indent, 0u);
            EXPECT_EQ(snapshot->places[i].index, lines[i].number - 1) << lines[i].text;
            EXPECT_EQ(SjisToUtf8(Trim(snapshot->places[i].text)), lines[i].text);
        }
        if (area > 0) {
            EXPECT_EQ(SjisToUtf8(snapshot->prefectureText), prefectures[static_cast<std::size_t>(area - 1)].text);
        }
        // The numbers the list prints choose the same places.
        o.places.clear();
        for (const ListLine& line : lines)
            o.places.push_back(std::to_string(line.number));
        const Result<SearchSnapshot> byNumber = TakeSearchSnapshot(o, db_);
        ASSERT_TRUE(byNumber.Ok()) << byNumber.Error();
        ASSERT_EQ(byNumber->places.size(), lines.size()) << area;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(byNumber->places[i].index, static_cast<int>(i)) << area;
    }
}

// The language of the locale: LC_ALL, then LC_MESSAGES, then LANG, the first one set deciding.
TEST(CliTexts, TheFirstLocaleVariableSetDecides)
{
    struct Case {
        const char *all, *messages, *lang;
        CliLanguage expected;
    };
    using enum CliLanguage;
    // clang-format off
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", Japanese},
        {nullptr, "ja_JP.UTF-8", "C.UTF-8", Japanese},
        {"C", nullptr, "ja_JP.UTF-8", English},
        {"", "", "ja", Japanese},
        {nullptr, nullptr, "en_US.UTF-8", English},
        {nullptr, nullptr, "C", English},
        {nullptr, nullptr, nullptr, English},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(LanguageOfLocale(c.all, c.messages, c.lang), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
}

// The command line in Japanese for a Japanese locale, in English otherwise, with the same facts:
// help, usage errors, the hint for a city named without --area.
TEST(CliTexts, TextsInTheUsersLanguage)
{
    struct Case {
        std::vector<std::string> locale, args;
        int status;
        std::string expected; // in stdout or stderr
    };
    const std::vector<std::string> ja{"LANG=ja_JP.UTF-8"}, c{"LANG=C.UTF-8"};
    const std::vector<std::string> city{"--out", "x.csv", "--place", "千代田区", "--category", "0"};
    const std::vector<std::string> resume{"--out", "no-journal.csv", "--place", "1", "--category", "0", "--resume"};
    const std::string missing = (std::filesystem::temp_directory_path() / "tovaro-no-such-folder").string();
    const std::vector<std::string> report{"--out",      "x.csv", "--place",  "1",
                                          "--category", "0",     "--report", missing + "/r.json"};
    std::vector<std::string> site = resume, known = resume;
    site.back() = "--base-url";
    site.push_back("ftp://127.0.0.1/");
    known.back() = "--skip-known";
    known.push_back(missing + "/k.csv");
    // clang-format off
    const Case cases[] = {
        {ja, {"--help"}, 0, "使い方: tovaro-cli --out FILE.csv"},
        {ja, {"--help"}, 0, "\n終了コード:\n"},
        {ja, {"--help"}, 0, "  64  引数の誤り\n"},
        {c,  {"--help"}, 0, "\nexit status:\n"},
        {ja, {"--bogus"}, 64, "tovaro-cli: 不明な引数 '--bogus'\n使い方:"},
        {{"LC_MESSAGES=ja_JP.UTF-8"}, {"--area", "99"}, 64, "--area '99' は 0～47 の数ではありません"},
        {{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, {"--bogus"}, 64, "tovaro-cli: unknown argument '--bogus'\nusage:"},
        {ja, {"--out", "x.csv"}, 64, "--place か --all-places がありません"},
        {ja, city, 64, "--place '千代田区' はエリアの一覧にありません。東京都の市区町村です: --area 13 を指定してください"},
        {c,  city, 64, "--place '千代田区' is not in the place list; it is a city of 東京都: add --area 13"},
        {ja, resume, 64, "tovaro-cli: 再開できません: 前回の実行の記録ファイルがありません: "},
        {c,  resume, 64, "tovaro-cli: cannot resume: no journal of an earlier run: "},
        {ja, report, 3, "tovaro-cli: レポートのフォルダ " + missing + " がないか、書き込めません\n"},
        {ja, site, 64, "tovaro-cli: --base-url: アドレスは http:// か https:// で始まる必要があります\n"},
        {c,  site, 64, "tovaro-cli: --base-url: the address must begin with http:// or https://\n"},
        {ja, known, 64, "tovaro-cli: --skip-known: " + missing + "/k.csv を開けません: "},
        {c,  report, 3, "tovaro-cli: the report's folder " + missing + " is missing or not writable\n"},
    };
    // clang-format on
    for (const Case& test : cases) {
        ScopedChildLocale locale(test.locale);
        auto args = test.args;
        args.insert(args.end(), {"--app-dir", kBinDir.string()});
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, test.status) << test.expected;
        EXPECT_THAT(r.stdoutText + r.stderrText, HasSubstr(test.expected));
    }
}

// Every line of --list categories is a node of the tree the run checks: its number and its text
// both name that node, and a sub-category is indented under its category.
TEST_F(CliList, CategoriesAreWhatCategoryTakes)
{
    const std::vector<ListLine> lines = RunList({"--list", "categories"});
    const std::vector<CategoryNode> tree = BuildCategoryTree(db_.ReadJobCategories().ValueOr({}));
    ASSERT_EQ(lines.size(), tree.size());
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ListLine& line = lines[i];
        EXPECT_EQ(line.number, static_cast<int>(i));
        EXPECT_EQ(FindCategoryNode(std::to_string(line.number), tree).ValueOr(-1), line.number);
        const Result<int> byText = FindCategoryNode(line.text, tree);
        if (byText.Ok()) {
            EXPECT_EQ(*byText, line.number) << line.text;
        } else { // a text that several nodes share: the message names them, so the number picks one
            EXPECT_THAT(byText.Error(), HasSubstr(std::to_string(line.number))) << line.text;
        }
        const bool sub = tree[i].level == 1;
        EXPECT_EQ(line.indent, sub ? 2u : 0u) << line.text;
        if (sub) {
            EXPECT_LT(tree[i].parent, line.number);
            EXPECT_EQ(lines[static_cast<std::size_t>(tree[i].parent)].indent, 0u);
        }
    }
}

TEST(CliListErrors, EndAsTheRunDoes)
{
    const auto noDatabase = MakeAppDir("list-no-db");
    std::filesystem::remove(noDatabase / "db" / "tvo_data.db");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> named; // in the message on stderr
    };
    // clang-format off
    const Case cases[] = {
        {{"--list", "cities"},                                       64, {"cities", "places", "categories"}},
        {{"--list"},                                                 64, {"--list"}},
        {{"--list", "places", "--area", "48"},                       64, {"--area"}},
        {{"--list", "places", "--app-dir", noDatabase.string()},     66, {"tvo_data.db"}},
        {{"--list", "categories", "--app-dir", noDatabase.string()}, 66, {"tvo_data.db"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.front() << " " << c.args.back();
        EXPECT_TRUE(r.stdoutText.empty()) << r.stdoutText;
        for (const std::string& name : c.named)
            EXPECT_THAT(r.stderrText, HasSubstr(name));
    }
    std::filesystem::remove_all(noDatabase);
}

} // namespace
} // namespace tovaro::e2e
