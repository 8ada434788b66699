#include "output/workbook_sink.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <span>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/utf8_text.h"
#include "extract/page_tokens.h"
#include "output/shown_width.h"

namespace tovaro {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLargestRowBytes = std::size_t{64} << 20; // of a staging row or a sheet row
constexpr std::size_t kCellMaxChars = 32767;                    // what a cell holds
constexpr std::size_t kUrlMaxChars = 2079;                      // what a hyperlink holds
constexpr std::size_t kFormulaTextMaxChars = 255;               // a text constant in a formula
constexpr double kWidestColumn = 60;                            // in character widths
constexpr char kSheetName[] = "求人一覧";

bool IsWebAddress(std::string_view text)
{
    return (text.starts_with("http://") || text.starts_with("https://")) &&
           text.find_first_of(" \t\r\n\"<>") == std::string_view::npos;
}

// The value's text with each mark put back as the character it stands for, and the same with each
// mark as "?" (what the CSV holds).
struct Unmarked {
    std::string utf8;
    SjisText asCsv;
};

Unmarked Unmark(const SjisText& markedText, const std::vector<UnconvertibleChar>& misses, std::string_view utf8Page)
{
    const std::string_view marked = markedText.Bytes();
    Unmarked out;
    std::string asCsv;
    std::size_t plainFrom = 0; // start of the Shift-JIS text not yet converted
    for (std::size_t i = 0; i < marked.size();) {
        const std::size_t length = CharLength(marked, i);
        const int index = UnconvertibleMarkIndex(marked.substr(i, length));
        if (index < 0 || static_cast<std::size_t>(index) >= misses.size()) {
            i += length;
            continue;
        }
        out.utf8 += SjisToUtf8(SjisText(marked.substr(plainFrom, i - plainFrom)));
        asCsv.append(marked, plainFrom, i - plainFrom);
        asCsv += '?';
        const std::size_t at = misses[static_cast<std::size_t>(index)].utf8Offset;
        std::size_t end = std::min(at + 1, utf8Page.size());
        while (end < utf8Page.size() && IsUtf8Continuation(static_cast<unsigned char>(utf8Page[end])))
            ++end;
        out.utf8 += utf8Page.substr(at, end - at);
        i += length;
        plainFrom = i;
    }
    out.utf8 += SjisToUtf8(SjisText(marked.substr(plainFrom)));
    asCsv.append(marked, plainFrom);
    out.asCsv = SjisText(std::move(asCsv));
    return out;
}

// ---------------------------------------------------------------------------------------------
// The staging file: rows in the row format (row_format.h), in UTF-8.

// Calls onRow(values) for every whole row of `file` after its header line `header`, with each line
// break as LF and, for a Shift-JIS file (`sjis`), each value in UTF-8. Fails when the file cannot be
// read or does not begin with that header.
template <class OnRow>
Status ForEachRowIn(const std::filesystem::path& file, const std::string& header, bool sjis, OnRow&& onRow)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Fail(PathToUtf8(file) + ": " + std::strerror(errno));
    RowScanner::Layout layout;
    layout.header = header;
    layout.keep.set();
    layout.mostKeptBytes = kLargestRowBytes;
    layout.tooLong = "a row is too long";
    RowScanner scanner(std::move(layout), [&](RowValues& values) {
        for (std::string& value : values)
            value = ReplaceAll(sjis ? SjisToUtf8(SjisText(std::move(value))) : value, "\r\n", "\n");
        onRow(values);
    });
    const auto refused = [&] {
        const std::string_view why = scanner.HeaderRefused() ? "not the rows of a run of this program"
                                     : scanner.Error().ends_with("a row is too long") ? "a row is too long"
                                                                                      : "a row is broken";
        return Fail(PathToUtf8(file) + ": " + std::string(why));
    };
    std::vector<char> block(kBlockBytes + RowScanner::kSlackBytes);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(kBlockBytes));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n > 0 && !scanner.Feed(block.data(), block.data() + n))
            return refused();
    }
    if (in.bad())
        return Fail(PathToUtf8(file) + ": " + std::strerror(errno));
    if (!scanner.Finish())
        return refused();
    return {};
}

template <class OnRow>
Status ForEachStagingRow(const std::filesystem::path& staging, OnRow&& onRow)
{
    return ForEachRowIn(staging, StagingHeaderLine(), false, std::forward<OnRow>(onRow));
}

