/*
 * Keeps a journal beside the CSV file so that a stopped run can resume. Each line is a record
 * followed by its CRC-32, appended and synced one at a time. ReadJournal reads lines until the
 * first one that is cut short or fails its check, and keeps wholeBytes, the length of that good
 * prefix; Continue truncates the file to it before appending again. The first line gives the
 * format and the second the run's conditions (RunConditions). After them come R lines (a part of
 * the run begun), P or D (a posting done), Q or E (a search finished), K (a tally) and W (the
 * workbook's mark). CheckCsvAgainstJournal and CheckWorkbookAgainstJournal compare the files'
 * bytes with the recorded marks, so a resume refuses files changed since the run stopped.
 */
#include "crawl/run_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "common/checksum.h"
#include "common/line_reader.h"
#include "common/platform.h"
#include "crawl/journal_tally.h"

namespace tovaro {

namespace {

// ReadJournal refuses a file whose first good line is not exactly this text.
constexpr std::string_view kFormatLine = "tovaro-journal 2";
// Far more than the records of the longest run; a larger file is not a journal of ours.
constexpr std::uintmax_t kLargestJournal = 1ull << 30;

// One journal line: the content, a blank, its CRC in 8 hexadecimal digits, LF.
std::string Line(std::string_view content)
{
    // Eight hexadecimal digits plus the terminating NUL.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", Crc32(content));
    // For example, "W" becomes "W", a blank, eight hex digits and LF; Checked undoes this.
    return std::string(content) + " " + crc + "\n";
}

// The content of a whole line whose CRC matches; nothing otherwise.
std::optional<std::string_view> Checked(std::string_view line)
{
    // The last nine characters must be the blank and the eight digits. A shorter line, or one with
    // no blank at that place, fails.
    if (line.size() < 9 || line[line.size() - 9] != ' ')
        return std::nullopt;
    const std::string_view content = line.substr(0, line.size() - 9);
    std::uint32_t crc = 0;
    const std::string_view hex = line.substr(line.size() - 8);
    // from_chars must consume all eight characters as hex, so any other character there fails the
    // line.
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), crc, 16);
    if (ec != std::errc() || end != hex.data() + hex.size() || crc != Crc32(content))
        return std::nullopt;
    return content;
}

// A record's content: its kind, the search and the point, for a posting its path, and what the
// part of the run counted for its report.
struct Record {
    char kind = 0; // 'D' a posting done, 'E' a search finished, 'K' a search ended otherwise
    int search = 0;
    ResumePoint point;
    std::string path;
    std::string tally; // TallyTokens; none in a journal of an earlier version
};

// "D" and "E" (without a tally, the path as the line's rest) come from journals of an earlier
// version; "P", "Q" and "K" carry the tally, the path in hexadecimal.
std::optional<Record> ParseRecord(std::string_view content)
{
    Record r;
    std::istringstream in{std::string(content)};
    std::string tag;
    // All versions share these five leading fields. A negative search, byte count or row count
    // rejects the line.
    if (!(in >> tag >> r.search >> r.point.csvBytes >> r.point.rows >> r.point.csvCrc) || r.search < 0 ||
        r.point.csvBytes < 0 || r.point.rows < 0)
        return std::nullopt;
    if (tag == "E") {
        r.kind = 'E';
        return r;
    }
    if (tag == "D") {
        // Old D lines carry the path as the rest of the line after a single blank, so a path
        // containing blanks survives.
        if (in.get() != ' ' || !std::getline(in, r.path) || r.path.empty())
            return std::nullopt;
        r.kind = 'D';
        return r;
    }
    // The newer tags map onto the old kinds: P becomes D and Q becomes E. An unknown tag gives 0
    // and is rejected just below.
    r.kind = tag == "P" ? 'D' : tag == "Q" ? 'E' : tag == "K" ? 'K' : 0;
    if (r.kind == 'D') {
        std::string hex;
        // The path is hex text; a path that fails to decode, or decodes to nothing, rejects the
        // record.
        auto path = (in >> hex) ? FromHexText(hex) : std::nullopt;
        if (!path || path->empty())
            return std::nullopt;
        r.path = std::move(*path);
    }
    if (r.kind == 0)
        return std::nullopt;
    // The tally is the rest of the line as it stands, and it is empty when the line has none.
    std::getline(in, r.tally);
    return r;
}

