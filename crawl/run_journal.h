#pragma once
// The journal of a run, beside its CSV file (the CSV's name with ".resume" added): the run's
// conditions, then after every row where the run stood. It lets a run that ended early for any
// reason (a stop, a site that stopped answering, a crash, a kill, a power cut) go on later to the
// very bytes an uninterrupted run would have written.
//
// The file is append-only text: a first line naming the format, a line with the conditions, then
// one line per record, each line ending in a CRC-32 of its content. A line that is cut short or
// does not match its CRC (a write torn by a crash) ends the journal: it and anything after it are
// ignored. A line "R" begins each part of the run (the first, and each resumed one) with its time.
// A record names a posting done (its row written, or left out as the options or the site
// say) or a search walked to its end with every posting done, with the CSV's length, rows and
// CRC-32 at that point: a resumed run proves the file is still what the run wrote, then skips what
// is done by page address, as often as it was done in the search (a list may name a posting twice),
// so a list that changed meanwhile neither repeats nor loses a posting.
// Each record also carries what the part of the run counted for its report since the record
// before (journal_tally.h), so that a resumed run reports on the whole file. A workbook run also
// records each writing of the workbook (begun, then its length and CRC-32 once in place), so that a
// resumed run, which writes the workbook anew from its staging file, refuses one edited since.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "crawl/run_outcome.h"
#include "crawl/search_snapshot.h"

namespace tovaro {

// Where the CSV stood after the run's last whole step.
struct ResumePoint {
    long long csvBytes = 0;   // the CSV's length at that point
    int rows = 0;             // rows in the CSV at that point (the header not counted)
    std::uint32_t csvCrc = 0; // CRC-32 of the CSV's first csvBytes bytes
    bool operator==(const ResumePoint&) const = default;
};

// A whole file as a run wrote it: its length and CRC-32.
struct FileMark {
    long long bytes = 0;
    std::uint32_t crc = 0;
    bool operator==(const FileMark&) const = default;
};

// The options of a run that change which postings it writes; part of its conditions.
struct RunOptions {
    bool unique = false;                          // each posting once
    std::vector<std::filesystem::path> skipKnown; // postings already in these CSV files are left out
    bool complete = false;                        // searches larger than their result page are split; each posting once
    bool onlyNew = false; // with a book: fetch and write only the postings the book does not hold
    // Not conditions of the run (RunConditions leaves them out): the company list written as a file
    // of its own when the run ends (empty: none), and the posting book the run records in (empty:
    // none).
    std::filesystem::path companies;
    std::filesystem::path book;
    bool operator==(const RunOptions&) const = default;
};

// The text that identifies a run's conditions: equal texts, same run.
std::string RunConditions(const SearchSnapshot& snapshot, const std::string& baseUrl, const RunOptions& options);

std::filesystem::path JournalPath(const std::filesystem::path& csv);

struct JournalContents {
    std::string conditions;
    std::optional<ResumePoint> last; // none when no record survived
    long long wholeBytes = 0;        // length of the journal up to the end of its last whole line
    std::set<int> finishedSearches;  // searches (0-based, place by place, category by category) done whole
    // Per search: the page paths of the postings done, each with how often (a search that lists a
    // posting twice does it twice).
    std::map<int, std::map<std::string, int>> done;
    // The workbook as the run last wrote it; none when the journal records no writing of it, or a
    // writing begun and not recorded as done (the run ended during it: the workbook is the one
    // before or the one written then, and either is the run's own).
    std::optional<FileMark> workbook;
    // What the run's parts so far counted, added up (MergeParts), for the report of the run that
    // goes on; only the rows when the journal carries no tally (an earlier version's).
    RunResult earlier;

    bool Finished(int search) const { return finishedSearches.contains(search); }
    // The paths done in `search`, with how often; none when nothing of it was done.
    const std::map<std::string, int>* DoneIn(int search) const;
};

// Reads a journal. Fails when there is none, it is not a regular file (a link is not followed), it
// is larger than a journal can grow, or its first two lines are not whole.
Result<JournalContents> ReadJournal(const std::filesystem::path& journal);

// Whether the CSV `csv` still begins with what the run wrote up to `point` (length and CRC-32).
// Fails with what changed; reads only, never waits on a FIFO.
Status CheckCsvAgainstJournal(const std::filesystem::path& csv, const ResumePoint& point);

// The length and CRC-32 of the file at `path`, read whole; fails with the reason.
Result<FileMark> MarkOfFile(const std::filesystem::path& path);

// Whether the workbook `workbook` is still what the stopped run wrote (`mark`): a workbook that is
// no longer there is fine (the resumed run writes it anew, nothing is lost); one of another length
// or CRC was changed since, and writing it anew would lose the changes. Reads only.
Status CheckWorkbookAgainstJournal(const std::filesystem::path& workbook, const FileMark& mark);

// Whether a journal may be created at `journal`: nothing there, or a regular file (not a link, a
// FIFO, a folder). Fails with the reason; changes nothing.
Status CheckJournalPath(const std::filesystem::path& journal);

// Writing a journal. Each record reaches the disk (fdatasync) before Record returns.
class RunJournal {
public:
    RunJournal() = default;
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Starts the journal anew with the conditions (an old one is replaced).
    Status Create(const std::filesystem::path& journal, const std::string& conditions);
    // Goes on appending to a journal that ReadJournal accepted; a torn tail (past `wholeBytes`) is
    // cut off first.
    Status Continue(const std::filesystem::path& journal, long long wholeBytes);
    // A part of the run began at `began` (after Create or Continue).
    Status RecordPartBegan(std::chrono::system_clock::time_point began);
    // A posting of `search` done (its row written, or left out), the CSV then standing at `point`;
    // `tally` (TallyTokens) what the part counted since its previous record.
    Status RecordDone(int search, const std::string& path, const ResumePoint& point, const std::string& tally = {});
    // `search` walked to its end with every posting done.
    Status RecordFinished(int search, const ResumePoint& point, const std::string& tally = {});
    // `search` ended otherwise (a failed page, a stop): only what the part counted.
    Status RecordTally(int search, const ResumePoint& point, const std::string& tally);
    // The workbook is about to be written anew; then, once in place, it is `mark`.
    Status RecordWorkbookBegun();
    Status RecordWorkbookWritten(const FileMark& mark);
    // Closes and deletes the journal: the run has completed.
    void Remove();
    bool IsOpen() const { return fd_ >= 0; }

private:
    Status Append(const std::string& content);
    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace tovaro
