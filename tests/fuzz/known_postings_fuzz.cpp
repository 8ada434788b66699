// A CSV handed to --skip-known: the streaming reader gives the same addresses and the same verdict
// whatever its block size, so no row is lost or invented where a block ends.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_checks.h"
#include "fuzz_file.h"
#include "output/known_postings.h"

using namespace tovaro;
using namespace tovaro::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Half the seeds are our header followed by the input, so the fuzzer starts past the first check.
    const bool withHeader = size > 0 && data[0] % 2 == 1;
    std::string bytes = withHeader ? CsvHeaderLine() : std::string();
    bytes.append(AsText(data, size));
    const std::filesystem::path file = AsFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                              "known.csv");

    KnownPostings whole;
    KnownPostingsReader big;
    const Status bigRead = big.Read(file, whole);
    const std::size_t block = size > 1 ? 1 + data[1] % 13 : 1;
    KnownPostings pieces;
    KnownPostingsReader small(block);
    const Status smallRead = small.Read(file, pieces);
    FUZZ_CHECK(bigRead.Ok() == smallRead.Ok());
    FUZZ_CHECK(big.Rows() == small.Rows());
    FUZZ_CHECK(whole.Size() == pieces.Size());
    FUZZ_CHECK(big.IgnoredTornRow() == small.IgnoredTornRow());
    FUZZ_CHECK(bigRead.Ok() || bigRead.Error().find("known.csv") != std::string::npos);
    std::filesystem::remove(file);
    return 0;
}
