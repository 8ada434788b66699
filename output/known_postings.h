#pragma once
// The page addresses of postings already collected: a compact set of them, and the reader that takes
// them from a CSV file this program wrote.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "output/row_format.h"

namespace tovaro {

// A set of page addresses that keeps a 64-bit hash of each address, not its text: 1,000,000
// addresses take 16 MiB (24 MiB for a moment while the table grows). Two different addresses that
// share a hash would count as one; with a 64-bit hash of well-mixed bits that is taken as practically
// impossible (about 3 in 10^8 that any two among 10^6 addresses share one).
// Open addressing with linear probing, at most half full: Add is amortised O(1), Contains O(1).
class KnownPostings {
public:
    // Adds the address; true when it was not in the set before.
    bool Add(std::string_view address);
    bool Contains(std::string_view address) const;
    std::size_t Size() const { return size_; }
    // Makes room for `count` addresses in all, so that adding up to that many never regrows the table.
    void Reserve(std::size_t count);

private:
    friend class KnownPostingsReader;

    // Adds many hashes at once, fetching the slot of each a few hashes ahead of placing it.
    void AddHashes(const std::vector<std::uint64_t>& hashes);
    void Grow(std::size_t slotCount);
    bool Insert(std::uint64_t hash);
    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }

    // 0 marks a free slot; a hash of 0 is kept as 1. A hash's first slot is given by its high bits, so the
    // table stays nearly in hash order and growing it reads and writes memory in order.
    std::vector<std::uint64_t> slots_;
    std::size_t size_ = 0;
    int shift_ = 64;
};

// How the reading of a file of postings is watched: a stop request ends it (the reading then fails,
// Stopped() true), and it tells how far it has come, in bytes of the file, block by block.
struct ReadWatch {
    const std::atomic<bool>* stop = nullptr;
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    bool Stopped() const { return stop != nullptr && *stop; }
};

// Reads the page address (the last of the 29 values) of every row of a CSV file as this program
// writes it (see row_format.h): Shift-JIS, CR LF, the header line of CsvHeaderLine() first, then rows
// of 29 values, each between double quotes (a double quote inside doubled, a line break inside
// written as CR LF), separated by commas. The address is taken as written (FormatJobRow's form of it),
// its doubled quotes undone, and added to `into`.
//
// The file is streamed in blocks; beside the set, memory holds one block and one address.
//
// Refused, with a reason that names the file (and, for a fault in a row, the row and the byte offset):
// a file that cannot be opened or read, an empty file, a first line that is not exactly our header, a
// row with more or fewer than 29 values, a value not between double quotes, a closing quote followed
// by anything but a comma or the line end (a quote inside a value not doubled, or a value not closed),
// a CR not followed by LF after the last value, a page address longer than 64 KiB. On a refusal,
// `into` keeps the addresses of the rows before the fault.
//
// A last row that the file ends inside (no CR LF after it) is a row torn by a run that ended while
// writing it: it is ignored, and the rows before it are kept. That includes a quote still open at the
// end of the file: there an unterminated quote and a torn row look alike. A last row whose 29th value
// is closed is whole and counts even without its CR LF (a file that ends between the two quotes of a
// doubled quote in the address looks the same, and gives the address up to there).
class KnownPostingsReader {
public:
    static constexpr std::size_t kDefaultBlockBytes = std::size_t{1} << 20;

    // `blockBytes` (at least 1) is how much of the file is read at a time; `header` the first line
    // the file must have (a workbook run's staging file has it in UTF-8).
    explicit KnownPostingsReader(std::size_t blockBytes = kDefaultBlockBytes, std::string header = CsvHeaderLine());

    Status Read(const std::filesystem::path& csv, KnownPostings& into, const ReadWatch& watch = {});

    // Of the last Read, also a refused one: the rows whose address was added (duplicates included), and
    // whether a torn last row was ignored.
    std::size_t Rows() const { return rows_; }
    bool IgnoredTornRow() const { return ignoredTornRow_; }

private:
    std::size_t blockBytes_;
    std::string header_;
    std::size_t rows_ = 0;
    bool ignoredTornRow_ = false;
};

// The postings of an earlier output file: a workbook of ours (see ReadWorkbookPostings), else a CSV
// read by KnownPostingsReader with the default block size.
Status ReadKnownPostings(const std::filesystem::path& csv, KnownPostings& into, const ReadWatch& watch = {});

// The failure of a reading that a stop request ended.
Status ReadingStopped(const std::filesystem::path& file);

} // namespace tovaro
