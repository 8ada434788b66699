/*
 * Opens the output stream, returning its failure at once, else writes the CSV header line.
 */
#include "output/stream_sink.h"

#include "output/row_format.h"

namespace tovaro {

Status StreamSink::Prepare(const std::filesystem::path&)
{
    if (Status opened = file_.OpenStream(output_); !opened)
        return opened;
    return file_.Write(CsvHeaderLine());
}

} // namespace tovaro
