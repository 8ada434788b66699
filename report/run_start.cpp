/*
 * Configures the downloader from a run's setup and points the setup's environment at it. It
 * returns the warnings the host should show, and only compression asked for without this build's
 * support adds one.
 */
#include "report/run_start.h"

namespace tovaro {

std::vector<Failure> StartDownloader(Downloader& downloader, RunSetup& setup, const std::string& caFile)
{
    std::vector<Failure> warnings;
    if (setup.compressed && !Downloader::CompressionAvailable())
        warnings.push_back(Fail(Wording{"this build cannot decode compressed pages; they are fetched uncompressed",
                                        "このビルドは圧縮したページを展開できないため、圧縮せずに取得します"}));
    downloader.SetPause(setup.pause);
    downloader.SetCompressed(setup.compressed);
    // A non-empty file from the command line takes precedence over the one the setup carries.
    downloader.SetCertificateAuthorities(caFile.empty() ? setup.caFile : caFile);
    downloader.SetCredentials(setup.siteUser, setup.sitePassword);
    setup.env.downloader = &downloader;
    return warnings;
}

} // namespace tovaro
