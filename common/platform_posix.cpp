// The Linux (POSIX) bodies of common/platform.h.
#include "common/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tovaro {

// POSIX paths are byte strings, so the UTF-8 bytes pass unchanged.
std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::string(utf8));
}

std::string PathToUtf8(const std::filesystem::path& path)
{
    return path.string();
}

std::string NarrowPathOfExisting(const std::filesystem::path& path)
{
    return path.string();
}

std::vector<std::string> CommandLineUtf8(int argc, char** argv)
{
    // Drops the program name: argc 3 gives {argv[1], argv[2]}; argc 0 or 1 gives an empty list.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::filesystem::path ProgramFolder(const char* argv0)
{
    std::error_code ec;
    // /proc/self/exe names the running executable; where it cannot be read, argv0 is resolved
    // against the working directory instead.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::absolute(argv0) : self).parent_path();
}

namespace {

// The flag that the signal handler sets: a signal handler reaches no other state.
std::atomic<std::atomic<bool>*> g_stopFlag{nullptr};

void OnStopSignal(int)
{
    if (std::atomic<bool>* stop = g_stopFlag.load())
        stop->store(true);
}

} // namespace

void WatchStopRequests(std::atomic<bool>& stop)
{
    // An atomic that took a lock could deadlock when a signal interrupts the thread holding it.
    static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
    // Stored before the handlers are installed, so the first signal finds it; the caller's flag
    // must outlive the run.
    g_stopFlag = &stop;
    // No SA_RESTART: a blocked read or write returns EINTR, which ReadFd and WriteFd retry.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Nothing resets the flag, so a repeated signal changes nothing.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A closed stdout or stderr (a pipe whose reader has gone) must not end the run: writes to it
    // then fail quietly and the exit status still tells the result.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit a write fails like one on a full disk, and the run ends saying so.
    std::signal(SIGXFSZ, SIG_IGN);
}

void PrepareConsoleOutput()
{
}

bool FdStillAt(int fd, const std::filesystem::path& path)
{
    struct stat open {};
    struct stat named {};
    // A descriptor that cannot be examined counts as still in place.
    if (::fstat(fd, &open) != 0)
        return true;
    // Same device and inode: the name still leads to the open file.
    return ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int StderrTerminalColumns()
{
    if (!::isatty(STDERR_FILENO))
        return 0;
    winsize size{};
    const bool known = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    // 0 when stderr is no terminal; kTerminalColumnsUnknown for a terminal that reports no width.
    return known ? size.ws_col : kTerminalColumnsUnknown;
}

bool SystemUiLanguageIsJapanese()
{
    return false;
}

bool FolderWritable(const std::filesystem::path& folder)
{
    std::error_code ec;
    // Creating an entry needs both write and search permission on the directory.
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

int OpenFd(const std::filesystem::path& path, FileOpen how)
{
    // O_NOFOLLOW modes refuse a symbolic link as the last component; O_NONBLOCK write modes fail
    // with ENXIO on a FIFO without a reader instead of waiting.
    int flags = O_CLOEXEC;
    switch (how) {
    case FileOpen::Read:
        flags |= O_RDONLY;
        break;
    case FileOpen::ReadProbe:
        flags |= O_RDONLY | O_NONBLOCK;
        break;
    case FileOpen::Write:
        flags |= O_WRONLY | O_CREAT;
        break;
    case FileOpen::WritePlain:
        flags |= O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
        break;
    case FileOpen::WriteNew:
        flags |= O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_NONBLOCK;
        break;
    case FileOpen::WriteAppend:
        flags |= O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK;
        break;
    case FileOpen::WriteStream:
        flags |= O_WRONLY | O_APPEND | O_NONBLOCK;
        break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    // A stream was opened without waiting for a FIFO's reader; its writes wait as usual.
    if (fd >= 0 && how == FileOpen::WriteStream && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // close can change errno, so the fcntl error is restored for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int DuplicateStandardOutput()
{
    // Close-on-exec is set atomically; the copy shares stdout's offset.
    return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

bool NamesOwnDescriptor(const std::filesystem::path& path)
{
    std::error_code ec;
    // Lexical comparison: "/dev/./stdout" matches; a failed absolute gives an empty string that
    // matches nothing.
    const std::string p = std::filesystem::absolute(path, ec).lexically_normal().string();
    for (const char* name : {"/dev/stdout", "/dev/stderr", "/dev/stdin"})
        if (p == name)
            return true;
    return p.starts_with("/dev/fd/") || p.starts_with("/proc/self/fd/") || p.starts_with("/proc/thread-self/fd/") ||
           p.starts_with("/proc/" + std::to_string(::getpid()) + "/fd/");
}

bool CloseFd(int fd)
{
    return ::close(fd) == 0;
}

long long ReadFd(int fd, char* buffer, std::size_t size)
{
    for (;;) {
        // Retries only EINTR; 0 is end of file, and -1 leaves errno set.
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

long long WriteFd(int fd, const char* bytes, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool TruncateFd(int fd, long long length)
{
    return ::ftruncate(fd, length) == 0;
}

bool SeekFd(int fd, long long offset)
{
    return ::lseek(fd, offset, SEEK_SET) == offset;
}

long long RegularFileSize(int fd)
{
    struct stat st {};
    // -1 also for pipes and other non-regular files.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool SyncFd(int fd)
{
    return ::fdatasync(fd) == 0;
}

bool TryLockFd(int fd)
{
    // Fails at once when another open file description holds the lock.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void AdviseSequential(int fd)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

SystemProxy ReadSystemProxy()
{
    // An empty SystemProxy, for which CurlProxyFor chooses a direct connection.
    return {};
}

} // namespace tovaro