// A workbook record: "W" (a writing begun: no mark) or "W BYTES CRC"; nothing when malformed.
std::optional<std::optional<FileMark>> ParseWorkbookMark(std::string_view content)
{
    // The outer optional empty means malformed. An engaged outer holding an empty inner means a
    // writing was begun but no mark followed.
    if (content == "W")
        return std::optional<FileMark>();
    // Skips the W. Any token after the CRC rejects the record.
    std::istringstream in{std::string(content.substr(1))};
    FileMark mark;
    std::string rest;
    if (!(in >> mark.bytes >> mark.crc) || mark.bytes < 0 || (in >> rest))
        return std::nullopt;
    return std::optional<FileMark>(mark);
}

// The part of the run that a record belongs to: the last begun, or one of unknown times for the
// records of a journal without the parts' beginnings.
RunResult& CurrentPart(std::vector<RunResult>& parts)
{
    // Records that come before any R line go into one part with default times.
    if (parts.empty())
        parts.emplace_back();
    return parts.back();
}

// The value counts milliseconds since the system clock's epoch, as RecordPartBegan writes it.
std::chrono::system_clock::time_point TimeOf(long long ms)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

std::string PointText(int search, const ResumePoint& p)
{
    // These are the four numbers that P, Q and K lines share, in the order ParseRecord reads them
    // back.
    return std::to_string(search) + " " + std::to_string(p.csvBytes) + " " + std::to_string(p.rows) + " " +
           std::to_string(p.csvCrc);
}

bool ToMilliseconds(std::string_view text, long long& ms)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The whole text must be the number; empty text is refused.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string SystemError(const char* what)
{
    // strerror reads errno, so this must run right after the call that failed.
    return std::string(what) + ": " + std::strerror(errno);
}

// The length and CRC-32 of the first `most` bytes of the open file `fd`: fewer when the file ends
// or a read fails first (`failed`).
struct ReadMark {
    FileMark mark;
    bool failed = false;
};
ReadMark MarkOfFirstBytes(int fd, long long most)
{
    ReadMark read;
    std::string buffer(1 << 16, '\0');
    while (read.mark.bytes < most) {
        const std::size_t want = static_cast<std::size_t>(std::min<long long>(most - read.mark.bytes, 1 << 16));
        const long long n = ReadFd(fd, buffer.data(), want);
        if (n <= 0) {
            read.failed = n < 0;
            break;
        }
        read.mark.crc = Crc32(std::string_view(buffer.data(), static_cast<std::size_t>(n)), read.mark.crc);
        read.mark.bytes += n;
    }
    return read;
}

} // namespace

std::string RunConditions(const SearchSnapshot& s, const std::string& baseUrl, const RunOptions& options)
{
    std::string base = baseUrl; // the run drops a final "/" of the base address
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    // Texts as hexadecimal bytes, so that no byte of them can look like a separator.
    std::ostringstream out;
    out << "base=" << HexText(base) << ";prefecture=" << s.prefecture << ":" << HexText(s.prefectureText.Bytes())
        << ";places=";
    for (const auto& place : s.places)
        out << place.index << ":" << HexText(place.text.Bytes()) << ",";
    out << ";categories=";
    for (const auto& c : s.categories)
        out << c.node << ":" << c.level << ":" << HexText(c.code) << ":" << HexText(c.text.Bytes()) << ":"
            << HexText(c.parentText.Bytes()) << ",";
    out << ";types=";
    for (const bool t : s.employmentTypes)
        out << (t ? '1' : '0');
    out << ";word=" << HexText(s.freeWord.Bytes()) << ";sort=" << s.sortOrder << ";unique=" << options.unique
        << ";known=";
    // Relative names are resolved against the current directory and then normalized, so
    // "./a/../b.csv" and "b.csv" give the same text.
    for (const auto& file : options.skipKnown)
        out << HexText(PathToUtf8(std::filesystem::absolute(file).lexically_normal())) << ",";
    if (options.complete) // only then, so that a plain run's journal reads as before
        out << ";complete=1";
    if (options.onlyNew) // only then, as for complete mode
        out << ";only-new=1";
    return out.str();
}

