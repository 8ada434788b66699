#include "crawl/page_fetch.h"

#include "common/download.h"
#include "common/line_reader.h"

namespace tovaro {

std::vector<std::string> FetchPageLines(RunState& state, const RunEnvironment& env, const std::string& url)
{
    const std::filesystem::path file = env.AppDir / state.TempFilePath;
    const DownloadResult result = env.downloader->DownloadToFile(url, file, state.StopRequested);
    ++state.DownloadsTried;
    if (result.reachedSite)
        ++state.DownloadsReached;
    env.downloader->PauseAfterDownload(state.StopRequested);
    return ReadFileLines(file);
}

} // namespace tovaro