// ---------------------------------------------------------------------------------------------
// Writing the workbook

// At most `most` characters of UTF-8 text, cut on a character.
std::string_view FirstChars(std::string_view text, std::size_t most)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsUtf8Continuation(static_cast<unsigned char>(text[i])) && chars++ == most)
            return text.substr(0, i);
    }
    return text;
}

// A formula that links to `address` and shows it. A text constant in a formula holds at most 255
// characters, so a longer address is joined from pieces ("..."&"...").
std::string LinkFormula(std::string_view address)
{
    std::string formula = "HYPERLINK(";
    while (!address.empty()) {
        std::size_t take = std::min(address.size(), kFormulaTextMaxChars);
        while (take < address.size() && IsUtf8Continuation(static_cast<unsigned char>(address[take])))
            --take; // whole characters only
        formula += '"' + std::string(address.substr(0, take)) + '"';
        address.remove_prefix(take);
        if (!address.empty())
            formula += '&';
    }
    return formula + ')';
}

// The columns whose values are identifiers or numbers to read as text: the posting number, the
// telephone and fax numbers (the public-employment-service numbers and postal codes stand inside
// text columns, and every value is stored as text anyway).
bool IsIdentifierColumn(std::size_t column)
{
    const auto c = static_cast<Col>(column);
    return c == Col::JobNo || c == Col::DedicatedPhone || c == Col::CompanyPhone || c == Col::CompanyFax;
}

struct Formats {
    lxw_format* header;
    lxw_format* text;       // shown and kept as text ("@"), so editing a number keeps it text
    lxw_format* identifier; // the same, for the identifier columns
    lxw_format* link;
};

Formats MakeFormats(lxw_workbook* book)
{
    Formats f{};
    f.header = workbook_add_format(book);
    format_set_bold(f.header);
    format_set_bg_color(f.header, 0xDDEBF7);
    format_set_border(f.header, LXW_BORDER_THIN);
    format_set_num_format(f.header, "@");
    f.text = workbook_add_format(book);
    format_set_num_format(f.text, "@");
    f.identifier = workbook_add_format(book);
    format_set_num_format(f.identifier, "@");
    format_set_align(f.identifier, LXW_ALIGN_LEFT);
    f.link = workbook_add_format(book);
    format_set_num_format(f.link, "@");
    format_set_underline(f.link, LXW_UNDERLINE_SINGLE);
    format_set_font_color(f.link, LXW_COLOR_BLUE);
    return f;
}

// The library's failure in words; one that comes from a file operation (a full disk, a file-size
// limit) as the system tells it (`error`, errno after the call), not as the zip writer's code.
std::string XlsxError(lxw_error failure, int error)
{
    switch (failure) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (error != 0)
            return std::strerror(error);
        break;
    default:
        break;
    }
    return lxw_strerror(failure);
}

// Creates (or empties) the regular file `path`: never through a link, never waiting on a FIFO.
Status MakePlainFile(const std::filesystem::path& path)
{
    const FileDescriptor file(OpenFd(path, FileOpen::WriteNew));
    if (file.fd < 0)
        return Fail(errno == ELOOP || errno == ENXIO ? std::string(kNotPlainFile) : std::strerror(errno));
    if (RegularFileSize(file.fd) < 0)
        return Fail(std::string(kNotPlainFile));
    return {};
}

