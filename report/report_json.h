#pragma once
// The report as JSON (UTF-8), for scripts: the keys are fixed, the texts are the report's own.

#include <string>

#include "report/run_report.h"

namespace tovaro {

std::string RunReportJson(const RunReport& report);

} // namespace tovaro
