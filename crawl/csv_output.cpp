/*
 * Turns job records into Shift-JIS CSV lines and writes them through CsvFile, which also checks
 * whether an output path can be used at all. Each value is quoted, and a value that could run as a
 * formula gets an apostrophe in front. CsvFile holds one locked descriptor. Every whole write adds
 * to its running length and CRC, so a resumed run can check the journal's length, cut the file
 * back to it and carry on with the same CRC. A failed write or close is kept in error_ and
 * returned again by Close.
 */
#include "crawl/csv_output.h"

#include <cerrno>
#include <cstring>

#include "common/checksum.h"
#include "common/platform.h"
#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "crawl/workbook_output.h"

namespace tovaro {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsPhoneLikeChar(char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || std::strchr("-+()./,:", c) != nullptr;
}

// A value that a spreadsheet would run as a formula: it begins with =, +, -, @, TAB or CR and is not
// a plain number or telephone-like text (digits, blanks and -+()./,: with at least one digit).
bool LooksLikeFormula(std::string_view v)
{
    // "-123" and "+81 3-1234" are phone-like text with a digit, so they are written as they are.
    // "=SUM(A1)" meets 'S' and counts as a formula. A lone "-" has no digit, so it counts as a
    // formula too.
    if (v.empty() || std::strchr("=+-@\t\r", v.front()) == nullptr)
        return false;
    bool digit = false;
    for (char c : v) {
        if (!IsPhoneLikeChar(c))
            return true;
        digit = digit || (c >= '0' && c <= '9');
    }
    return !digit;
}

// Appends one value between double quotes: a double quote doubled, a line feed written as CR LF.
void AppendQuoted(std::string& line, std::string_view value)
{
    line += '"';
    // The apostrophe sits inside the quotes, before the value, so the spreadsheet shows the text
    // instead of running it.
    if (LooksLikeFormula(value))
        line += '\'';
    for (char c : value) {
        if (c == '"')
            line += "\"\"";
        else if (c == '\n')
            line += kLineEnd;
        else
            line += c;
    }
    line += '"';
}

} // namespace

std::string CsvHeaderLine()
{
    std::string line;
    for (std::size_t i = 0; i < kJobColumnCount; ++i) {
        if (!line.empty())
            line += ',';
        AppendQuoted(line, JobColumnHeader(static_cast<Col>(i)).Bytes());
    }
    line += kLineEnd;
    return line;
}

void CompleteJobRecord(JobRecord& job, const SjisText& caption, std::string_view pageAddress)
{
    const std::string_view conditionText = caption.Bytes();
    // A caption "area:category" is split at the colon that FindText finds, and both sides are
    // trimmed. With no colon, Area and Category keep their values.
    const std::size_t colon = FindText(conditionText, ":");
    if (colon != std::string_view::npos) {
        job[Col::Area] = SjisText(Trim(conditionText.substr(0, colon)));
        job[Col::Category] = SjisText(Trim(conditionText.substr(colon + 1)));
    }
    const SjisText& dedicated = job[Col::DedicatedPhone];
    // The dedicated number fills an empty company telephone only when it does not begin with 050,
    // 070, 080 or 090: "0312345678" is copied, "09012345678" is not.
    if (job[Col::CompanyPhone].empty() && !dedicated.empty()) {
        const std::string_view prefix = Head(dedicated.Bytes(), 3);
        if (prefix != "050" && prefix != "070" && prefix != "080" && prefix != "090")
            job[Col::CompanyPhone] = dedicated;
    }
    job[Col::PageUrl] = SjisText(pageAddress); // an address is ASCII, the same in both encodings
}

// A column's bit in `filled` is set when its written value is non-empty.
std::string FormatJobRow(const JobRecord& job, std::bitset<kJobColumnCount>& filled)
{
    std::array<std::string, kJobColumnCount> values;
    for (std::size_t i = 0; i < kJobColumnCount; ++i)
        values[i] = WrittenValue(job.fields[i]).Bytes();
    return FormatValuesLine(values, filled);
}

std::string FormatValuesLine(const std::array<std::string, kJobColumnCount>& values,
                             std::bitset<kJobColumnCount>& filled)
{
    for (std::size_t i = 0; i < kJobColumnCount; ++i)
        filled[i] = !values[i].empty();
    return FormatValuesLine(std::span<const std::string>(values));
}

std::string FormatValuesLine(std::span<const std::string> values)
{
    std::string line;
    // This is only a capacity hint; a longer line still grows as needed.
    line.reserve(1024);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        AppendQuoted(line, values[i]);
    }
    line += kLineEnd;
    return line;
}

std::string FormatJobRow(const JobRecord& job)
{
    std::bitset<kJobColumnCount> filled;
    return FormatJobRow(job, filled);
}

CsvFile::~CsvFile()
{
    (void)Close();
}

namespace {

constexpr char kNotOpen[] = "the file is not open";
constexpr char kNotPlainFile[] = "it is a link or not a regular file";

std::string SystemError(int error)
{
    return std::strerror(error);
}

} // namespace

