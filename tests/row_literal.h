#pragma once
// Test helper: a CSV row of 29 quoted values, written out by hand.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "extract/job_record.h"

namespace tovaro::test {

// The row with `values` (column index, bytes as written) and every other column empty, with its CR LF.
inline std::string Quoted29(const std::vector<std::pair<std::size_t, std::string>>& values)
{
    std::array<std::string, kJobColumnCount> cols;
    for (const auto& [i, v] : values)
        cols[i] = v;
    std::string line;
    for (std::size_t i = 0; i < kJobColumnCount; ++i)
        line += (i ? ",\"" : "\"") + cols[i] + "\"";
    return line + "\r\n";
}

} // namespace tovaro::test
