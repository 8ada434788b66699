// The stop and the counts that decide how a run ended.

#include "crawl/run_outcome.h"

#include <gtest/gtest.h>

namespace tovaro {
namespace {

// The cases set the ranking: a Close stop wins even with an output error set, and an output error
// wins over a user cancel. Only with no stop and no error do the counts decide.
TEST(DecideOutcome, AStopOrAFailureOutranksWhatTheCountsSay)
{
    struct Case {
        const char* name;
        StopReason stop;
        int tried, reached, rows;
        bool siteStopped;
        const char* outputError;
        RunOutcome expected;
    };
    // clang-format off
    const Case cases[] = {
        {"close over everything",   StopReason::Close, 5, 0, 0, true,  "full", RunOutcome::ClosedDuringRun},
        {"output over a cancel",    StopReason::User,  5, 5, 2, false, "full", RunOutcome::OutputFailed},
        {"cancel",                  StopReason::User,  5, 0, 0, false, "",     RunOutcome::StoppedByUser},
        {"nothing reached",         StopReason::None,  5, 0, 0, false, "",     RunOutcome::SiteUnreachable},
        {"stopped answering",       StopReason::None,  5, 2, 1, true,  "",     RunOutcome::SiteStoppedAnswering},
        {"rows",                    StopReason::None,  5, 5, 2, false, "",     RunOutcome::RowsWritten},
        {"nothing found",           StopReason::None,  5, 5, 0, false, "",     RunOutcome::NothingFound},
        {"no download at all",      StopReason::None,  0, 0, 0, false, "",     RunOutcome::NothingFound},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh RunResult for each case keeps one case's counts from leaking into the next, and
        // only the five fields the cases vary are set.
        RunResult counts;
        counts.downloadsTried = c.tried;
        counts.downloadsReached = c.reached;
        counts.rowsWritten = c.rows;
        counts.siteStoppedAnswering = c.siteStopped;
        counts.outputError = c.outputError;
        // With no stop and no error: 0 of 5 reached is SiteUnreachable, and the stopped flag with
        // 2 of 5 reached is SiteStoppedAnswering. 0 tried is NothingFound, not SiteUnreachable.
        EXPECT_EQ(DecideOutcome(counts, c.stop), c.expected) << c.name;
    }
}

} // namespace
} // namespace tovaro
