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

// The chosen name with ".csv" added unless it ends so already (in any case).
QString SettleCsvName(const QString& chosen);

// The message for a file of postings collected before that was refused, with the reader's reason.
QString KnownFileRefused(const std::filesystem::path& file, const std::string& reason);

// Whether to go on with the journal's run, with the rows it saved.
QString ResumeQuestion(const JournalContents& journal);

// Removes an old file of that name; true when there is none left. False for a folder of that name
// (not ours to remove) and for a file that cannot be removed.
bool RemoveOldOutput(const std::filesystem::path& csv);

} // namespace tovaro
