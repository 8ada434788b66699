#pragma once
// How a response goes wrong, if at all. Faults are decided per (seed, path), in the order stall,
// fail, reset, truncate, so a path always gets the same fault whatever the order of requests.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovaro::sample_site {

enum class Fault { None, Fail, Reset, Truncate, Stall };

struct FaultSwitches {
    double failRate = 0;
    double resetRate = 0;
    double truncateRate = 0;
    std::string stallPath; // a path containing this stalls; empty: none
};

// The fault of `path` under `switches`: each rate is the share of paths that get its fault.
Fault DecideFault(std::uint64_t seed, std::string_view path, const FaultSwitches& switches);

// "none", "fail", "reset", "truncate" or "stall".
std::string_view FaultName(Fault fault);

} // namespace tovaro::sample_site