// "A".."XFD": the letters of column `column` (0-based).
std::string ColumnLetters(std::size_t column)
{
    std::string letters;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// The widths that fit `header` (a little room for the filter button); rows widen them with Fit.
std::vector<double> HeaderWidths(const std::vector<std::string>& header)
{
    std::vector<double> widths;
    for (const std::string& text : header)
        widths.push_back(static_cast<double>(ShownWidth(text)) + 4);
    return widths;
}

void Fit(std::vector<double>& widths, std::size_t column, std::string_view value)
{
    widths[column] = std::min(kWidestColumn, std::max(widths[column], static_cast<double>(ShownWidth(value)) + 2));
}

class WorkbookWriter {
public:
    explicit WorkbookWriter(const std::filesystem::path& part)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // each row goes to a temporary file as it is written
        options.use_zip64 = LXW_TRUE;       // a workbook of more than 4 GiB stays readable
        // The library opens the file by a narrow name: the part file is made first, so that on
        // Windows its short name serves for any long one.
        if (Status made = MakePlainFile(part); !made) {
            error_ = PathToUtf8(part) + ": " + made.Error();
            return;
        }
        book_ = workbook_new_opt(NarrowPathOfExisting(part).c_str(), &options);
        if (book_ != nullptr)
            formats_ = MakeFormats(book_);
    }
    ~WorkbookWriter()
    {
        if (book_ != nullptr)
            (void)workbook_close(book_);
    }
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    bool Opened() const { return book_ != nullptr; }

    // Starts the sheet of postings: `header` (the 29 columns, perhaps more after them) frozen, with a
    // filter over `rows` rows below it, columns `widths` wide.
    void PostingSheet(const std::vector<std::string>& header, const std::vector<double>& widths, int rows)
    {
        Sheet(kSheetName, header, widths, rows,
              [](std::size_t c) { return c < kJobColumnCount && IsIdentifierColumn(c); });
    }

    void Row(std::span<const std::string> values)
    {
        errno = 0; // what a failure of the rows' temporary file leaves is told
        ++row_;
        for (std::size_t c = 0; c < values.size(); ++c) {
            const std::string value(FirstChars(values[c], kCellMaxChars));
            // The page addresses are links (the company's own address stays text, so that the links go
            // to the postings).
            const bool link = c == static_cast<std::size_t>(Col::PageUrl);
            Cell(static_cast<lxw_col_t>(c), value, link ? CellKind::Link : CellKind::Text, IsIdentifierColumn(c));
        }
    }

    // A sheet of its own for `table` (the company list), laid out as the sheet of postings.
    void TableSheet(const char* name, const CellTable& table)
    {
        std::vector<double> widths = HeaderWidths(table.header);
        for (const auto& row : table.rows)
            for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
                Fit(widths, c, row[c].text);
        Sheet(name, table.header, widths, static_cast<int>(table.rows.size()), [](std::size_t) { return false; });
        for (const auto& row : table.rows) {
            ++row_;
            for (std::size_t c = 0; c < row.size(); ++c)
                Cell(static_cast<lxw_col_t>(c), std::string(FirstChars(row[c].text, kCellMaxChars)), row[c].kind,
                     false);
        }
    }

    // Closes the workbook; fails with the first failure met while writing it.
    Status Close()
    {
        if (book_ == nullptr)
            return Fail(error_.empty() ? std::string("the workbook could not be created") : error_);
        errno = 0;
        const lxw_error closed = workbook_close(book_);
        const int error = errno;
        book_ = nullptr;
        if (!error_.empty())
            return Fail(error_);
        if (closed != LXW_NO_ERROR)
            return Fail(XlsxError(closed, error));
        return {};
    }

private:
    void Check(lxw_error failure)
    {
        if (failure != LXW_NO_ERROR && error_.empty())
            error_ = XlsxError(failure, errno);
    }

    template <class IsIdentifier>
    void Sheet(const char* name, const std::vector<std::string>& header, const std::vector<double>& widths, int rows,
               IsIdentifier isIdentifier)
    {
        sheet_ = workbook_add_worksheet(book_, name);
        row_ = 0;
        if (sheet_ == nullptr) {
            Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return;
        }
        const auto last = static_cast<lxw_col_t>(header.size() - 1);
        for (std::size_t c = 0; c < header.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            Check(worksheet_set_column(sheet_, col, col, widths[c],
                                       isIdentifier(c) ? formats_.identifier : formats_.text));
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        Check(worksheet_autofilter(sheet_, 0, 0, static_cast<lxw_row_t>(rows), last));
        const std::string all = "A1:" + ColumnLetters(last) + "1048576";
        Check(worksheet_ignore_errors(sheet_, LXW_IGNORE_NUMBER_STORED_AS_TEXT, all.c_str()));
        for (std::size_t c = 0; c < header.size(); ++c)
            Check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), header[c].c_str(), formats_.header));
    }

    void Cell(lxw_col_t col, const std::string& value, CellKind kind, bool identifier)
    {
        if (value.empty() || sheet_ == nullptr)
            return;
        const auto row = static_cast<lxw_row_t>(row_);
        // A link is a HYPERLINK formula with the address as its value. Unlike a sheet's link objects,
        // which the library keeps until the workbook closes and of which a sheet holds at most 65,530,
        // it costs nothing beyond its row, so every row keeps its link.
        if (kind == CellKind::Link && value.size() <= kUrlMaxChars && IsWebAddress(value)) {
            Check(worksheet_write_formula_str(sheet_, row, col, LinkFormula(value).c_str(), formats_.link,
                                              value.c_str()));
            return;
        }
        if (kind == CellKind::Count) {
            Check(worksheet_write_number(sheet_, row, col, std::strtod(value.c_str(), nullptr), nullptr));
            return;
        }
        Check(
            worksheet_write_string(sheet_, row, col, value.c_str(), identifier ? formats_.identifier : formats_.text));
    }

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    Formats formats_{};
    int row_ = 0; // the last row written on the current sheet (0: the header)
    std::string error_;
};

