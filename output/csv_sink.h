#pragma once
// The CSV output: the rows in Shift-JIS, appended to the output file itself, locked for the run.
// Also the base of the workbook's and the stream's sinks, whose rows go to a file in the same layout.

#include <filesystem>
#include <limits>
#include <string>

#include "output/file_lock.h"
#include "output/row_sink.h"

namespace tovaro {

class CsvSink : public RowSink {
public:
    explicit CsvSink(std::filesystem::path output);

    Status Prepare(const std::filesystem::path& appDir) override;
    bool IsOpen() const override { return file_.IsOpen(); }
    Status Open() override;
    Status Continue(long long length, std::uint32_t crc) override;
    long long ForeignBytesCut() const override { return file_.CutOnOpen(); }
    Status ReadWritten(KnownPostings& into) const override;
    Status Write(const PostingRow& row, std::bitset<kJobColumnCount>& filled) override;
    Status Sync() override { return file_.Sync(); }
    long long Length() const override { return file_.Length(); }
    std::uint32_t Crc() const override { return file_.Crc(); }
    Status Close() override;
    Status Finish(const FinishJournal&) override { return {}; }
    void Discard() override {}
    int MostRows() const override { return std::numeric_limits<int>::max(); }
    Status RowLimitReached() const override { return {}; }
    bool KeepsEveryCharacter() const override { return false; }

protected:
    // A sink whose rows go to `rows` (the output, or a file beside it), opened `how`, headed by
    // `header`.
    CsvSink(std::filesystem::path output, std::filesystem::path rows, FileOpen how, std::string header);
    // The line of the row in this sink's encoding.
    virtual std::string Line(const PostingRow& row, std::bitset<kJobColumnCount>& filled) const;
    // A failure to open the row file, as the run tells it.
    virtual Status OpenFailed(Status failed) const { return failed; }

    const std::filesystem::path output_; // what the user named
    const std::filesystem::path rows_;   // where the rows go
    CsvFile file_;

private:
    FileOpen how_;
    std::string header_;
};

} // namespace tovaro
