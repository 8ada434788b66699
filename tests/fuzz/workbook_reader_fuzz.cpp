// A workbook handed to --skip-known or --resume: the zip through minizip and the XML through expat,
// in memory and from a file alike.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_checks.h"
#include "fuzz_file.h"
#include "output/workbook_reader.h"

using namespace tovaro;
using namespace tovaro::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KnownPostings inMemory;
    const Status fromBytes = ReadWorkbookBytes(AsText(data, size), inMemory);
    FUZZ_CHECK(fromBytes.Ok() || !fromBytes.Error().empty());

    // The same bytes as a file read the same, and a refusal names the file.
    const std::filesystem::path file = AsFile(data, size, "workbook.xlsx");
    KnownPostings fromFile;
    const Status read = ReadWorkbookPostings(file, fromFile);
    FUZZ_CHECK(read.Ok() == fromBytes.Ok());
    FUZZ_CHECK(fromFile.Size() == inMemory.Size());
    FUZZ_CHECK(read.Ok() || read.Error().find(file.filename().string()) != std::string::npos);
    std::filesystem::remove(file);
    return 0;
}
