#pragma once
// The CSV file of a run: the header line and one line per visited posting, Shift-JIS, CR LF.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "extract/job_record.h"

namespace tovaro {

// The header line: the 29 quoted column names, comma-separated, with its CR LF.
std::string CsvHeaderLine();

// Completes the record (place and category from the search caption, the telephone rule, the page
// address) in place.
void CompleteJobRecord(JobRecord& job, std::string_view conditionText, std::string_view pageAddress);

// One CSV line for the record, with its CR LF: every value through UnescapeJsonText, a double
// quote doubled, a line feed written as CR LF, and a value a spreadsheet would run as a formula
// led by an apostrophe.
std::string FormatJobRow(const JobRecord& job);

// The output file of a run. Writes go through one buffered stream; Close() makes the file complete.
class CsvFile {
public:
    CsvFile() = default;
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Creates (or empties) the file; fails with the system's reason when it cannot be opened.
    Status Open(const std::filesystem::path& path);
    bool IsOpen() const { return file_ != nullptr; }
    // False once any write has failed (the file is then incomplete); later writes are still tried.
    bool Write(std::string_view bytes);
    // Flushes and closes; false when a write or the close failed.
    bool Close();

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace tovaro
