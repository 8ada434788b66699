#pragma once
// Writing the report to a file, in the form its name asks for.

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "report/run_report.h"

namespace tovaro {

enum class ReportFormat { Json, Html };

// ".json" or ".html" (any case); none for any other name.
std::optional<ReportFormat> ReportFormatOf(const std::filesystem::path& path);

// Writes the report whole: to a file beside `path` first, then renamed over it, so that a reader
// never sees half a report. Fails with why (the file then stays as it was); a name that is neither
// ".json" nor ".html" fails too.
Status WriteRunReport(const RunReport& report, const std::filesystem::path& path);

// The window's report beside the output: its name with "_report.html" in place of ".csv" or
// ".xlsx" (or added, when the name has neither).
std::filesystem::path ReportPathBeside(const std::filesystem::path& csv);

} // namespace tovaro
