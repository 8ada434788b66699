#pragma once
// How a response goes wrong, if at all. A path's own fault is decided per (seed, path), in the order
// status, redirect, endless, big, busy, maintenance, twice, extra, cut gzip, unasked gzip, stall,
// fail, reset, truncate, so a path always gets the same fault whatever the order of requests.
// RequestFaults adds what depends on the requests before: a busy path answers 503 only to its first
// requests, and a site that dies answers nothing after a count.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovaro::sample_site {

enum class Fault {
    None,
    Fail,     // HTTP 500
    Reset,    // the connection dropped without a response
    Truncate, // the headers and only part of the body
    Stall,    // part of the body, a pause, then the rest
    Redirect, // HTTP 302 to a host that is not loopback
    Endless,  // a chunked body that never ends: the head, then padding without end
    Big,      // a body padded to a given size, the padding in the head
    Busy,     // HTTP 503 (with Retry-After when set), for the first requests of the path only
    Dead,     // the site died before this request: the connection is dropped, the listener closed
    Status,   // an HTTP error status of the path's own (StatusOf), with a short error page
    // Faults of a response's framing and coding, each on the paths a switch names:
    Twice,       // the whole response sent twice, the copy right after the response
    Extra,       // after the response's Content-Length, a complete response with another posting's page
    CutGzip,     // the body gzip-compressed and cut short, its Content-Length that of the part sent
    UnaskedGzip, // the body gzip-compressed although the request did not ask for it
    Maintenance, // HTTP 200 with a maintenance page instead of the page (no result list)
};

struct FaultSwitches {
    double failRate = 0;
    double resetRate = 0;
    double truncateRate = 0;
    double busyRate = 0;         // share of paths that are busy
    std::string stallPath;       // a path containing this stalls; empty: none
    std::string redirectPath;    // ... is redirected to another host
    std::string endlessPath;     // ... gets a body without end
    std::string bigPath;         // ... gets a padded body
    std::string busyPath;        // ... is busy
    std::string twicePath;       // ... is sent twice
    std::string extraPath;       // ... is followed by an extra response
    std::string cutGzipPath;     // ... gets a gzip body cut short
    std::string unaskedGzipPath; // ... gets a gzip body unasked
    std::string maintenancePath; // ... gets a maintenance page
    int busyCount = 2;           // a busy path answers 503 to this many requests, then serves its page
    long long dieAfter = -1;     // the site dies after this many requests; negative: never
    // A path containing the text answers the status (403, 404, ...), before any other fault.
    std::vector<std::pair<std::string, int>> statusPaths;
};

// The status that `path` answers under switches.statusPaths (the first match); 0: none.
int StatusOf(std::string_view path, const FaultSwitches& switches);

// The own fault of `path` under `switches`: a path switch matches a path containing its text, each
// rate is the share of paths that get its fault. Busy means the path is busy, not that every
// request to it gets 503 (RequestFaults counts).
Fault DecideFault(std::uint64_t seed, std::string_view path, const FaultSwitches& switches);

// "none", "fail", "reset", "truncate", "stall", "redirect", "endless", "big", "busy", "dead", "status",
// "twice", "extra", "cut-gzip", "unasked-gzip" or "maintenance".
std::string_view FaultName(Fault fault);

// The fault of each request in arrival order, safe to call from the server's threads.
class RequestFaults {
public:
    RequestFaults(std::uint64_t seed, FaultSwitches switches);

    // The fault of the next request, for `path`. A request past switches.dieAfter gets Dead whatever
    // its path; otherwise a page that exists (`page`) gets its path's fault, but a busy path only for
    // its first switches.busyCount requests and None after; anything else gets None.
    Fault Next(std::string_view path, bool page);

    const FaultSwitches& Switches() const { return switches_; }

private:
    std::uint64_t seed_;
    FaultSwitches switches_;
    std::mutex mutex_;
    long long requests_ = 0;
    std::map<std::string, int, std::less<>> busyAnswers_; // 503 answers given per busy path
};

} // namespace tovaro::sample_site
