/*
 * Holds the session's lock file open under an exclusive lock; the descriptor is kept until
 * destruction, and closing it lets the lock go.
 */
#include "app/single_instance.h"

#include "common/platform.h"

namespace tovaro {

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0)
        CloseFd(fd_);
}

bool SingleInstanceLock::TryAcquire(const std::filesystem::path& lockFile)
{
    if (fd_ >= 0)
        return true;
    const int fd = OpenFd(lockFile, FileOpen::Write);
    if (fd < 0)
        return false;
    if (!TryLockFd(fd)) {
        CloseFd(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace tovaro
