#pragma once
// Where a run's rows go. The run writes through this seam and knows no format: a CSV file
// (csv_sink.h), a workbook written from a staging file (workbook_sink.h) or a stream
// (stream_sink.h). MakeRowSink picks the one the output path asks for.

#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sjis_text.h"
#include "extract/job_record.h"
#include "output/cell_table.h"
#include "output/known_postings.h"

namespace tovaro {

// A page read again with a mark in place of each character that has no Shift-JIS form, and the
// list of those characters.
struct MarkedReading {
    JobRecord record;
    std::vector<UnconvertibleChar> misses;
};

// A posting's row as the run hands it over: the completed record, and for a page with characters
// that have no Shift-JIS form the page (UTF-8) and a way to read it again with those marked.
struct PostingRow {
    const JobRecord& job;
    std::string_view utf8Page;                      // empty: no such characters to keep
    std::function<MarkedReading()> readMarked = {}; // called only when utf8Page is not empty
};

// What a sink tells the run's journal while it puts its output in final form: that a file is about
// to be written anew, and that file once in place.
struct FinishJournal {
    std::function<Status()> begun;
    std::function<Status(const std::filesystem::path& written)> written;
};

class RowSink {
public:
    virtual ~RowSink() = default;

    // Checks, changing nothing, that the output may become the run's (CheckOutputFile); a stream,
    // which has nothing to replace, is opened at once and its header line written.
    virtual Status Prepare(const std::filesystem::path& appDir) = 0;
    virtual bool IsOpen() const = 0;
    // Opens the row file afresh: created or emptied, its header line written.
    virtual Status Open() = 0;
    // Opens the row file to go on after its first `length` bytes (what the journal says was written
    // whole, with `crc` their CRC-32); the rest is cut off.
    virtual Status Continue(long long length, std::uint32_t crc) = 0;
    // The bytes Continue cut off that the run did not write (text added to a CSV since).
    virtual long long ForeignBytesCut() const = 0;
    // The page addresses of the rows an earlier part of the run wrote, added to `into`.
    virtual Status ReadWritten(KnownPostings& into) const = 0;
    // Appends the row in one write; `filled` tells which columns hold a value.
    virtual Status Write(const PostingRow& row, std::bitset<kJobColumnCount>& filled) = 0;
    // Makes what was written reach the disk.
    virtual Status Sync() = 0;
    // The row file's length and the CRC-32 of its bytes, as the journal records them.
    virtual long long Length() const = 0;
    virtual std::uint32_t Crc() const = 0;
    // Closes the row file; fails when it is no longer at its path, or with the first failure of a
    // write, a sync or the close.
    virtual Status Close() = 0;
    // After Close: the output put in its final form (a workbook written from its staging file),
    // telling `journal` as it goes.
    virtual Status Finish(const FinishJournal& journal) = 0;
    // Once the run is over and its journal gone: removes what only a resumed run would need.
    virtual void Discard() = 0;
    // The most rows the output holds, and the failure of a run that reached them.
    virtual int MostRows() const = 0;
    virtual Status RowLimitReached() const = 0;
    // Whether every character of a page reaches the output; else one without a Shift-JIS form is
    // written as "?", which the run warns of.
    virtual bool KeepsEveryCharacter() const = 0;
};

// The most rows below its header that a workbook's sheet holds (1,048,576 rows in all).
inline constexpr int kWorkbookMostRows = 1048575;

// The sink for `output`: a stream (IsStreamOutput), a workbook (IsWorkbookPath, holding at most
// `mostWorkbookRows` rows, with the sheet `extra` after its rows) or a CSV file.
std::unique_ptr<RowSink> MakeRowSink(const std::filesystem::path& output, int mostWorkbookRows, TableSheet extra = {});

} // namespace tovaro
