#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tovaro {
namespace {

namespace fs = std::filesystem;

fs::path TestLockFile()
{
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    return fs::temp_directory_path() / ("tovaro_lock_test_" + std::to_string(tick));
}

// Each lock opens the file anew, so a second lock in this process meets the first as another
// instance would (on Linux a lock belongs to the open file, on Windows to the handle).
TEST(SingleInstanceLockTest, SecondHolderIsRefusedUntilTheFirstIsReleased)
{
    const fs::path file = TestLockFile();
    {
        SingleInstanceLock first;
        ASSERT_TRUE(first.TryAcquire(file));
        EXPECT_TRUE(first.TryAcquire(file)); // already held: stays held
        SingleInstanceLock second;
        EXPECT_FALSE(second.TryAcquire(file));
    }
    // The lock file stays behind, as after a crash; it does not block the next start.
    EXPECT_TRUE(fs::exists(file));
    {
        SingleInstanceLock next;
        EXPECT_TRUE(next.TryAcquire(file));
    }
    fs::remove(file);
}

TEST(SingleInstanceLockTest, LockFileThatCannotBeCreatedIsRefused)
{
    SingleInstanceLock lock;
    EXPECT_FALSE(lock.TryAcquire(TestLockFile() / "missing-folder" / "x.lock"));
}

TEST(SingleInstanceLockTest, DefaultLockPathIsAnAbsoluteLockFile)
{
    const fs::path path = DefaultLockPath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.extension(), ".lock");
}

} // namespace
} // namespace tovaro
