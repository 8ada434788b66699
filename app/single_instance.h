#pragma once
// One running instance per user session: an exclusive lock on a file, held for the life of the
// process. The system drops the lock when the process ends in any way, so a crashed instance
// never blocks the next start.

#include <filesystem>

namespace tovaro {

// The lock file of the session. Linux: "Tovaro_Search.lock" in $XDG_RUNTIME_DIR, or a per-user file in
// the temporary folder when the session has no runtime folder. Windows: "Tovaro_Search.lock" in the
// user's temporary folder. One body per system (single_instance_posix.cpp, single_instance_windows.cpp).
std::filesystem::path DefaultLockPath();

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock; false when another process holds it (or the
    // file cannot be created).
    bool TryAcquire(const std::filesystem::path& lockFile);

private:
    int fd_ = -1;
};

} // namespace tovaro
