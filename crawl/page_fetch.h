#pragma once
// One page of the site: downloaded into the run's scratch file, the fixed pause, read back as lines.

#include <string>
#include <vector>

#include "crawl/run_state.h"

namespace tovaro {

// Downloads `url` into AppDir/TempFilePath, waits the pause that follows every download and reads
// the file back as lines (UTF-8, as the site sent them). No lines when nothing arrived.
// `file` and `lines` are buffers kept from page to page.
void FetchPageLines(RunState& state, const RunEnvironment& env, const std::string& url, std::string& file,
                    std::vector<std::string>& lines);

} // namespace tovaro
