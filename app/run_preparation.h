#pragma once
// The steps before a run starts that need no window: the output file's name, the postings of
// the files collected before, and the old file.

#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/result.h"
#include "crawl/known_postings.h"

namespace tovaro {

// The chosen name with ".csv" added unless it ends so already (in any case).
QString SettleCsvName(const QString& chosen);

// The postings of every file in one set. Fails at the first file refused, with the message for the
// user (UTF-8): what failed, the file and the reader's reason.
Result<std::shared_ptr<const KnownPostings>> ReadKnownFiles(const std::vector<std::filesystem::path>& files);

// Removes an old file of that name; true when there is none left. False for a folder of that name
// (not ours to remove) and for a file that cannot be removed.
bool RemoveOldOutput(const std::filesystem::path& csv);

} // namespace tovaro
