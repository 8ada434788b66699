#pragma once
// The report as one self-contained HTML page (UTF-8, no script, no outside resource): the summary,
// the warnings, the searches, the columns' fill rates, the failed pages and the characters that had
// no Shift-JIS form. Every text is escaped.

#include <string>

#include "report/run_report.h"

namespace tovaro {

std::string RunReportHtml(const RunReport& report);

} // namespace tovaro