// Makes the file's bytes reach the disk before it is renamed into place (opened for writing, as
// Windows flushes no file opened only to read).
bool SyncFile(const std::filesystem::path& path)
{
    const int fd = OpenFd(path, FileOpen::WriteAppend);
    if (fd < 0)
        return false;
    const bool synced = SyncFd(fd);
    return CloseFd(fd) && synced;
}

} // namespace

bool IsWorkbookPath(const std::filesystem::path& path)
{
    return ToLowerAscii(PathToUtf8(path.extension())) == ".xlsx";
}

std::filesystem::path RowFilePath(const std::filesystem::path& output)
{
    if (!IsWorkbookPath(output))
        return output;
    std::filesystem::path staging = output;
    staging += ".rows";
    return staging;
}

std::array<std::filesystem::path, 2> WorkbookSideFiles(const std::filesystem::path& workbook)
{
    std::filesystem::path part = workbook;
    part += ".part";
    return {RowFilePath(workbook), part};
}

RowValues KeptRowValues(const JobRecord& job)
{
    RowValues values;
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        values[c] = SjisToUtf8(WrittenValue(job.fields[c]));
    return values;
}

RowValues KeptRowValues(const JobRecord& job, const JobRecord& marked, const std::vector<UnconvertibleChar>& misses,
                        std::string_view utf8Page)
{
    RowValues values;
    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        const SjisText plain = WrittenValue(job.fields[c]);
        Unmarked kept = Unmark(WrittenValue(marked.fields[c]), misses, utf8Page);
        values[c] = kept.asCsv == plain ? std::move(kept.utf8) : SjisToUtf8(plain);
    }
    return values;
}

RowValues KeptRowValues(const PostingRow& row)
{
    if (row.utf8Page.empty())
        return KeptRowValues(row.job);
    const MarkedReading marked = row.readMarked();
    return KeptRowValues(row.job, marked.record, marked.misses, row.utf8Page);
}

namespace {

// Writes the workbook to its part file with `write` and renames it into place once whole and on
// the disk; on a failure leaves an earlier workbook as it was and no part file.
Status WritePartThenRename(const std::filesystem::path& workbook, const std::function<Status(WorkbookWriter&)>& write)
{
    const std::string name = PathToUtf8(workbook) + ": ";
    const std::filesystem::path part = WorkbookSideFiles(workbook)[1];
    Status written;
    {
        WorkbookWriter writer(part);
        if (writer.Opened())
            written = write(writer);
        if (const Status closed = writer.Close(); written)
            written = closed;
    }
    std::error_code ec;
    if (written && !SyncFile(part))
        written = Fail(std::strerror(errno));
    if (written)
        std::filesystem::rename(part, workbook, ec);
    if (!written || ec) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(part, ignored))) // not another's link
            std::filesystem::remove(part, ignored);
        return Fail(name + (written ? ec.message() : written.Error()));
    }
    return {};
}

std::vector<std::string> JobHeaders()
{
    std::vector<std::string> header;
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        header.push_back(SjisToUtf8(JobColumnHeader(static_cast<Col>(c))));
    return header;
}

