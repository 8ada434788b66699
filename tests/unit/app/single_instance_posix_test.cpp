#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovaro {
namespace {

namespace fs = std::filesystem;

// Runs TryAcquire in a child process and returns its answer.
bool AcquiredByOtherProcess(const fs::path& lockFile)
{
    const pid_t child = fork();
    if (child == 0) {
        SingleInstanceLock lock;
        _exit(lock.TryAcquire(lockFile) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstanceLockPosixTest, OtherProcessIsRefusedUntilTheHolderEnds)
{
    const fs::path file = fs::temp_directory_path() / ("tovaro_lock_test_" + std::to_string(getpid()));
    {
        SingleInstanceLock first;
        ASSERT_TRUE(first.TryAcquire(file));
        EXPECT_FALSE(AcquiredByOtherProcess(file));
    }
    EXPECT_TRUE(AcquiredByOtherProcess(file));
    fs::remove(file);
}

} // namespace
} // namespace tovaro
