/*
 * Writes posting rows as CSV lines through one CsvFile that locks the row file for the run.
 * Prepare checks the output path before anything is written. Open then empties the row file and
 * writes the header. Continue instead goes on after the bytes a journal vouches for, writing no
 * header. Close reports a row file that left its path ahead of any close failure. MakeRowSink
 * picks the sink for an output: stream, workbook or plain CSV.
 */
#include "output/csv_sink.h"

#include <utility>

#include "output/row_format.h"
#include "output/stream_sink.h"
#include "output/workbook_sink.h"

namespace tovaro {

// The public form sends rows into the output itself, opened with FileOpen::Write and headed by the
// CSV header line.
CsvSink::CsvSink(std::filesystem::path output) : CsvSink(output, output, FileOpen::Write, CsvHeaderLine())
{
}

CsvSink::CsvSink(std::filesystem::path output, std::filesystem::path rows, FileOpen how, std::string header)
    : output_(std::move(output)), rows_(std::move(rows)), how_(how), header_(std::move(header))
{
}

Status CsvSink::Prepare(const std::filesystem::path& appDir)
{
    return CheckOutputFile(output_, appDir);
}

Status CsvSink::Open()
{
    if (Status opened = file_.Open(rows_, how_); !opened)
        return OpenFailed(opened);
    return file_.Write(header_);
}

Status CsvSink::Continue(long long length, std::uint32_t crc)
{
    // No header here: it is among the first `length` bytes already in the file.
    if (Status opened = file_.OpenToContinue(rows_, length, crc, how_); !opened)
        return OpenFailed(opened);
    return {};
}

Status CsvSink::ReadWritten(KnownPostings& into) const
{
    KnownPostingsReader reader(KnownPostingsReader::kDefaultBlockBytes, header_);
    return reader.Read(rows_, into);
}

std::string CsvSink::Line(const PostingRow& row, std::bitset<kJobColumnCount>& filled) const
{
    return FormatJobRow(row.job, filled);
}

Status CsvSink::Write(const PostingRow& row, std::bitset<kJobColumnCount>& filled)
{
    return file_.Write(Line(row, filled));
}

Status CsvSink::Close()
{
    // Asked before Close, because StillAt answers true for a closed file and would hide a removal.
    const bool stillAt = file_.StillAt(rows_);
    const Status closed = file_.Close();
    if (!stillAt)
        return Fail(std::string(kOutputRemoved));
    return closed;
}

std::unique_ptr<RowSink> MakeRowSink(const std::filesystem::path& output, int mostWorkbookRows, TableSheet extra)
{
    // Streams are tested first, so a FIFO or device path becomes a StreamSink whatever its name.
    if (IsStreamOutput(output))
        return std::make_unique<StreamSink>(output);
    if (IsWorkbookPath(output))
        return std::make_unique<WorkbookSink>(output, mostWorkbookRows, std::move(extra));
    return std::make_unique<CsvSink>(output);
}

} // namespace tovaro
