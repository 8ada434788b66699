#include "crawl/page_fetch.h"

#include "common/download.h"
#include "common/line_reader.h"

namespace tovaro {

void FetchPageLines(RunState& state, const RunEnvironment& env, const std::string& url)
{
    const std::filesystem::path scratch = env.AppDir / state.TempFilePath;
    const DownloadResult result = env.downloader->DownloadToFile(url, scratch, state.StopRequested);
    ++state.DownloadsTried;
    if (result.reachedSite)
        ++state.DownloadsReached;
    env.downloader->PauseAfterDownload(state.StopRequested);
    ReadFileLines(scratch, state.Buffers.file, state.Buffers.lines);
}

} // namespace tovaro
