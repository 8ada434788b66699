#pragma once
// One page of the site: downloaded into the run's scratch file, the fixed pause, read back as lines.

#include <string>

#include "crawl/run_state.h"

namespace tovaro {

// Downloads `url` into AppDir/TempFilePath, counts the download (and whether it reached the site),
// waits the pause that follows every download and reads the file back as lines (UTF-8, as the site
// sent them) into state.Buffers.lines. No lines when nothing arrived. Never fails: a page that did
// not arrive reads as no lines.
void FetchPageLines(RunState& state, const RunEnvironment& env, const std::string& url);

} // namespace tovaro
