/*
 * Opens, locks and writes a run's output file while tracking its length and CRC-32, and checks a
 * path before it may become an output. OpenLocked is the shared first step: it opens and locks but
 * changes nothing. Open then empties the file, and OpenToContinue cuts it back to a journal's
 * length. error_ holds the first write, sync or close failure, and Close returns it even when the
 * close itself succeeds.
 */
#include "output/file_lock.h"

#include <cerrno>
#include <cstring>

#include "common/checksum.h"
#include "common/platform.h"
#include "output/workbook_sink.h"

namespace tovaro {

CsvFile::~CsvFile()
{
    (void)Close();
}

namespace {

constexpr char kNotOpen[] = "the file is not open";

std::string SystemError(int error)
{
    return std::strerror(error);
}

} // namespace

// The lock is taken before any truncation, so a file held by another run is refused unchanged. For
// WritePlain, an ELOOP failure and a descriptor that is not a regular file are both reported as
// kNotPlainFile.
Status CsvFile::OpenLocked(const std::filesystem::path& path, FileOpen how)
{
    (void)Close(); // a file still open is given up for the new one
    error_.clear();
    length_ = 0;
    crc_ = 0;
    const bool plain = how == FileOpen::WritePlain;
    const int fd = OpenFd(path, how);
    if (fd < 0)
        return Fail(plain && errno == ELOOP ? std::string(kNotPlainFile) : SystemError(errno));
    if (plain && RegularFileSize(fd) < 0) {
        CloseFd(fd);
        return Fail(std::string(kNotPlainFile));
    }
    if (!TryLockFd(fd)) {
        CloseFd(fd);
        return Fail(std::string(kOutputInUse));
    }
    regular_ = RegularFileSize(fd) >= 0;
    fd_ = fd;
    path_ = path;
    return {};
}

Status CsvFile::Open(const std::filesystem::path& path, FileOpen how)
{
    if (Status opened = OpenLocked(path, how); !opened)
        return opened;
    // Only a regular file is emptied; a device or FIFO keeps no content to clear.
    if (regular_ && !TruncateFd(fd_, 0)) {
        const int error = errno;
        (void)Close(); // the failure that matters is returned
        return Fail(SystemError(error));
    }
    return {};
}

Status CsvFile::OpenStream(const std::filesystem::path& path)
{
    (void)Close(); // a file still open is given up for the new one
    error_.clear();
    length_ = 0;
    crc_ = 0;
    // path_ stays unset and regular_ false here, so StillAt is always true and Write never reports
    // a removed stream.
    const int fd = path == kStandardOutputName ? DuplicateStandardOutput() : OpenFd(path, FileOpen::WriteStream);
    if (fd < 0)
        return Fail(SystemError(errno));
    regular_ = false;
    fd_ = fd;
    return {};
}

Status CsvFile::OpenToContinue(const std::filesystem::path& path, long long length, std::uint32_t crc, FileOpen how)
{
    if (Status opened = OpenLocked(path, how); !opened)
        return opened;
    // A file that is not regular gets size -1, which is below any journal length of 0 or more, so
    // it is never continued. Example: journal says 1200 bytes, file has 1500, so it is cut to 1200
    // and cut_ is 300.
    const long long size = regular_ ? RegularFileSize(fd_) : -1;
    if (size < length) {
        (void)Close(); // the failure that matters is returned
        return Fail("the file is shorter than the journal of its run says: it was changed since");
    }
    // The seek puts the next write at `length` rather than wherever the open left the offset.
    if (!TruncateFd(fd_, length) || !SeekFd(fd_, length)) {
        const int error = errno;
        (void)Close(); // the failure that matters is returned
        return Fail(SystemError(error));
    }
    length_ = length;
    crc_ = crc;
    cut_ = size - length;
    return {};
}

Status CsvFile::Sync()
{
    if (fd_ < 0)
        return Fail(kNotOpen);
    if (!regular_ || SyncFd(fd_))
        return {};
    error_ = SystemError(errno);
    return Fail(error_);
}

Status CsvFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
        return Fail(kNotOpen);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The loop finishes partial writes. A return of 0 is reported as ENOSPC, since errno says
        // nothing then.
        const long long n = WriteFd(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            error_ = SystemError(n < 0 ? errno : ENOSPC);
            // length_ still counts only whole earlier writes, so truncating to it removes the
            // partial row.
            if (done > 0 && !TruncateFd(fd_, length_))
                error_ += " (a part of the last write stayed in the file)";
            return Fail(error_);
        }
        done += static_cast<std::size_t>(n);
    }
    length_ += static_cast<long long>(bytes.size());
    crc_ = Crc32(bytes, crc_);
    // The bytes are already written and counted when this fails. A parent folder that is gone
    // gives the folder message instead.
    if (!StillAt(path_)) {
        std::error_code ec;
        const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
        error_ = std::filesystem::is_directory(folder, ec) ? std::string(kOutputRemoved)
                                                           : std::string(kOutputFolderRemoved);
        return Fail(error_);
    }
    return {};
}

Status CsvFile::Close()
{
    // A close failure is kept only when nothing failed before, so the earliest cause is the one
    // returned. fd_ is cleared even when the close fails.
    if (fd_ >= 0 && !CloseFd(fd_) && error_.empty())
        error_ = SystemError(errno);
    fd_ = -1;
    if (!error_.empty())
        return Fail(error_);
    return {};
}

bool CsvFile::StillAt(const std::filesystem::path& path) const
{
    return fd_ < 0 || !regular_ || FdStillAt(fd_, path);
}

bool IsStreamOutput(const std::filesystem::path& path)
{
    // A path that does not exist yields false, since status then reports nothing there.
    if (path == kStandardOutputName || NamesOwnDescriptor(path))
        return true;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    // equivalent works only when both paths exist. Otherwise the resolved spellings are compared,
    // so a not-yet-created output still matches a program file.
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

namespace {

// Whether the run could write `path` when the site has answered: a regular file there that opens
// for writing (opened, nothing changed), or else a folder of it in which files can be made. Fails
// with the reason the open would give.
Status CheckWritable(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A regular file is only test-opened for writing; its content is not touched.
    if (std::filesystem::is_directory(status))
        return Fail(SystemError(EISDIR));
    if (std::filesystem::is_regular_file(status)) {
        const FileDescriptor file(OpenFd(path, FileOpen::Write));
        return file.fd >= 0 ? Status{} : Fail(SystemError(errno));
    }
    if (std::filesystem::exists(status))
        return {}; // a device or a FIFO: a stream, written as it is
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, ec))
        return Fail(SystemError(ENOENT));
    return FolderWritable(folder) ? Status{} : Fail(SystemError(EACCES));
}

} // namespace

Status CheckOutputFile(const std::filesystem::path& path, const std::filesystem::path& appDir)
{
    for (const char* own : {"tvo_data.db", "tvo.ini"}) {
        if (SameFile(path, appDir / "db" / own))
            return Fail("it is one of the program's own files");
    }
    if (Status writable = CheckWritable(path); !writable)
        return writable;
    // A workbook run holds its staging file.
    const int fd = OpenFd(RowFilePath(path), FileOpen::ReadProbe);
    if (fd < 0)
        return {}; // nothing there (or nothing readable): Open tells
    const bool free = TryLockFd(fd);
    CloseFd(fd); // releases the lock just taken
    if (!free)
        return Fail(std::string(kOutputInUse));
    return {};
}

} // namespace tovaro
