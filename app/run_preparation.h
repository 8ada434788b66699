#pragma once
// The window's side of setting a run up: the output file's name, the messages of a refused file
// and of a journal to go on from, and the old file removed.

#include <QString>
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

// Removes an old file of that name; true when there is none left. False for a folder of that name
// (not ours to remove) and for a file that cannot be removed.
bool RemoveOldOutput(const std::filesystem::path& csv);

} // namespace tovaro
