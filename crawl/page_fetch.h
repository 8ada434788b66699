#pragma once
// One page of the site: downloaded into the run's scratch file, the fixed pause, read back as lines.

#include <string>
#include <vector>

#include "crawl/run_state.h"

namespace tovaro {

// Downloads `url` into AppDir/TempFilePath, waits the pause that follows every download and reads
// the file back as lines (UTF-8, as the site sent them). No lines when nothing arrived.
std::vector<std::string> FetchPageLines(RunState& state, const RunEnvironment& env, const std::string& url);

} // namespace tovaro
