#include "crawl/run_outcome.h"

namespace tovaro {

std::chrono::system_clock::duration RunDuration(const RunResult& result)
{
    std::chrono::system_clock::duration sum = result.ended - result.began;
    for (const RunPart& part : result.earlierParts)
        sum += part.ended - part.began;
    return sum;
}

std::chrono::system_clock::time_point RunBegan(const RunResult& result)
{
    // A part of unknown time (a journal of an earlier version) is passed over.
    for (const RunPart& part : result.earlierParts) {
        if (part.began != std::chrono::system_clock::time_point{})
            return part.began;
    }
    return result.began;
}

} // namespace tovaro
