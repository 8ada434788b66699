#include "tools/sample-site/faults.h"

#include "tools/sample-site/site_random.h"

namespace tovaro::sample_site {

Fault DecideFault(std::uint64_t seed, std::string_view path, const FaultSwitches& switches)
{
    auto draw = [&](std::string_view tag) {
        return static_cast<double>(HashKey(seed, tag, path) >> 11) / 9007199254740992.0; // [0, 1)
    };
    if (!switches.stallPath.empty() && path.find(switches.stallPath) != std::string_view::npos)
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
    case Fault::None: return "none";
    case Fault::Fail: return "fail";
    case Fault::Reset: return "reset";
    case Fault::Truncate: return "truncate";
    case Fault::Stall: return "stall";
    }
    return "none";
}

} // namespace tovaro::sample_site
