#pragma once
// The HTTP side of the site on 127.0.0.1: every GET gets the model's page, with the request's fault
// applied (a 500 or 503 answer, a redirect to another host, a dropped connection, a body cut short,
// stalled half-way, padded or without end, or a site that has died), one truth line in the
// ground-truth file, one line in the request log at its arrival and, once its last byte is handed
// to the socket, one line in the serve log. Every TCP connection accepted gets a line in the
// connection log; a connection is kept open between requests. With a certificate it serves https.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "common/result.h"
#include "tools/sample-site/command_line.h"
#include "tools/sample-site/faults.h"
#include "tools/sample-site/line_file.h"
#include "tools/sample-site/site_model.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tovaro::sample_site {

// The files the server appends to; a file that is not open drops its lines.
struct SiteLogs {
    LineFile truth;
    LineFile serveLog;
    LineFile requestLog;
    LineFile connectionLog;
};

class SiteServer {
public:
    // `model`, `options` and `logs` must outlive the server.
    SiteServer(const SiteModel& model, const CommandLine& options, SiteLogs& logs);
    ~SiteServer();

    // Binds 127.0.0.1:`options.port`, or a port the system chooses when that is 0. The site's base
    // address ("http://127.0.0.1:PORT", or https), or a failure when the port cannot be had or the
    // certificate or key cannot be read.
    Result<std::string> Bind();

    // Serves until Stop(), until the site dies (--die-after), or until the server fails by itself;
    // only after a successful Bind().
    void Listen();

    // Ends Listen() from any thread; a response stalled on purpose gives up its wait.
    void Stop();

    // Listen() ended neither by Stop() nor by the site's planned death.
    bool EndedByItself() const { return !stopping_ && !dead_; }

private:
    void Answer(const httplib::Request& request, httplib::Response& response);
    void NoteConnection();
    // Drops the connection of `request` and closes the listener.
    void Die(const httplib::Request& request);

    const SiteModel& model_;
    const CommandLine& options_;
    SiteLogs& logs_;
    RequestFaults faults_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::string base_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> dead_{false};
    std::atomic<bool> hugeServed_;
    std::atomic<long long> connections_{0};
};

} // namespace tovaro::sample_site
