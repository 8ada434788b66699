#pragma once
// The row format: the 29 values of a posting between double quotes, comma-separated, CR LF after
// the last (a double quote inside doubled, a line feed written as CR LF). A CSV holds it in
// Shift-JIS, a workbook's staging file in UTF-8. Written and read here.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "extract/job_record.h"

namespace tovaro {

using RowValues = std::array<std::string, kJobColumnCount>;

// The header line: the 29 quoted column names, comma-separated, with its CR LF.
std::string CsvHeaderLine();
// The same in UTF-8: the first line of a workbook's staging file.
std::string StagingHeaderLine();

// One CSV line for the record, with its CR LF: every value through UnescapeJsonText, a double
// quote doubled, a line feed written as CR LF, and a value a spreadsheet would run as a formula
// led by an apostrophe.
std::string FormatJobRow(const JobRecord& job);
// The same, also telling which columns hold a value in the line.
std::string FormatJobRow(const JobRecord& job, std::bitset<kJobColumnCount>& filled);
// One line in the same layout from values already unescaped (a workbook run's UTF-8 values), with
// which columns hold a value.
std::string FormatValuesLine(const RowValues& values, std::bitset<kJobColumnCount>& filled);
// One line in the same layout of any number of values.
std::string FormatValuesLine(std::span<const std::string> values);
// The same of values in UTF-8, converted to Shift-JIS (a character without a Shift-JIS form as "?").
std::string SjisValuesLine(std::span<const std::string> utf8Values);

// Reads text in this layout block by block, as it comes from a file: the header line, then the rows.
// Only the double quotes are looked for, a 64-byte chunk at a time; the bytes of the values a
// caller keeps are collected and the others skipped. In Shift-JIS and in UTF-8 no byte of a
// two-byte character is a double quote, comma, CR or LF, so scanning bytes never splits one.
class RowScanner {
public:
    // The bytes a block buffer must hold beyond the block: the quote finder reads whole chunks.
    static constexpr std::size_t kSlackBytes = 64;

    struct Layout {
        std::string header;                // the first line the text must have
        std::bitset<kJobColumnCount> keep; // the values collected
        std::size_t mostKeptBytes = 0;     // of a row's collected values, at most
        std::string tooLong;               // the fault of a row that collects more
        bool wholeWithoutLineEnd = false;  // a last row whose last value is closed counts without CR LF
    };
    // `onRow` is called at the end of every whole row with its values as written (a doubled quote
    // undone, a line break as CR LF); the values not kept are empty. It may take them.
    RowScanner(Layout layout, std::function<void(RowValues&)> onRow);

    // Scans the next block, which must be followed by kSlackBytes readable bytes; false on a fault
    // in the text (Error() says what).
    bool Feed(const char* p, const char* end);
    // After the last block; false when the text is empty or its header incomplete.
    bool Finish();

    const std::string& Error() const { return error_; }
    // Whether the fault is in the header line (or the text is empty).
    bool HeaderRefused() const { return state_ == State::Header; }
    std::size_t Rows() const { return rows_; }
    // After Finish: the text ended inside its last row.
    bool TornRow() const { return tornRow_; }

private:
    enum class State { Header, RowStart, ValueStart, InValue, AfterQuote, AfterCr };

    const char* MatchHeader(const char* p, const char* end);
    const char* InValue(const char* p, const char* end);
    bool Keep(const char* from, const char* to);
    const char* AfterQuote(const char* p, const char* end);
    const char* ExpectByte(const char* p, char expected);
    void EndRow();
    const char* Fault(const char* at, std::string what);
    void LoadChunk(const char* from);
    const char* NextQuote(const char* from);

    const Layout layout_;
    const std::function<void(RowValues&)> onRow_;
    std::size_t headerMatched_ = 0;
    State state_ = State::Header;
    std::size_t value_ = 0; // 0-based index of the current value in its row
    RowValues values_;
    std::size_t kept_ = 0; // bytes collected of the current row
    std::size_t rows_ = 0;
    bool tornRow_ = false;
    std::uint64_t blockOffset_ = 0; // of the block being fed, in the text
    const char* block_ = nullptr;
    const char* end_ = nullptr;   // of the block
    const char* chunk_ = nullptr; // the 64 bytes whose quotes `quoteBits_` marks
    std::uint64_t quoteBits_ = 0;
    std::string error_;
};

} // namespace tovaro