std::filesystem::path JournalPath(const std::filesystem::path& csv)
{
    // The suffix is appended to the whole name: out.csv becomes out.csv.resume.
    std::filesystem::path journal = csv;
    journal += ".resume";
    return journal;
}

Result<JournalContents> ReadJournal(const std::filesystem::path& journal)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a link at this place is not a regular file and is
    // refused just below.
    const auto status = std::filesystem::symlink_status(journal, ec);
    if (!std::filesystem::exists(status))
        return Fail(Wording{"no journal of an earlier run: %1",
                            "前回の実行の記録ファイルがありません: %1",
                            {PathToUtf8(journal)}});
    // A size that cannot be read (ec set) is refused as well.
    if (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(journal, ec) > kLargestJournal || ec)
        return Fail(Wording{"not a journal of this program: %1",
                            "このプログラムの記録ファイルではありません: %1",
                            {PathToUtf8(journal)}});
    const std::string bytes = ReadFileBytes(journal);
    JournalContents contents;
    std::vector<RunResult> parts; // as the records tell them
    std::size_t pos = 0;
    int lineNo = 0;
    // Reading stops at the first line without an LF or with a bad CRC, and everything before it is
    // kept. wholeBytes always ends just after the last good line's LF.
    while (pos < bytes.size()) {
        const std::size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos)
            break; // a line cut short
        const auto content = Checked(std::string_view(bytes).substr(pos, lf - pos));
        if (!content)
            break;
        // A bad CRC on the first line breaks out before this test, so such a file is reported as
        // damaged at the end.
        if (lineNo == 0 && *content != kFormatLine)
            return Fail(Wording{"not a journal of this program: %1",
                                "このプログラムの記録ファイルではありません: %1",
                                {PathToUtf8(journal)}});
        if (lineNo == 1) {
            if (!content->starts_with("C "))
                return Fail(
                    Wording{"the journal is damaged: %1", "記録ファイルが壊れています: %1", {PathToUtf8(journal)}});
            contents.conditions = std::string(content->substr(2));
        }
        // W records may come anywhere after the second line, and the last one read wins.
        if (lineNo >= 2 && (*content == "W" || content->starts_with("W "))) {
            const auto mark = ParseWorkbookMark(*content);
            if (!mark)
                break;
            contents.workbook = *mark;
        } else if (lineNo >= 2 && content->starts_with("R ")) {
            long long ms = 0;
            if (!ToMilliseconds(content->substr(2), ms))
                break;
            parts.emplace_back();
            parts.back().began = parts.back().ended = TimeOf(ms);
        } else if (lineNo >= 2) {
            const auto record = ParseRecord(*content);
            // A malformed record or tally ends the reading like a damaged line; it does not make
            // the journal fail.
            if (!record || !ApplyTallyTokens(record->tally, CurrentPart(parts)))
                break;
            // The resume point and the current part's row count both follow the latest record
            // read.
            contents.last = record->point;
            CurrentPart(parts).rowsWritten = record->point.rows;
            if (record->kind == 'E')
                contents.finishedSearches.insert(record->search);
            else if (record->kind == 'D')
                ++contents.done[record->search][record->path];
        }
        ++lineNo;
        pos = lf + 1;
        contents.wholeBytes = static_cast<long long>(pos);
    }
    // Fewer than two good lines leave no conditions.
    if (lineNo < 2)
        return Fail(Wording{"the journal is damaged: %1", "記録ファイルが壊れています: %1", {PathToUtf8(journal)}});
    for (std::size_t i = 0; i < parts.size(); ++i)
        contents.earlier = i == 0 ? std::move(parts[0]) : MergeParts(contents.earlier, std::move(parts[i]));
    return contents;
}

