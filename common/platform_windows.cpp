// The Windows bodies of common/platform.h (mingw-w64; the C runtime's descriptors over Win32 handles).
#include "common/platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winhttp.h>
// After windows.h:
#include <shellapi.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <utility>

namespace tovaro {

namespace {

std::wstring Widen(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string Narrow(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A system call failed that reports through GetLastError: errno as close as it gets.
template <typename T>
T FailWith(int error, T result)
{
    errno = error;
    return result;
}

} // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(Widen(utf8));
}

std::string PathToUtf8(const std::filesystem::path& path)
{
    return Narrow(path.native());
}

std::string NarrowPathOfExisting(const std::filesystem::path& path)
{
    std::wstring name = path.wstring();
    if (const DWORD size = GetShortPathNameW(name.c_str(), nullptr, 0); size > 0) {
        std::wstring shortName(size, L'\0');
        const DWORD length = GetShortPathNameW(name.c_str(), shortName.data(), size);
        if (length > 0 && length < size) {
            shortName.resize(length);
            name = std::move(shortName);
        }
    }
    const int bytes = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return {};
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(bytes) - 1);
    return narrow;
}

std::vector<std::string> CommandLineUtf8(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return args;
}

std::filesystem::path ProgramFolder(const char* argv0)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::filesystem::absolute(PathFromUtf8(argv0)).parent_path();
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// The flag that the console's control handler sets: the handler runs on a thread of its own and
// reaches no other state.
std::atomic<std::atomic<bool>*> g_stopFlag{nullptr};

// Time a closing console window leaves the run to end before the system ends the process.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (std::atomic<bool>* stop = g_stopFlag.load())
        stop->store(true);
    // For a closing window, logoff or shutdown the process ends when the handler returns: wait here
    // while the run stops (the program's normal end comes first and ends this thread with it).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(kCloseGraceMs);
    return TRUE;
}

} // namespace

void WatchStopRequests(std::atomic<bool>& stop)
{
    g_stopFlag = &stop;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void PrepareConsoleOutput()
{
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool FdStillAt(int, const std::filesystem::path& path)
{
    // An open file cannot be removed or replaced on Windows without sharing it for deletion, which
    // the program does not do; only its name can be checked.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

int StderrTerminalColumns()
{
    if (!::_isatty(_fileno(stderr)))
        return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return kTerminalColumnsUnknown;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool SystemUiLanguageIsJapanese()
{
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

bool FolderWritable(const std::filesystem::path& folder)
{
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && ::_waccess(folder.c_str(), 2) == 0;
}

int OpenFd(const std::filesystem::path& path, FileOpen how)
{
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (how) {
    case FileOpen::Read:
    case FileOpen::ReadProbe:
        flags |= _O_RDONLY;
        break;
    case FileOpen::Write:
    case FileOpen::WritePlain:
        flags |= _O_WRONLY | _O_CREAT;
        break;
    case FileOpen::WriteNew:
        flags |= _O_WRONLY | _O_CREAT | _O_TRUNC | _O_APPEND;
        break;
    case FileOpen::WriteAppend:
    case FileOpen::WriteStream:
        flags |= _O_WRONLY | _O_APPEND;
        break;
    }
    return _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
}

int DuplicateStandardOutput()
{
    const int fd = _dup(_fileno(stdout));
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
    return fd;
}

bool NamesOwnDescriptor(const std::filesystem::path&)
{
    return false;
}

bool CloseFd(int fd)
{
    return _close(fd) == 0;
}

long long ReadFd(int fd, char* buffer, std::size_t size)
{
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

long long WriteFd(int fd, const char* bytes, std::size_t size)
{
    return _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

bool TruncateFd(int fd, long long length)
{
    // As ftruncate: the file's end moves, the descriptor's position stays.
    const long long position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, length, SEEK_SET) != length)
        return false;
    const bool cut = SetEndOfFile(HandleOf(fd)) != 0;
    const bool back = _lseeki64(fd, position, SEEK_SET) == position;
    return cut && back ? true : FailWith(EIO, false);
}

bool SeekFd(int fd, long long offset)
{
    return _lseeki64(fd, offset, SEEK_SET) == offset;
}

long long RegularFileSize(int fd)
{
    struct _stati64 st {};
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return st.st_size;
}

bool SyncFd(int fd)
{
    return FlushFileBuffers(HandleOf(fd)) != 0 ? true : FailWith(EIO, false);
}

bool TryLockFd(int fd)
{
    // One byte far past any real end of file: the lock keeps runs apart and blocks no reader or writer.
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0)
        return true;
    return FailWith(GetLastError() == ERROR_LOCK_VIOLATION ? EACCES : EIO, false);
}

void AdviseSequential(int)
{
}

SystemProxy ReadSystemProxy()
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return {};
    SystemProxy proxy;
    if (config.lpszProxy)
        proxy.proxy = Narrow(config.lpszProxy);
    if (config.lpszProxyBypass)
        proxy.bypass = Narrow(config.lpszProxyBypass);
    for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
        if (text)
            GlobalFree(text);
    return proxy;
}

} // namespace tovaro
