// db/tvo.ini as a user may leave it: a folder, a link to an endless device, a FIFO, a file far too
// large, text in another encoding, values out of range. Each ends at once with 66 naming the file and
// the reason, before the output is touched or the site asked; a good file is used as it says.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

const std::vector<std::string> kSearch{"--place", "北海道", "--category", "0"};
const std::vector<std::string> kSite{"--seed", "1", "--max-postings", "3"};

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

struct BadSettings {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string said; // after "settings file unusable: INI: "
    bool posixOnly = false;
};

TEST(CliSettingsFile, ARefusedFileEndsTheRunBeforeAnythingIsTouched)
{
    const auto bytes = [](std::string b) { return [b](const fs::path& ini) { WriteBytes(ini, b); }; };
    const std::vector<BadSettings> cases{
        {"a folder", [](const fs::path& ini) { fs::create_directory(ini); }, "it is a folder"},
        {"a link to /dev/zero", [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); },
         "it is not a regular file", true},
        {"a FIFO", [](const fs::path& ini) { ::mkfifo(ini.c_str(), 0600); }, "it is not a regular file", true},
        {"2 MiB", bytes(std::string(2 << 20, ';')), "it is larger than 1048576 bytes"},
        {"UTF-16", bytes(std::string("\xFF\xFE[\0S\0i\0t\0e\0]\0", 14)), "it is UTF-16 text, not Shift-JIS"},
        {"binary", bytes(std::string("\x89PNG\r\n\x1A\n\0\0", 10)), "it is not Shift-JIS text (byte 0x1A at offset 6)"},
        {"a pace out of range", bytes("[Site]\r\nPaceMs=999999999\r\n"),
         "[Site] PaceMs is not a number from 0 to 60000"},
        {"a retry delay out of range", bytes("[Site]\r\nRetryDelayMs=-1\r\n"),
         "[Site] RetryDelayMs is not a number from 0 to 60000"},
        {"an address of another scheme", bytes("[Site]\r\nBaseUrl=javascript:alert(1)\r\n"),
         "[Site] BaseUrl: the address must begin with http:// or https://"},
        {"an empty address", bytes("[Site]\r\nBaseUrl=\r\n"), "[Site] BaseUrl is empty"},
        {"compression neither 0 nor 1", bytes("[Site]\r\nCompressed=yes\r\n"), "[Site] Compressed is neither 0 nor 1"},
    };
    for (const BadSettings& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posixOnly && CliIsWindowsBuild())
            continue;
        RunDir run("settings");
        const fs::path ini = run.appDir / "db" / "tvo.ini";
        c.make(ini);
        WriteBytes(run.out, "earlier rows\r\n");
        SampleSite site(run.truth, kSite);
        const auto entries = FolderEntries(run.appDir);
        // The address comes from the file, as a user's run takes it.
        std::vector<std::string> args{"--out", run.out.string(), "--app-dir", run.appDir.string()};
        args.insert(args.end(), kSearch.begin(), kSearch.end());
        const CliResult result = RunCli(args, 30s);
        EXPECT_EQ(result.status, 66) << result.stderrText;
        EXPECT_THAT(AsPrintedHere(result.stderrText),
                    HasSubstr("tovaro-cli: settings file unusable: " + ini.string() + ": " + c.said));
        EXPECT_EQ(ReadFile(run.out), "earlier rows\r\n");
        EXPECT_EQ(FolderEntries(run.appDir), entries);
        EXPECT_EQ(RequestsServed(run.truth), 0u);
    }
}

// The same file with the values in range: the run goes to the address it names, at its pace.
TEST(CliSettingsFile, AGoodFileIsUsedAsItSays)
{
    RunDir run("settings-good");
    SampleSite site(run.truth, kSite);
    WriteBytes(run.appDir / "db" / "tvo.ini",
               "; test site\r\n[Site]\r\nBaseUrl=" + site.BaseUrl() + "\r\nPaceMs=0\r\nRetryDelayMs=60000\r\n");
    std::vector<std::string> args{"--out", run.out.string(), "--app-dir", run.appDir.string()};
    args.insert(args.end(), kSearch.begin(), kSearch.end());
    const CliResult result = RunCli(args, 60s);
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(ReadCsv(run.out).rows.size(), 4u);
    EXPECT_EQ(RequestsServed(run.truth), 4u);
}

} // namespace
} // namespace tovaro::e2e