const std::map<std::string, int>* JournalContents::DoneIn(int search) const
{
    // Gives nullptr when the journal holds no posting of this search.
    const auto it = done.find(search);
    return it == done.end() ? nullptr : &it->second;
}

Status CheckCsvAgainstJournal(const std::filesystem::path& csv, const ResumePoint& point)
{
    const std::string name = PathToUtf8(csv);
    std::error_code ec;
    const auto status = std::filesystem::status(csv, ec);
    if (!std::filesystem::is_regular_file(status))
        return Fail(Wording{"the output file %1 is missing or not a regular file since the run stopped",
                            "中断のあと出力ファイル %1 がなくなったか、通常のファイルではなくなりました",
                            {name}});
    const int fd = OpenFd(csv, FileOpen::ReadProbe);
    if (fd < 0)
        return Fail(SystemError("cannot read the output file"));
    // Only the first csvBytes bytes are checked; rows appended after the last record are not
    // compared.
    const FileMark read = MarkOfFirstBytes(fd, point.csvBytes).mark;
    CloseFd(fd);
    if (read.bytes < point.csvBytes)
        return Fail(
            Wording{"the output file %1 is shorter than the stopped run left it (%2 bytes): it was changed since",
                    "出力ファイル %1 が中断したときの長さ（%2 バイト）より短くなっています。中断のあと変更されました",
                    {name, std::to_string(point.csvBytes)}});
    if (read.crc != point.csvCrc)
        return Fail(Wording{
            "the first %1 bytes of the output file %2 are not what the stopped run wrote (rows edited, "
            "moved, or saved again): it was changed since",
            "出力ファイル %2 の先頭 %1 バイトが中断したときの内容と違います（行の編集、移動、別の形式での保存など）。中断のあと変更されました",
            {std::to_string(point.csvBytes), name}});
    return {};
}

Result<FileMark> MarkOfFile(const std::filesystem::path& path)
{
    const int fd = OpenFd(path, FileOpen::ReadProbe);
    if (fd < 0)
        return Fail(SystemError("cannot read the workbook"));
    // Reads up to the end of the file.
    const ReadMark read = MarkOfFirstBytes(fd, std::numeric_limits<long long>::max());
    CloseFd(fd);
    if (read.failed)
        return Fail(SystemError("cannot read the workbook"));
    return read.mark;
}

Status CheckWorkbookAgainstJournal(const std::filesystem::path& workbook, const FileMark& mark)
{
    const std::string name = PathToUtf8(workbook);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(workbook, ec);
    // With no workbook there is nothing that could be lost.
    if (!std::filesystem::exists(status))
        return {};
    const Wording changed{"the workbook %1 was changed since the run stopped: going on would write it anew from the "
                          "run's own rows and lose the changes; save it under another name first",
                          "中断のあと Excel ブック %1 が変更されています。再開するとこの実行の行から作り直すため、"
                          "変更が失われます。先に別の名前で保存してください",
                          {name}};
    // A link, a directory or anything else other than a regular file counts as changed.
    if (!std::filesystem::is_regular_file(status))
        return Fail(changed);
    const Result<FileMark> now = MarkOfFile(workbook);
    if (!now)
        return now.Failed();
    // Any difference in length or CRC counts as a change.
    if (*now != mark)
        return Fail(changed);
    return {};
}

