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

// Calls onRow(values) for every whole row of the staging file after its header line, with each line
// break as LF. Fails when the file cannot be read or is not a staging file.
template <class OnRow>
Status ForEachStagingRow(const std::filesystem::path& staging, OnRow&& onRow)
{
    std::ifstream in(staging, std::ios::binary);
    if (!in)
        return Fail(PathToUtf8(staging) + ": " + std::strerror(errno));
    RowScanner::Layout layout;
    layout.header = StagingHeaderLine();
    layout.keep.set();
    layout.mostKeptBytes = kLargestRowBytes;
    layout.tooLong = "a row is too long";
    RowScanner scanner(std::move(layout), [&](RowValues& values) {
        for (std::string& value : values)
            value = ReplaceAll(value, "\r\n", "\n");
        onRow(values);
    });
    const auto refused = [&] {
        const std::string_view why = scanner.HeaderRefused() ? "not the rows of a run of this program"
                                     : scanner.Error().ends_with("a row is too long") ? "a row is too long"
                                                                                      : "a row is broken";
        return Fail(PathToUtf8(staging) + ": " + std::string(why));
    };
    std::vector<char> block(kBlockBytes + RowScanner::kSlackBytes);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(kBlockBytes));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n > 0 && !scanner.Feed(block.data(), block.data() + n))
            return refused();
    }
    if (in.bad())
        return Fail(PathToUtf8(staging) + ": " + std::strerror(errno));
    if (!scanner.Finish())
        return refused();
    return {};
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

constexpr char kNotPlainFile[] = "it is a link or not a regular file";

// Creates (or empties) the regular file `path`: never through a link, never waiting on a FIFO.
Status MakePlainFile(const std::filesystem::path& path)
{
    const FileDescriptor file(OpenFd(path, FileOpen::WriteNew));
    if (file.fd < 0)
        return Fail(errno == ELOOP || errno == ENXIO ? kNotPlainFile : std::strerror(errno));
    if (RegularFileSize(file.fd) < 0)
        return Fail(kNotPlainFile);
    return {};
}

class WorkbookWriter {
public:
    WorkbookWriter(const std::filesystem::path& part, int rows) : rows_(rows)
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
        if (book_ == nullptr)
            return;
        sheet_ = workbook_add_worksheet(book_, kSheetName);
        formats_ = MakeFormats(book_);
    }
    ~WorkbookWriter()
    {
        if (book_ != nullptr)
            (void)workbook_close(book_);
    }
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    bool Opened() const { return sheet_ != nullptr; }

    void Lay(const std::array<double, kJobColumnCount>& widths)
    {
        for (std::size_t c = 0; c < kJobColumnCount; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            Check(worksheet_set_column(sheet_, col, col, widths[c],
                                       IsIdentifierColumn(c) ? formats_.identifier : formats_.text));
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        Check(worksheet_autofilter(sheet_, 0, 0, static_cast<lxw_row_t>(rows_), kJobColumnCount - 1));
        Check(worksheet_ignore_errors(sheet_, LXW_IGNORE_NUMBER_STORED_AS_TEXT, "A1:AC1048576"));
        for (std::size_t c = 0; c < kJobColumnCount; ++c) {
            const std::string header = SjisToUtf8(JobColumnHeader(static_cast<Col>(c)));
            Check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), header.c_str(), formats_.header));
        }
    }

    void Row(const RowValues& values)
    {
        errno = 0; // what a failure of the rows' temporary file leaves is told
        ++row_;
        for (std::size_t c = 0; c < kJobColumnCount; ++c)
            Cell(static_cast<lxw_col_t>(c), std::string(FirstChars(values[c], kCellMaxChars)));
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

    void Cell(lxw_col_t col, const std::string& value)
    {
        if (value.empty())
            return;
        const auto row = static_cast<lxw_row_t>(row_);
        // The page addresses are links (the company's own address stays text, so that the links go
        // to the postings): a HYPERLINK formula with the address as its value. Unlike a sheet's link
        // objects, which the library keeps until the workbook closes and of which a sheet holds at
        // most 65,530, it costs nothing beyond its row, so every row keeps its link.
        if (col == kJobColumnCount - 1 && value.size() <= kUrlMaxChars && IsWebAddress(value)) {
            Check(worksheet_write_formula_str(sheet_, row, col, LinkFormula(value).c_str(), formats_.link,
                                              value.c_str()));
            return;
        }
        Check(worksheet_write_string(sheet_, row, col, value.c_str(),
                                     IsIdentifierColumn(col) ? formats_.identifier : formats_.text));
    }

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    Formats formats_{};
    int rows_ = 0; // rows below the header
    int row_ = 0;  // the last row written (0: the header)
    std::string error_;
};

// The widths that fit the headers and values (a little room for the filter button), at most
// kWidestColumn; and the number of rows.
Status MeasureStaging(const std::filesystem::path& staging, std::array<double, kJobColumnCount>& widths, int& rows)
{
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        widths[c] = static_cast<double>(ShownWidth(SjisToUtf8(JobColumnHeader(static_cast<Col>(c))))) + 4;
    rows = 0;
    return ForEachStagingRow(staging, [&](const RowValues& values) {
        ++rows;
        for (std::size_t c = 0; c < kJobColumnCount; ++c)
            widths[c] = std::min(kWidestColumn, std::max(widths[c], static_cast<double>(ShownWidth(values[c])) + 2));
    });
}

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

Status WriteWorkbook(const std::filesystem::path& staging, const std::filesystem::path& workbook)
{
    const std::string name = PathToUtf8(workbook) + ": ";
    std::array<double, kJobColumnCount> widths{};
    int rows = 0;
    if (Status measured = MeasureStaging(staging, widths, rows); !measured)
        return measured;
    const std::filesystem::path part = WorkbookSideFiles(workbook)[1];
    Status written;
    {
        WorkbookWriter writer(part, rows);
        if (writer.Opened()) {
            writer.Lay(widths);
            int left = rows; // rows appended to the staging file since it was measured are not taken
            written = ForEachStagingRow(staging, [&](const RowValues& values) {
                if (left-- > 0)
                    writer.Row(values);
            });
        }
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

WorkbookSink::WorkbookSink(const std::filesystem::path& workbook, int mostRows)
    : CsvSink(workbook, RowFilePath(workbook), FileOpen::WritePlain, StagingHeaderLine()), mostRows_(mostRows)
{
}

std::string WorkbookSink::Line(const PostingRow& row, std::bitset<kJobColumnCount>& filled) const
{
    if (row.utf8Page.empty())
        return FormatValuesLine(KeptRowValues(row.job), filled);
    const MarkedReading marked = row.readMarked();
    return FormatValuesLine(KeptRowValues(row.job, marked.record, marked.misses, row.utf8Page), filled);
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
    if (Status written = WriteWorkbook(rows_, output_); !written)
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
