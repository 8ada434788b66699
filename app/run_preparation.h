#pragma once
// The window's side of setting a run up: the output file's name, the messages of a refused file
// and of a journal to go on from or not.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "crawl/run_journal.h"

namespace tovaro {

// The chosen name as it is when it ends in ".csv" or ".xlsx" (in any case); otherwise with the
// extension of the file type chosen in the dialog added (".xlsx" for a workbook).
QString SettleOutputName(const QString& chosen, bool workbook);

// The message for a file of postings collected before that was refused, with the reader's reason.
QString KnownFileRefused(const std::filesystem::path& file, const std::string& reason);

// Whether to go on with the journal's run, with the rows it saved.
QString ResumeQuestion(const JournalContents& journal);

// The rows saved by an earlier run of other conditions than `conditions` whose journal lies beside
// `csv`; nullopt when there is no such journal (none, unreadable, or one of these conditions).
std::optional<int> RowsOfOtherConditions(const std::filesystem::path& csv, const std::string& conditions);
// Whether to discard that run and start over, with the rows it saved.
QString OtherConditionsQuestion(int rows);

// The rows saved by an earlier run of `conditions` whose journal lies beside `csv` (read as it is,
// unmatched); nullopt when there is no such journal.
std::optional<int> RowsOfUnfinishedRun(const std::filesystem::path& csv, const std::string& conditions);
// Whether to start over on a file whose unfinished run cannot be gone on with, and why not
// (`reason`, in Japanese).
QString CannotResumeQuestion(int rows, const std::string& reason);

// The status line while the files of postings collected before are read: the file in hand (from 0)
// of `files`, and how far it is read.
QString KnownFilesProgressText(std::size_t file, std::size_t files, std::uint64_t done, std::uint64_t total);

} // namespace tovaro