Status CheckJournalPath(const std::filesystem::path& journal)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(journal, ec);
    // A missing journal or a regular file passes; anything else at that place is refused.
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return {};
    return Fail(Wording{"the journal's place %1 holds something other than a file",
                        "記録ファイルの場所 %1 にファイル以外のものがあります",
                        {PathToUtf8(journal)}});
}

RunJournal::~RunJournal()
{
    if (fd_ >= 0)
        CloseFd(fd_);
}

Status RunJournal::Create(const std::filesystem::path& journal, const std::string& conditions)
{
    if (fd_ >= 0)
        CloseFd(fd_);
    path_ = journal;
    fd_ = OpenFd(journal, FileOpen::WriteNew);
    if (fd_ < 0)
        return Fail(SystemError("cannot create the journal"));
    // Both header lines go through one Append call. ReadJournal needs both before it accepts the
    // file.
    return Append(Line(kFormatLine) + Line("C " + conditions));
}

Status RunJournal::Continue(const std::filesystem::path& journal, long long wholeBytes)
{
    if (fd_ >= 0)
        CloseFd(fd_);
    path_ = journal;
    fd_ = OpenFd(journal, FileOpen::WriteAppend);
    // Truncating to wholeBytes drops any cut-short or bad line after the good prefix, so the next
    // record follows a whole line.
    if (fd_ < 0 || !TruncateFd(fd_, wholeBytes))
        return Fail(SystemError("cannot open the journal"));
    return {};
}

Status RunJournal::RecordPartBegan(std::chrono::system_clock::time_point began)
{
    // The time is written as milliseconds since the epoch and read back by TimeOf.
    return Append(
        Line("R " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(began.time_since_epoch()).count())));
}

Status RunJournal::RecordDone(int search, const std::string& path, const ResumePoint& point, const std::string& tally)
{
    // The path is written in hex so that blanks in it cannot split the record. The tally comes
    // last, as ParseRecord expects.
    return Append(Line("P " + PointText(search, point) + " " + HexText(path) + " " + tally));
}

Status RunJournal::RecordFinished(int search, const ResumePoint& point, const std::string& tally)
{
    return Append(Line("Q " + PointText(search, point) + " " + tally));
}

Status RunJournal::RecordTally(int search, const ResumePoint& point, const std::string& tally)
{
    return Append(Line("K " + PointText(search, point) + " " + tally));
}

Status RunJournal::RecordWorkbookBegun()
{
    return Append(Line("W"));
}

Status RunJournal::RecordWorkbookWritten(const FileMark& mark)
{
    // Both numbers are written in decimal, as ParseWorkbookMark reads them with >>.
    return Append(Line("W " + std::to_string(mark.bytes) + " " + std::to_string(mark.crc)));
}

Status RunJournal::Append(const std::string& content)
{
    if (fd_ < 0)
        return Fail("the journal is not open");
    std::size_t done = 0;
    // WriteFd may write only part of the content, so the loop continues until all of it is out. A
    // result of zero or less fails.
    while (done < content.size()) {
        const long long n = WriteFd(fd_, content.data() + done, content.size() - done);
        if (n <= 0)
            return Fail(SystemError("cannot write the journal"));
        done += static_cast<std::size_t>(n);
    }
    // Syncing after each record means a record that returned success has been synced before the
    // run goes on.
    if (!SyncFd(fd_))
        return Fail(SystemError("cannot write the journal"));
    return {};
}

void RunJournal::Remove()
{
    if (fd_ >= 0)
        CloseFd(fd_);
    // Setting -1 keeps the destructor and any later Append away from the closed descriptor.
    fd_ = -1;
    std::error_code ignored;
    // Errors from remove are ignored. path_ is empty when neither Create nor Continue ran, and
    // then nothing is removed.
    if (!path_.empty())
        std::filesystem::remove(path_, ignored);
}

} // namespace tovaro