// Writes the sheet of postings from `rows` (walked twice: once to measure, once to write; rows that
// appear only on the second walk are not taken) and, given a build, the sheet `extra` of them.
Status WriteSheets(WorkbookWriter& writer, const std::vector<std::string>& header, const RowWalk& rows,
                   const TableSheet& extra)
{
    std::vector<double> widths = HeaderWidths(header);
    int count = 0;
    if (Status measured = rows([&](std::span<const std::string> values) {
            ++count;
            for (std::size_t c = 0; c < values.size() && c < widths.size(); ++c)
                Fit(widths, c, values[c]);
        });
        !measured)
        return measured;
    writer.PostingSheet(header, widths, count);
    int left = count;
    if (Status written = rows([&](std::span<const std::string> values) {
            if (left-- > 0)
                writer.Row(values);
        });
        !written)
        return written;
    if (extra.build) {
        const Result<CellTable> table = extra.build(rows);
        if (!table)
            return table.Failed();
        writer.TableSheet(extra.name.c_str(), *table);
    }
    return {};
}

} // namespace

Status ForEachRunRow(const std::filesystem::path& file, const std::function<void(const RowValues&)>& onRow)
{
    if (IsWorkbookPath(file))
        return ForEachStagingRow(RowFilePath(file), onRow);
    return ForEachRowIn(file, CsvHeaderLine(), true, onRow);
}

Status WriteWorkbook(const std::filesystem::path& staging, const std::filesystem::path& workbook,
                     const TableSheet& extra)
{
    const RowWalk rows = [&](const std::function<void(std::span<const std::string>)>& onRow) {
        return ForEachStagingRow(staging, [&](const RowValues& values) { onRow(values); });
    };
    return WritePartThenRename(workbook,
                               [&](WorkbookWriter& writer) { return WriteSheets(writer, JobHeaders(), rows, extra); });
}

Status WriteRowsWorkbook(const std::filesystem::path& workbook, const std::vector<std::string>& extraHeader,
                         const RowWalk& rows, const TableSheet& extra)
{
    std::vector<std::string> header = JobHeaders();
    header.insert(header.end(), extraHeader.begin(), extraHeader.end());
    return WritePartThenRename(workbook,
                               [&](WorkbookWriter& writer) { return WriteSheets(writer, header, rows, extra); });
}

Status WriteTableWorkbook(const std::filesystem::path& workbook, const std::string& sheetName, const CellTable& table)
{
    return WritePartThenRename(workbook, [&](WorkbookWriter& writer) {
        writer.TableSheet(sheetName.c_str(), table);
        return Status{};
    });
}

Status WriteTableCsv(const std::filesystem::path& file, const CellTable& table)
{
    CsvFile out;
    if (Status opened = out.Open(file); !opened)
        return Fail(PathToUtf8(file) + ": " + opened.Error());
    Status written = out.Write(SjisValuesLine(table.header));
    for (std::size_t r = 0; written && r < table.rows.size(); ++r) {
        std::vector<std::string> texts;
        for (const TableCell& cell : table.rows[r])
            texts.push_back(cell.text);
        written = out.Write(SjisValuesLine(texts));
    }
    if (Status closed = out.Close(); written)
        written = closed;
    return written ? written : Fail(PathToUtf8(file) + ": " + written.Error());
}

Status WriteTableFile(const std::filesystem::path& file, const std::string& sheetName, const CellTable& table)
{
    return IsWorkbookPath(file) ? WriteTableWorkbook(file, sheetName, table) : WriteTableCsv(file, table);
}

WorkbookSink::WorkbookSink(const std::filesystem::path& workbook, int mostRows, TableSheet extra)
    : CsvSink(workbook, RowFilePath(workbook), FileOpen::WritePlain, StagingHeaderLine()), mostRows_(mostRows),
      extra_(std::move(extra))
{
}

std::string WorkbookSink::Line(const PostingRow& row, std::bitset<kJobColumnCount>& filled) const
{
    return FormatValuesLine(KeptRowValues(row), filled);
}

Status WorkbookSink::OpenFailed(Status failed) const
{
    return Fail(PathToUtf8(rows_) + ": " + failed.Error());
}

// The journal says first that the workbook is being replaced and then what it is once in place, so
// that a resumed run can tell whether it was edited since (writing it anew would lose the edits).
Status WorkbookSink::Finish(const FinishJournal& journal)
{
    if (Status begun = journal.begun(); !begun)
        return begun;
    if (Status written = WriteWorkbook(rows_, output_, extra_); !written)
        return written;
    return journal.written(output_);
}

void WorkbookSink::Discard()
{
    std::error_code ignored;
    std::filesystem::remove(rows_, ignored);
}

Status WorkbookSink::RowLimitReached() const
{
    return Fail("a workbook holds at most " + std::to_string(mostRows_) + " rows");
}

} // namespace tovaro
