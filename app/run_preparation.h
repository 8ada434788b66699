#pragma once
// The steps before a run starts that need no window: the output file's name, the postings of
// the files collected before, the journal of an earlier run on the same file, and the old file.

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "crawl/known_postings.h"
#include "crawl/run_journal.h"

namespace tovaro {

// The chosen name with ".csv" added unless it ends so already (in any case).
QString SettleCsvName(const QString& chosen);

// The postings of every file in one set. Fails at the first file refused, with the message for the
// user (UTF-8): what failed, the file and the reader's reason.
Result<std::shared_ptr<const KnownPostings>> ReadKnownFiles(const std::vector<std::filesystem::path>& files);

// The journal beside `csv` when it holds `conditions` (see RunConditions); nullopt when there is
// none, it cannot be read, or it is of a run with other conditions.
std::optional<JournalContents> MatchingJournal(const std::filesystem::path& csv, const std::string& conditions);

// Whether to go on with the journal's run, with the rows it saved.
QString ResumeQuestion(const JournalContents& journal);

// Removes an old file of that name; true when there is none left. False for a folder of that name
// (not ours to remove) and for a file that cannot be removed.
bool RemoveOldOutput(const std::filesystem::path& csv);

} // namespace tovaro
