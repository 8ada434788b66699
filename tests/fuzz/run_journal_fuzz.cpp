// A journal beside an output file, read by --resume: whatever it holds, reading it neither crashes nor
// takes a record that is not whole; the point it gives to go on from is a real one.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "crawl/run_journal.h"
#include "fuzz_checks.h"
#include "fuzz_file.h"

using namespace tovaro;
using namespace tovaro::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = AsFile(data, size, "run.csv.resume");
    const Result<JournalContents> journal = ReadJournal(file);
    if (journal) {
        FUZZ_CHECK(journal->wholeBytes >= 0 && static_cast<std::size_t>(journal->wholeBytes) <= size);
        if (journal->last) {
            FUZZ_CHECK(journal->last->csvBytes >= 0);
            FUZZ_CHECK(journal->last->rows >= 0);
            // Whatever the CSV beside it holds (here none), checking it against the point fails cleanly.
            FUZZ_CHECK(!CheckCsvAgainstJournal(file.parent_path() / "tovaro_fuzz_no_such.csv", *journal->last).Ok());
        }
    } else {
        FUZZ_CHECK(!journal.Error().empty());
    }
    std::filesystem::remove(file);
    return 0;
}
