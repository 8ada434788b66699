// The CSV written to standard output (--out -), to /dev/stdout, or into a FIFO: the same bytes as a
// run into a file, progress and messages on stderr, and no journal, lock or file left anywhere.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>

#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const std::vector<std::string> kSearch{"--place", "北海道", "--category", "0"};
const std::vector<std::string> kSite{"--seed", "1", "--max-postings", "4"};

// The bytes a run of kSearch writes into a file on `base`.
std::string FileRunBytes(const std::string& base)
{
    RunDir run("stream-file");
    EXPECT_EQ(RunCli(run.Args(base, kSearch)).status, 0);
    return ReadFile(run.out);
}

struct StreamCase {
    const char* name;
    std::string stdoutBefore; // what the output file held; the run's stdout is appended to it
    bool fifo = false;        // --out names a FIFO that a reader drains
    std::string out;          // --out, unless fifo
};

TEST(CliStreamOutput, TheCsvGoesToTheStreamAndNothingElseIsWritten)
{
    RunDir probe("stream-probe");
    SampleSite site(probe.truth, kSite);
    const std::string expected = FileRunBytes(site.BaseUrl());
    ASSERT_FALSE(expected.empty());
    const std::vector<StreamCase> cases{
        {"standard output", "", false, "-"},
        {"/dev/stdout, a file", "", false, "/dev/stdout"},
        {"/dev/stdout, a file appended to", "earlier\r\n", false, "/dev/stdout"},
        {"a FIFO", "", true, ""},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (CliIsWindowsBuild() && c.out != "-")
            continue;
        RunDir run("stream");
        const fs::path stdoutFile = run.appDir / "stdout.bin", stderrFile = run.appDir / "stderr.txt";
        std::ofstream(stdoutFile, std::ios::binary) << c.stdoutBefore;
        std::ofstream{stderrFile};
        auto args = run.Args(site.BaseUrl(), kSearch);
        args[1] = c.out;
        std::future<std::string> drained;
        if (c.fifo) {
            args[1] = run.out.string();
            ASSERT_EQ(::mkfifo(run.out.c_str(), 0600), 0);
            drained = std::async(std::launch::async, [&run] { return ReadFile(run.out); });
        }
        const auto before = FolderEntries(run.appDir);
        const fs::path cwd = fs::current_path();
        {
            // Standard output opened for appending, as a shell's ">>" opens it.
            std::vector<std::string> command{"/bin/sh", "-c", "f=$1; shift; exec \"$@\" >>\"$f\"", "sh",
                                             stdoutFile.string()};
            for (const std::string& word : CliCommand(args))
                command.push_back(word);
            Child cli(command, false, stderrFile);
            EXPECT_EQ(cli.Wait(60s), 0) << ReadFile(stderrFile);
        }
        const std::string written = c.fifo ? drained.get() : ReadFile(stdoutFile).substr(c.stdoutBefore.size());
        EXPECT_EQ(ReadFile(stdoutFile).substr(0, c.stdoutBefore.size()), c.stdoutBefore);
        EXPECT_TRUE(written == expected) << "the stream differs from the file run";
        EXPECT_THAT(ReadFile(stderrFile), HasSubstr("fetching..."));
        EXPECT_EQ(FolderEntries(run.appDir), before);
        EXPECT_FALSE(fs::exists(cwd / "-"));
        EXPECT_FALSE(fs::exists(cwd / "-.resume"));
        EXPECT_FALSE(fs::exists("/dev/stdout.resume"));
    }
}

struct StreamRefusal {
    const char* name;
    std::vector<std::string> more;
    bool fifoWithoutReader = false;
    int status;
    std::string said;
};

// What a stream cannot do is said before anything is fetched; a failed page is listed without the
// hint to resume.
TEST(CliStreamOutput, WhatAStreamCannotDoIsSaid)
{
    const std::vector<StreamRefusal> cases{
        {"--resume", {"--resume"}, false, 64, "tovaro-cli: cannot resume: - is not a file"},
        {"a FIFO without a reader", {}, true, 3, "No such device or address"},
    };
    for (const StreamRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        if (CliIsWindowsBuild() && c.fifoWithoutReader)
            continue;
        RunDir run("stream-refused");
        SampleSite site(run.truth, kSite);
        auto args = run.Args(site.BaseUrl(), kSearch);
        args[1] = "-";
        if (c.fifoWithoutReader) {
            ASSERT_EQ(::mkfifo(run.out.c_str(), 0600), 0);
            args[1] = run.out.string();
        }
        args.insert(args.end(), c.more.begin(), c.more.end());
        const CliResult result = RunCli(args, 30s);
        EXPECT_EQ(result.status, c.status) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr(c.said));
        EXPECT_EQ(result.stdoutText, "");
        EXPECT_EQ(RequestsServed(run.truth), 0u);
    }

    // Every posting answered 500: the pages are listed, nothing offers a resume, the header stands.
    RunDir run("stream-failed");
    SampleSite site(run.truth, {"--seed", "1", "--max-postings", "4", "--status-path", "jobdetail/=500"});
    auto args = run.Args(site.BaseUrl(), kSearch);
    args[1] = "-";
    const CliResult result = RunCli(args, 60s);
    EXPECT_EQ(result.status, 9) << result.stderrText;
    EXPECT_THAT(result.stderrText, HasSubstr("page(s) could not be fetched"));
    EXPECT_THAT(result.stderrText, Not(HasSubstr("--resume")));
    EXPECT_EQ(result.stdoutText.substr(0, 1), "\"");
    EXPECT_EQ(result.stdoutText.find("\r\n") + 2, result.stdoutText.size()) << "the header line only";
    EXPECT_FALSE(fs::exists(run.out));
}

} // namespace
} // namespace tovaro::e2e
