#pragma once
// A stream output (IsStreamOutput: standard output, a FIFO, a terminal): the CSV's rows written as
// they come. Opened as the run is prepared, neither locked nor emptied; no journal, so no resume.

#include "output/csv_sink.h"

namespace tovaro {

class StreamSink : public CsvSink {
public:
    using CsvSink::CsvSink;
    // Opens the stream to append to and writes the header line; a FIFO without a reader fails at once.
    Status Prepare(const std::filesystem::path& appDir) override;
};

} // namespace tovaro
