/*
 * Chooses how each response of the sample site goes wrong. DecideFault derives a path's own fault
 * only from the switches and from draws keyed on seed and path. RequestFaults adds state shared
 * across server threads under one mutex: a running request count for the dying site, and a
 * per-path count of 503 answers for busy paths. FaultName gives the text the ground-truth lines
 * carry.
 */
#include "tools/sample-site/faults.h"

#include <utility>

#include "tools/sample-site/site_random.h"

namespace tovaro::sample_site {

namespace {

bool Matches(std::string_view path, const std::string& part)
{
    // An empty switch matches nothing, since finding an empty string would succeed at position 0
    // on every path.
    return !part.empty() && path.find(part) != std::string_view::npos;
}

} // namespace

int StatusOf(std::string_view path, const FaultSwitches& switches)
{
    // Entries are tried in vector order, so when texts overlap the earlier entry's status wins.
    for (const auto& [part, status] : switches.statusPaths)
        if (Matches(path, part))
            return status;
    return 0;
}

Fault DecideFault(std::uint64_t seed, std::string_view path, const FaultSwitches& switches)
{
    // Each check draws with its own tag, so a path's busy, fail, reset and truncate draws are
    // independent of one another yet repeat for the same seed and path.
    auto draw = [&](std::string_view tag) { return UnitDraw(seed, tag, path); };
    if (StatusOf(path, switches) != 0)
        return Fault::Status;
    if (Matches(path, switches.redirectPath))
        return Fault::Redirect;
    if (Matches(path, switches.endlessPath))
        return Fault::Endless;
    if (Matches(path, switches.bigPath))
        return Fault::Big;
    // busyRate is tested for being above zero before drawing, so a zero rate never marks a path
    // busy by draw.
    if (Matches(path, switches.busyPath) || (switches.busyRate > 0 && draw("busy") < switches.busyRate))
        return Fault::Busy;
    const std::pair<const std::string*, Fault> framing[] = {{&switches.maintenancePath, Fault::Maintenance},
                                                            {&switches.twicePath, Fault::Twice},
                                                            {&switches.extraPath, Fault::Extra},
                                                            {&switches.cutGzipPath, Fault::CutGzip},
                                                            {&switches.unaskedGzipPath, Fault::UnaskedGzip}};
    for (const auto& [part, fault] : framing)
        if (Matches(path, *part))
            return fault;
    if (Matches(path, switches.stallPath))
        return Fault::Stall;
    if (draw("fail") < switches.failRate)
        return Fault::Fail;
    if (draw("reset") < switches.resetRate)
        return Fault::Reset;
    if (draw("truncate") < switches.truncateRate)
        return Fault::Truncate;
    return Fault::None;
}

std::string_view FaultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::Fail:
        return "fail";
    case Fault::Reset:
        return "reset";
    case Fault::Truncate:
        return "truncate";
    case Fault::Stall:
        return "stall";
    case Fault::Redirect:
        return "redirect";
    case Fault::Endless:
        return "endless";
    case Fault::Big:
        return "big";
    case Fault::Busy:
        return "busy";
    case Fault::Dead:
        return "dead";
    case Fault::Status:
        return "status";
    case Fault::Twice:
        return "twice";
    case Fault::Extra:
        return "extra";
    case Fault::CutGzip:
        return "cut-gzip";
    case Fault::UnaskedGzip:
        return "unasked-gzip";
    case Fault::Maintenance:
        return "maintenance";
    }
    return "none";
}

RequestFaults::RequestFaults(std::uint64_t seed, FaultSwitches switches) : seed_(seed), switches_(std::move(switches))
{
}

Fault RequestFaults::Next(std::string_view path, bool page)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // requests_ counts every request, page or not, including the Dead ones, and only while
    // dieAfter is non-negative. With dieAfter 3, requests 0 to 2 pass and the fourth and all later
    // ones get Dead.
    if (switches_.dieAfter >= 0 && requests_++ >= switches_.dieAfter)
        return Fault::Dead;
    if (!page)
        return Fault::None;
    const Fault fault = DecideFault(seed_, path, switches_);
    if (fault != Fault::Busy)
        return fault;
    // The count is keyed by the full path. With busyCount 2, a busy path's first two requests get
    // Busy and the third onward gets None, so its page is then served.
    int& answered = busyAnswers_.try_emplace(std::string(path), 0).first->second;
    if (answered >= switches_.busyCount)
        return Fault::None;
    ++answered;
    return Fault::Busy;
}

} // namespace tovaro::sample_site