Status CsvFile::OpenLocked(const std::filesystem::path& path, FileOpen how)
{
    (void)Close(); // a file still open is given up for the new one
    error_.clear();
    length_ = 0;
    crc_ = 0;
    // Only WritePlain turns ELOOP or a non-regular target into the "link or not a regular file"
    // reason. Other modes report the system's text.
    const bool plain = how == FileOpen::WritePlain;
    const int fd = OpenFd(path, how);
    if (fd < 0)
        return Fail(plain && errno == ELOOP ? std::string(kNotPlainFile) : SystemError(errno));
    if (plain && RegularFileSize(fd) < 0) {
        CloseFd(fd);
        return Fail(std::string(kNotPlainFile));
    }
    // The lock is what CheckOutputFree probes on the row file, so a second run on the same output
    // fails here with kOutputInUse.
    if (!TryLockFd(fd)) {
        CloseFd(fd);
        return Fail(std::string(kOutputInUse));
    }
    // regular_ decides later truncation, syncing and the StillAt check. Devices and FIFOs skip all
    // three.
    regular_ = RegularFileSize(fd) >= 0;
    fd_ = fd;
    path_ = path;
    return {};
}

Status CsvFile::Open(const std::filesystem::path& path, FileOpen how)
{
    if (Status opened = OpenLocked(path, how); !opened)
        return opened;
    // Only a regular file is emptied; a stream is written as it is.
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
    // A non-regular target gives size -1, so it always fails the check below. With a journal
    // length of 1000, a 1200-byte file is cut to 1000 with cut_ = 200, and a 900-byte file is
    // refused.
    const long long size = regular_ ? RegularFileSize(fd_) : -1;
    if (size < length) {
        (void)Close(); // the failure that matters is returned
        return Fail("the file is shorter than the journal of its run says: it was changed since");
    }
    if (!TruncateFd(fd_, length) || !SeekFd(fd_, length)) {
        const int error = errno;
        (void)Close(); // the failure that matters is returned
        return Fail(SystemError(error));
    }
    length_ = length;
    // The journal's CRC is the seed, so Crc32 in Write goes on over the appended bytes as if the
    // file had been written in one run.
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
        const long long n = WriteFd(fd_, bytes.data() + done, bytes.size() - done);
        // A write of zero bytes is taken as ENOSPC. When part of the bytes got in, the file is cut
        // back to length_, so it ends at the last whole write. error_ keeps the reason for Close.
        if (n <= 0) {
            error_ = SystemError(n < 0 ? errno : ENOSPC);
            if (done > 0 && !TruncateFd(fd_, length_))
                error_ += " (a part of the last write stayed in the file)";
            return Fail(error_);
        }
        done += static_cast<std::size_t>(n);
    }
    // Length and CRC move only after every byte is in, so they always describe whole writes.
    length_ += static_cast<long long>(bytes.size());
    crc_ = Crc32(bytes, crc_);
    // Each write checks that the file is still at its path. The reason tells a removed file apart
    // from a removed folder.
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
    // A close error is kept only when no earlier error is stored. fd_ is reset either way, and
    // every later Close returns the stored error again.
    if (fd_ >= 0 && !CloseFd(fd_) && error_.empty())
        error_ = SystemError(errno);
    fd_ = -1;
    if (!error_.empty())
        return Fail(error_);
    return {};
}

bool CsvFile::StillAt(const std::filesystem::path& path) const
{
    // A file that is not open, or that is a stream, counts as still in place.
    return fd_ < 0 || !regular_ || FdStillAt(fd_, path);
}

bool IsStreamOutput(const std::filesystem::path& path)
{
    // The standard-output name, a descriptor name, or an existing path that is neither a regular
    // file nor a folder makes a stream. A path that does not exist does not.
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
    // equivalent needs both paths to exist. The weakly_canonical comparison also covers an output
    // that has not been created yet.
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
    // A folder is refused, and an existing regular file must open for writing.
    if (std::filesystem::is_directory(status))
        return Fail(SystemError(EISDIR));
    if (std::filesystem::is_regular_file(status)) {
        const FileDescriptor file(OpenFd(path, FileOpen::Write));
        return file.fd >= 0 ? Status{} : Fail(SystemError(errno));
    }
    if (std::filesystem::exists(status))
        return {}; // a device or a FIFO: a stream, written as it is
    // A new file needs an existing, writable parent folder. A bare name means the current folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, ec))
        return Fail(SystemError(ENOENT));
    return FolderWritable(folder) ? Status{} : Fail(SystemError(EACCES));
}

} // namespace

Status CheckOutputFile(const std::filesystem::path& path, const std::filesystem::path& appDir)
{
    if (Status free = CheckOutputFree(path, appDir); !free)
        return free;
    return CheckWritable(path);
}

Status CheckOutputFree(const std::filesystem::path& path, const std::filesystem::path& appDir)
{
    // The output may not be the program's own database or settings file under appDir/db.
    for (const char* own : {"tvo_data.db", "tvo.ini"}) {
        if (SameFile(path, appDir / "db" / own))
            return Fail("it is one of the program's own files");
    }
    // A workbook run holds its staging file.
    const int fd = OpenFd(RowFilePath(path), FileOpen::ReadProbe);
    // When the row file is there and locked, another run is using this output.
    if (fd < 0)
        return {}; // nothing there (or nothing readable): Open tells
    const bool free = TryLockFd(fd);
    CloseFd(fd); // releases the lock just taken
    if (!free)
        return Fail(std::string(kOutputInUse));
    return {};
}

} // namespace tovaro
