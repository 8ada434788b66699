// Setting a run up for either host: the environment from the site's settings, a refused file of
// known postings, and the journal beside the output file matched against the run's conditions.

#include "crawl/run_setup.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/checksum.h"

namespace tovaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own folder under the temp directory, named by process id, holding the output
// file and the journal beside it.
class RunSetupTest : public ::testing::Test {
protected:
    // The journal tests compute their conditions from this same snapshot and request, so a journal
    // they write matches the run's own conditions.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("run_setup_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        request_.site.baseUrl = "http://127.0.0.1:8080";
        request_.site.paceMs = 0;
        request_.appDir = dir_;
        request_.outputPath = dir_ / "out.csv";
        snapshot_.places = {{0, Utf8ToSjis("x")}};
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A journal with one posting done, and the CSV as that run left it.
    void WriteJournal(const std::string& conditions)
    {
        // A header and four rows, matching the 4 rows recorded as done below.
        const std::string csv = "head\r\nrow1\r\nrow2\r\nrow3\r\nrow4\r\n";
        std::ofstream(request_.outputPath, std::ios::binary) << csv;
        RunJournal journal;
        ASSERT_TRUE(journal.Create(JournalPath(request_.outputPath), conditions));
        // The done record keeps the CSV's byte size, its row count and its CRC-32. A test below
        // swaps two rows, keeping the size but not the checksum, and that journal must then be
        // rejected.
        ASSERT_TRUE(journal.RecordDone(1, "/jobdetail/1/", {static_cast<long long>(csv.size()), 4, Crc32(csv)}));
    }

    fs::path dir_;
    RunRequest request_;
    SearchSnapshot snapshot_;
};

TEST_F(RunSetupTest, TheEnvironmentComesFromTheRequestAndNoJournalIsThere)
{
    // With no journal beside the output and no known-postings files, nothing is refused and known
    // stays null. ResumeRun then has nothing to resume, and no output file is created.
    RunSetup setup = SetUpRun(snapshot_, request_);
    EXPECT_FALSE(setup.Refused());
    EXPECT_EQ(setup.env.baseUrl, request_.site.baseUrl);
    EXPECT_EQ(setup.env.outputPath, request_.outputPath);
    EXPECT_EQ(setup.env.appDir, dir_);
    EXPECT_EQ(setup.pause, 0ms);
    EXPECT_EQ(setup.env.known, nullptr);
    EXPECT_FALSE(setup.journal);
    ResumeRun(setup);
    EXPECT_FALSE(setup.env.resume);
    EXPECT_FALSE(fs::exists(request_.outputPath));
}

TEST_F(RunSetupTest, AJournalOfTheseConditionsIsTakenUpOnlyWhenAskedFor)
{
    WriteJournal(RunConditions(snapshot_, request_.site.baseUrl, request_.options));
    RunSetup setup = SetUpRun(snapshot_, request_);
    ASSERT_TRUE(setup.journal) << setup.journal.Error();
    EXPECT_FALSE(setup.env.resume);
    // SetUpRun only opens the journal; resume state appears once ResumeRun is called, carrying the
    // 4 rows of the last done record.
    ResumeRun(setup);
    ASSERT_TRUE(setup.env.resume);
    EXPECT_EQ(setup.env.resume->last->rows, 4);
}

TEST_F(RunSetupTest, AJournalOfOtherConditionsIsNotOneToGoOnFrom)
{
    WriteJournal("other");
    const RunSetup setup = SetUpRun(snapshot_, request_);
    ASSERT_FALSE(setup.journal);
    EXPECT_NE(setup.journal.Error().find("other conditions"), std::string::npos) << setup.journal.Error();
}

TEST_F(RunSetupTest, AJournalWhoseCsvChangedSinceIsNotOneToGoOnFrom)
{
    WriteJournal(RunConditions(snapshot_, request_.site.baseUrl, request_.options));
    // Same length and bytes as the journaled CSV with two rows swapped, so only the checksum can
    // tell the change.
    std::ofstream(request_.outputPath, std::ios::binary) << "head\r\nrow2\r\nrow1\r\nrow3\r\nrow4\r\n";
    const RunSetup setup = SetUpRun(snapshot_, request_);
    ASSERT_FALSE(setup.journal);
    EXPECT_NE(setup.journal.Error().find("changed since"), std::string::npos) << setup.journal.Error();
}

TEST_F(RunSetupTest, AKnownFileThatIsNotOursRefusesTheRunNamingIt)
{
    const fs::path known = dir_ / "notes.csv";
    std::ofstream(known) << "not a file of this program\n";
    // The first listed file does not exist and the second is not one of this program's; the
    // refusal names missing.csv, the first in the list, and no known set is kept.
    request_.options.skipKnown = {dir_ / "missing.csv", known};
    RunSetup setup = SetUpRun(snapshot_, request_);
    ASSERT_TRUE(setup.Refused());
    EXPECT_EQ(setup.refusedFile, dir_ / "missing.csv");
    // In both languages, naming the file.
    EXPECT_NE(setup.refusal.error.find("cannot open"), std::string::npos) << setup.refusal.error;
    EXPECT_NE(setup.refusal.japanese.find("missing.csv を開けません"), std::string::npos) << setup.refusal.japanese;
    EXPECT_EQ(setup.env.known, nullptr);
}

} // namespace
} // namespace tovaro
