#pragma once
// What differs between Linux and Windows, behind one set of small functions: paths and the command
// line in UTF-8, files used through a descriptor, the output lock, the program's folder, stop
// requests from the terminal, the console and the user's proxy. platform_posix.cpp and
// platform_windows.cpp each hold one body of every function; the build takes one of them.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

// A path from UTF-8 text, and back. On Windows the text is widened as UTF-8 (a plain
// std::filesystem::path(std::string) would widen each byte alone); invalid UTF-8 becomes U+FFFD there.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);
// The name of an existing file for a C library that opens files by narrow names with fopen: the
// path as it is on POSIX; on Windows its short (8.3) form in the ANSI code page, so that a name
// outside that code page still opens (the long form when the volume keeps no short names).
std::string NarrowPathOfExisting(const std::filesystem::path& path);

// The program's arguments (without its name) in UTF-8. On Windows they are read from the wide
// command line, so that names outside the ANSI code page arrive whole.
std::vector<std::string> CommandLineUtf8(int argc, char** argv);

// The folder of the running executable; from `argv0` made absolute when the system cannot tell.
std::filesystem::path ProgramFolder(const char* argv0);

// Sets `stop` when the terminal asks the program to end: Ctrl-C, and on Linux SIGTERM and SIGHUP, on
// Windows Ctrl-Break and the console window closing (then the program gets a few seconds to end its
// run). Also keeps a closed pipe or a file-size limit from killing the program: such writes fail
// instead. For the process's life; `stop` must outlive it.
void WatchStopRequests(std::atomic<bool>& stop);

// Output to the console or a pipe as on Linux: UTF-8 shown as text in a console, and line ends
// written as the program writes them (no CR added before LF). Nothing to do on Linux.
void PrepareConsoleOutput();

// The width in columns of the terminal that stderr writes to (kTerminalColumnsUnknown when the
// terminal does not tell); 0 when stderr is not a terminal (a file, a pipe).
int StderrTerminalColumns();
inline constexpr int kTerminalColumnsUnknown = 80;

// Whether the user's interface language is Japanese as the system keeps it apart from the locale
// variables: on Windows the user's UI language; on Linux never (the variables say it all).
bool SystemUiLanguageIsJapanese();

// How OpenFd opens a file. Files are always binary and not inherited by child processes.
enum class FileOpen {
    Read,        // read only
    ReadProbe,   // read only, never waiting for a writer (a FIFO)
    Write,       // write; created when missing, contents kept
    WritePlain,  // write; created when missing, contents kept; a link not followed, a FIFO not waited on
    WriteNew,    // write; created, or emptied; every write appended; a link not followed, a FIFO not waited on
    WriteAppend, // write an existing file; every write appended; a link not followed, a FIFO not waited on
    WriteStream, // write what is there (a pipe, a FIFO, a terminal, a device); every write appended; a link
                 // followed; a FIFO without a reader fails at once, later writes wait for the reader
};

// A descriptor of its own on the process's standard output, binary; -1 with errno on failure.
int DuplicateStandardOutput();

// Whether `path` names one of the process's own descriptors (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1), whatever it leads to. Never on Windows.
bool NamesOwnDescriptor(const std::filesystem::path& path);

// Whether files can be created in `folder` by this process (it exists, is a folder, and is writable).
bool FolderWritable(const std::filesystem::path& folder);

// Descriptor-level file access. Each returns -1 (or false) on failure with errno set; on Windows a
// failure of a system call that has no errno of its own sets EIO (EACCES for a lock held elsewhere).
int OpenFd(const std::filesystem::path& path, FileOpen how);
bool CloseFd(int fd);
long long ReadFd(int fd, char* buffer, std::size_t size);       // bytes read, 0 at the end
long long WriteFd(int fd, const char* bytes, std::size_t size); // bytes written (may be fewer)
bool TruncateFd(int fd, long long length);
bool SeekFd(int fd, long long offset); // from the start
long long RegularFileSize(int fd);     // -1: not a regular file (or unknown)
// Whether `path` still names the file open on `fd` (not removed, not replaced); true where unknown.
bool FdStillAt(int fd, const std::filesystem::path& path);
bool SyncFd(int fd); // the file's data reaches the disk
// A descriptor from OpenFd, closed with the object (when it is not -1).
struct FileDescriptor {
    int fd;
    explicit FileDescriptor(int d) : fd(d) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            CloseFd(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};
// Takes an exclusive lock without waiting; false when another process holds it. Released by CloseFd.
// Advisory: it keeps runs of this program apart and never stops others from reading the file.
bool TryLockFd(int fd);
// Hints that the file will be read from start to end (may do nothing).
void AdviseSequential(int fd);

// The user's proxy as the system's settings give it (Windows' Internet settings): `proxy` in the
// system's own form ("host:port" or "http=host:port;https=host:port"), `bypass` its list of hosts to
// reach directly ("a;*.b;<local>"). Both empty on Linux, where downloads stay direct.
struct SystemProxy {
    std::string proxy;
    std::string bypass;
};
SystemProxy ReadSystemProxy();

} // namespace tovaro
