#pragma once
// The output file of a run, locked against a second run, written a whole row at a time; and the
// checks on a path before it becomes an output.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/result.h"

namespace tovaro {

// The output file of a run, locked for the run with an advisory lock that every run of ours takes.
// Each Write goes to the system at once, whole: a process that ends at any moment leaves the file
// ending where a write ended.
class CsvFile {
public:
    CsvFile() = default;
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Opens (creating it when missing) and locks the file, then empties it. Fails with the reason,
    // without emptying anything, when it cannot be opened or another run holds it. With
    // FileOpen::WritePlain (a workbook's staging file) a link or anything but a regular file there is
    // refused, and never waited on.
    Status Open(const std::filesystem::path& path, FileOpen how = FileOpen::Write);
    // Opens a stream output (IsStreamOutput) to append to: standard output for "-", else the path,
    // links followed; a FIFO without a reader fails at once. Neither locked nor emptied.
    Status OpenStream(const std::filesystem::path& path);
    // Opens and locks the file to go on writing after its first `length` bytes (what a journal says
    // was written whole, with `crc` their CRC-32); the rest is cut off. Fails, changing nothing,
    // when the file is shorter. `how` as for Open.
    Status OpenToContinue(const std::filesystem::path& path, long long length, std::uint32_t crc,
                          FileOpen how = FileOpen::Write);
    // The bytes OpenToContinue cut off after `length`.
    long long CutOnOpen() const { return cut_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Writes all of `bytes`. Fails with the reason when the write fails (a full disk) or the file
    // is not open: the part that got through is taken back, so the file still ends where the last
    // whole write ended. A regular file that is no longer at its path (removed, or its folder)
    // fails the write that follows, so that a run notices it at its next row.
    Status Write(std::string_view bytes);
    // Makes what was written reach the disk (a no-op for what is not a regular file); fails with the
    // reason, or when the file is not open.
    Status Sync();
    // Closes the file (releasing the lock); fails with the first failure of a write, a sync or the
    // close itself.
    Status Close();
    long long Length() const { return length_; }
    // Whether `path` still names this file (a regular file not removed or replaced since it was
    // opened); true for what is not a regular file.
    bool StillAt(const std::filesystem::path& path) const;
    // CRC-32 of the file's first Length() bytes.
    std::uint32_t Crc() const { return crc_; }

private:
    Status OpenLocked(const std::filesystem::path& path, FileOpen how);
    int fd_ = -1;
    std::filesystem::path path_; // where it was opened
    bool regular_ = false;
    long long length_ = 0;  // bytes written so far
    std::uint32_t crc_ = 0; // CRC-32 of those bytes
    long long cut_ = 0;     // bytes OpenToContinue cut off
    std::string error_;     // the first write, sync or close that failed
};

// The output name that stands for standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// Whether the output is a stream rather than a file: standard output ("-"), one of the process's
// own descriptors by name (/dev/stdout), or a path that leads to something other than a regular
// file (a FIFO, a terminal, a device). A stream is written as it comes: no lock, nothing emptied,
// no journal, so no resume. Changes nothing.
bool IsStreamOutput(const std::filesystem::path& path);

// The text of the reason Open and CheckOutputFile give for a file that another run holds.
inline constexpr std::string_view kOutputInUse = "the file is in use by another run";
// The reason a file that must be a plain one (a workbook's side files) is refused: a link, or
// anything but a regular file, stands there.
inline constexpr std::string_view kNotPlainFile = "it is a link or not a regular file";
// The reasons a write gives once the file is no longer at its path.
inline constexpr std::string_view kOutputRemoved = "the output file was removed during the run";
inline constexpr std::string_view kOutputFolderRemoved = "the output file's folder was removed during the run";

// Whether two paths name one file: the same file by identity (any spelling, any link) when both
// exist, else the same path once links and ".." are resolved. Changes nothing.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `path` may become a run's output: not one of the program's own files under `appDir` (the
// reference database, the settings file), writable (a file that opens for writing, or a folder to
// make it in) and not held by another run (a workbook's run holds its staging file). Changes
// nothing.
Status CheckOutputFile(const std::filesystem::path& path, const std::filesystem::path& appDir);

} // namespace tovaro
