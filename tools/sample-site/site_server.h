#pragma once
// The HTTP side of the site on 127.0.0.1: every GET gets the model's page, with the page's fault
// applied (a 500 answer, a dropped connection, a body cut short or stalled half-way), one truth line
// in the ground-truth file and, once its last byte is handed to the socket, one line in the serve log.

#include <atomic>
#include <memory>
#include <string>

#include "common/result.h"
#include "tools/sample-site/command_line.h"
#include "tools/sample-site/line_file.h"
#include "tools/sample-site/site_model.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tovaro::sample_site {

class SiteServer {
public:
    // `model`, `truth` and `serveLog` must outlive the server.
    SiteServer(const SiteModel& model, const CommandLine& options, LineFile& truth, LineFile& serveLog);
    ~SiteServer();

    // Binds 127.0.0.1:`options.port`, or a port the system chooses when that is 0. The site's base
    // address ("http://127.0.0.1:PORT"), or a failure when the port cannot be had.
    Result<std::string> Bind();

    // Serves until Stop(), or until the server fails by itself; only after a successful Bind().
    void Listen();

    // Ends Listen() from any thread; a response stalled on purpose gives up its wait.
    void Stop();

    bool Stopping() const { return stopping_; }

private:
    void Answer(const httplib::Request& request, httplib::Response& response);

    const SiteModel& model_;
    const CommandLine& options_;
    LineFile& truth_;
    LineFile& serveLog_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::string base_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hugeServed_;
};

} // namespace tovaro::sample_site
