#include "crawl/workbook_output.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "crawl/csv_output.h"
#include "extract/page_tokens.h"

namespace tovaro {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLargestRowBytes = std::size_t{64} << 20; // of a staging row or a sheet row
constexpr std::size_t kCellMaxChars = 32767;                    // what a cell holds
constexpr std::size_t kUrlMaxChars = 2079;                      // what a hyperlink holds
constexpr double kWidestColumn = 60;                            // in character widths
constexpr char kSheetName[] = "求人一覧";

bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool IsWebAddress(std::string_view text)
{
    return (text.starts_with("http://") || text.starts_with("https://")) &&
           text.find_first_of(" \t\r\n\"<>") == std::string_view::npos;
}

// The value's text with each mark put back as the character it stands for, and the same with each
// mark as "?" (what the CSV holds).
struct Unmarked {
    std::string utf8;
    std::string asCsv; // Shift-JIS
};

Unmarked Unmark(std::string_view marked, const std::vector<UnconvertibleChar>& misses, std::string_view utf8Page)
{
    Unmarked out;
    std::size_t plainFrom = 0; // start of the Shift-JIS text not yet converted
    for (std::size_t i = 0; i < marked.size();) {
        const std::size_t length = CharLength(marked, i);
        const int index = UnconvertibleMarkIndex(marked.substr(i, length));
        if (index < 0 || static_cast<std::size_t>(index) >= misses.size()) {
            i += length;
            continue;
        }
        out.utf8 += SjisToUtf8(SjisText(marked.substr(plainFrom, i - plainFrom)));
        out.asCsv.append(marked, plainFrom, i - plainFrom);
        out.asCsv += '?';
        const std::size_t at = misses[static_cast<std::size_t>(index)].utf8Offset;
        std::size_t end = std::min(at + 1, utf8Page.size());
        while (end < utf8Page.size() && IsContinuationByte(static_cast<unsigned char>(utf8Page[end])))
            ++end;
        out.utf8 += utf8Page.substr(at, end - at);
        i += length;
        plainFrom = i;
    }
    out.utf8 += SjisToUtf8(SjisText(marked.substr(plainFrom)));
    out.asCsv.append(marked, plainFrom);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The staging file: rows in the CSV's layout (values between double quotes, a double quote doubled,
// a line break as CR LF, CR LF after the 29th value).

enum class Parsed { Whole, Torn, Bad };

// One row of `text` from `pos`; on Whole, `pos` is past its CR LF and `values` hold its values with
// their line breaks as LF. Torn: the text ends inside the row.
Parsed ParseStagingRow(std::string_view text, std::size_t& pos, RowValues& values)
{
    std::size_t p = pos;
    for (std::size_t column = 0; column < kJobColumnCount; ++column) {
        std::string& value = values[column];
        value.clear();
        if (p >= text.size())
            return Parsed::Torn;
        if (text[p] != '"')
            return Parsed::Bad;
        ++p;
        for (;;) {
            const std::size_t quote = text.find('"', p);
            if (quote == std::string_view::npos || quote + 1 >= text.size())
                return Parsed::Torn;
            value.append(text, p, quote - p);
            p = quote + 1;
            if (text[p] != '"')
                break;
            value += '"';
            ++p;
        }
        const char expected = column + 1 < kJobColumnCount ? ',' : '\r';
        if (text[p] != expected)
            return Parsed::Bad;
        ++p;
    }
    if (p >= text.size())
        return Parsed::Torn;
    if (text[p] != '\n')
        return Parsed::Bad;
    pos = p + 1;
    for (std::string& value : values)
        value = ReplaceAll(value, "\r\n", "\n");
    return Parsed::Whole;
}

// Calls onRow(values) for every whole row of the staging file after its header line. Fails when the
// file cannot be read or is not a staging file.
template <class OnRow>
Status ForEachStagingRow(const std::filesystem::path& staging, OnRow&& onRow)
{
    std::ifstream in(staging, std::ios::binary);
    if (!in)
        return Fail(PathToUtf8(staging) + ": " + std::strerror(errno));
    const std::string header = StagingHeaderLine();
    std::string buffer;
    std::vector<char> block(kBlockBytes);
    bool headerSeen = false;
    RowValues values;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        buffer.append(block.data(), static_cast<std::size_t>(in.gcount()));
        std::size_t pos = 0;
        if (!headerSeen) {
            if (buffer.size() < header.size())
                continue;
            if (!buffer.starts_with(header))
                return Fail(PathToUtf8(staging) + ": not the rows of a run of this program");
            pos = header.size();
            headerSeen = true;
        }
        for (;;) {
            const Parsed parsed = ParseStagingRow(buffer, pos, values);
            if (parsed == Parsed::Bad)
                return Fail(PathToUtf8(staging) + ": a row is broken");
            if (parsed == Parsed::Torn)
                break;
            onRow(values);
        }
        buffer.erase(0, pos);
        if (buffer.size() > kLargestRowBytes)
            return Fail(PathToUtf8(staging) + ": a row is too long");
    }
    if (in.bad())
        return Fail(PathToUtf8(staging) + ": " + std::strerror(errno));
    if (!headerSeen)
        return Fail(PathToUtf8(staging) + ": not the rows of a run of this program");
    return {};
}

// ---------------------------------------------------------------------------------------------
// Writing the workbook

// At most `most` characters of UTF-8 text, cut on a character.
std::string_view FirstChars(std::string_view text, std::size_t most)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuationByte(static_cast<unsigned char>(text[i])) && chars++ == most)
            return text.substr(0, i);
    }
    return text;
}

// How wide a line of UTF-8 text shows, in widths of a Latin character: CJK and full-width forms
// count two.
double ShownWidth(std::string_view text)
{
    double widest = 0;
    double width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (text[i] == '\n') {
            widest = std::max(widest, width);
            width = 0;
        } else if (c < 0x80) {
            width += 1;
        } else if (!IsContinuationByte(c)) {
            width += c >= 0xE1 ? 2 : 1; // from U+1000 on: Japanese, full-width forms
        }
    }
    return std::max(widest, width);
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

std::string XlsxError(lxw_error error)
{
    return lxw_strerror(error);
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
        std::ofstream(part, std::ios::binary | std::ios::trunc).close();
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
        ++row_;
        for (std::size_t c = 0; c < kJobColumnCount; ++c)
            Cell(static_cast<lxw_col_t>(c), std::string(FirstChars(values[c], kCellMaxChars)));
    }

    // Closes the workbook; fails with the first failure met while writing it.
    Status Close()
    {
        if (book_ == nullptr)
            return Fail("the workbook could not be created");
        const lxw_error closed = workbook_close(book_);
        book_ = nullptr;
        if (!error_.empty())
            return Fail(error_);
        if (closed != LXW_NO_ERROR)
            return Fail(XlsxError(closed));
        return {};
    }

private:
    void Check(lxw_error error)
    {
        if (error != LXW_NO_ERROR && error_.empty())
            error_ = XlsxError(error);
    }

    void Cell(lxw_col_t col, const std::string& value)
    {
        if (value.empty())
            return;
        const auto row = static_cast<lxw_row_t>(row_);
        // The page addresses are links, as many as a sheet holds (the company's own address stays
        // text, so that the links go to the postings).
        if (col == kJobColumnCount - 1 && links_ < LXW_MAX_NUMBER_URLS && value.size() <= kUrlMaxChars &&
            IsWebAddress(value)) {
            ++links_;
            if (worksheet_write_url(sheet_, row, col, value.c_str(), formats_.link) == LXW_NO_ERROR)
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
    int links_ = 0;
    std::string error_;
};

// The widths that fit the headers and values (a little room for the filter button), at most
// kWidestColumn; and the number of rows.
Status MeasureStaging(const std::filesystem::path& staging, std::array<double, kJobColumnCount>& widths, int& rows)
{
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        widths[c] = ShownWidth(SjisToUtf8(JobColumnHeader(static_cast<Col>(c)))) + 4;
    rows = 0;
    return ForEachStagingRow(staging, [&](const RowValues& values) {
        ++rows;
        for (std::size_t c = 0; c < kJobColumnCount; ++c)
            widths[c] = std::min(kWidestColumn, std::max(widths[c], ShownWidth(values[c]) + 2));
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

// ---------------------------------------------------------------------------------------------
// Reading a workbook of ours: the zip's first sheet, inflated as it is read.

struct ZipEntry {
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t localHeader = 0;
};

std::uint32_t Le(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The entry named `name` in the zip's central directory.
std::optional<ZipEntry> FindZipEntry(std::ifstream& in, std::string_view name)
{
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    const std::uint64_t tail = std::min<std::uint64_t>(size, 65536 + 22);
    std::string end(tail, '\0');
    in.seekg(static_cast<std::streamoff>(size - tail));
    if (!in.read(end.data(), static_cast<std::streamsize>(tail)))
        return std::nullopt;
    const std::size_t eocd = end.rfind("PK\x05\x06");
    if (eocd == std::string::npos || eocd + 22 > end.size())
        return std::nullopt;
    const auto* e = reinterpret_cast<const unsigned char*>(end.data() + eocd);
    const std::uint32_t directorySize = Le(e + 12, 4);
    const std::uint32_t directoryAt = Le(e + 16, 4);
    if (directorySize > (64u << 20) || std::uint64_t{directoryAt} + directorySize > size)
        return std::nullopt; // a zip64 directory (a sheet beyond 4 GiB) is not read
    std::string directory(directorySize, '\0');
    in.seekg(directoryAt);
    if (!in.read(directory.data(), directorySize))
        return std::nullopt;
    for (std::size_t p = 0; p + 46 <= directory.size();) {
        const auto* d = reinterpret_cast<const unsigned char*>(directory.data() + p);
        if (Le(d, 4) != 0x02014b50)
            return std::nullopt;
        const std::uint32_t nameLength = Le(d + 28, 2);
        const std::size_t next = p + 46 + nameLength + Le(d + 30, 2) + Le(d + 32, 2);
        if (std::string_view(directory).substr(p + 46, nameLength) == name)
            return ZipEntry{static_cast<std::uint16_t>(Le(d + 10, 2)), Le(d + 20, 4), Le(d + 42, 4)};
        p = next;
    }
    return std::nullopt;
}

std::string XmlText(std::string_view xml)
{
    std::string text = ReplaceAll(xml, "&lt;", "<");
    text = ReplaceAll(text, "&gt;", ">");
    text = ReplaceAll(text, "&quot;", "\"");
    text = ReplaceAll(text, "&apos;", "'");
    return ReplaceAll(text, "&amp;", "&");
}

// The text of the cell element `cell` (<c ...>...</c>): an inline string's <t> pieces joined.
// nullopt for a value kept elsewhere (a shared string).
std::optional<std::string> CellText(std::string_view cell)
{
    const std::size_t tagEnd = cell.find('>');
    const std::string_view tag = cell.substr(0, tagEnd);
    if (tag.find(" t=\"s\"") != std::string_view::npos)
        return std::nullopt;
    std::string text;
    for (std::size_t p = 0; (p = cell.find("<t", p)) != std::string_view::npos;) {
        const std::size_t open = cell.find('>', p);
        if (open == std::string_view::npos || (cell[p + 2] != '>' && cell[p + 2] != ' '))
            break;
        const std::size_t close = cell.find("</t>", open);
        if (close == std::string_view::npos)
            break;
        text += XmlText(cell.substr(open + 1, close - open - 1));
        p = close + 4;
    }
    return text;
}

// The column letters of the cell element's reference ("AC" of r="AC12").
std::string_view CellColumn(std::string_view cell)
{
    const std::size_t r = cell.find(" r=\"");
    if (r == std::string_view::npos || r > cell.find('>'))
        return {};
    const std::size_t from = r + 4;
    std::size_t to = from;
    while (to < cell.size() && cell[to] >= 'A' && cell[to] <= 'Z')
        ++to;
    return cell.substr(from, to - from);
}

std::string ColumnLetters(std::size_t column)
{
    std::string letters;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// Reads the rows of sheet XML as it is inflated: the header row checked, the page address of each
// further row added.
class SheetScanner {
public:
    explicit SheetScanner(KnownPostings& into) : into_(into) {}

    Status Feed(std::string_view xml)
    {
        buffer_ += xml;
        std::size_t done = 0;
        for (std::size_t end; (end = buffer_.find("</row>", done)) != std::string::npos; done = end + 6) {
            const std::size_t start = buffer_.rfind("<row", end);
            if (start == std::string::npos || start < done)
                return Fail("a row of the sheet is broken");
            if (Status row = Row(std::string_view(buffer_).substr(start, end - start)); !row)
                return row;
        }
        buffer_.erase(0, done);
        if (buffer_.size() > kLargestRowBytes)
            return Fail("a row of the sheet is too long");
        return {};
    }

    Status Finish() const
    {
        return headerSeen_ ? Status{} : Fail("the sheet does not begin with the header row of this program");
    }

private:
    Status Row(std::string_view row)
    {
        std::array<std::optional<std::string>, kJobColumnCount> cells;
        for (std::size_t p = 0; (p = row.find("<c ", p)) != std::string_view::npos;) {
            const std::size_t selfClosed = row.find("/>", p);
            const std::size_t tagEnd = row.find('>', p);
            std::size_t end = row.find("</c>", p);
            if (tagEnd != std::string_view::npos && selfClosed + 1 == tagEnd)
                end = tagEnd + 1;
            const std::string_view cell = row.substr(p, end == std::string_view::npos ? row.npos : end - p);
            const std::string_view column = CellColumn(cell);
            for (std::size_t c = 0; c < kJobColumnCount; ++c) {
                if (column != ColumnLetters(c))
                    continue;
                cells[c] = CellText(cell);
                if (!cells[c])
                    return Fail("its texts are kept apart from the sheet (saved again by a spreadsheet program)");
            }
            p = end == std::string_view::npos ? row.size() : end;
        }
        if (!headerSeen_) {
            for (std::size_t c = 0; c < kJobColumnCount; ++c) {
                if (cells[c].value_or("") != SjisToUtf8(JobColumnHeader(static_cast<Col>(c))))
                    return Fail("the sheet does not begin with the header row of this program");
            }
            headerSeen_ = true;
        } else if (cells[kJobColumnCount - 1] && !cells[kJobColumnCount - 1]->empty()) {
            into_.Add(*cells[kJobColumnCount - 1]);
        }
        return {};
    }

    KnownPostings& into_;
    std::string buffer_;
    bool headerSeen_ = false;
};

// Inflates the entry at `entry` (deflated or stored) into the scanner.
Status InflateEntry(std::ifstream& in, const ZipEntry& entry, SheetScanner& scanner)
{
    unsigned char local[30];
    in.seekg(static_cast<std::streamoff>(entry.localHeader));
    if (!in.read(reinterpret_cast<char*>(local), sizeof local) || Le(local, 4) != 0x04034b50)
        return Fail("not a workbook (its zip is broken)");
    in.seekg(static_cast<std::streamoff>(entry.localHeader + 30 + Le(local + 26, 2) + Le(local + 28, 2)));
    if (entry.method != 0 && entry.method != 8)
        return Fail("not a workbook (its zip is packed in an unknown way)");
    z_stream z{};
    if (entry.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return Fail("out of memory");
    std::vector<char> packed(kBlockBytes);
    std::vector<char> unpacked(4 * kBlockBytes);
    std::uint64_t left = entry.compressedSize;
    Status status;
    int code = Z_OK;
    while (status && left > 0 && code != Z_STREAM_END) {
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, packed.size()));
        if (!in.read(packed.data(), want)) {
            status = Fail("not a workbook (its zip ends early)");
            break;
        }
        left -= static_cast<std::uint64_t>(want);
        if (entry.method == 0) {
            status = scanner.Feed(std::string_view(packed.data(), static_cast<std::size_t>(want)));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(packed.data());
        z.avail_in = static_cast<uInt>(want);
        do {
            z.next_out = reinterpret_cast<Bytef*>(unpacked.data());
            z.avail_out = static_cast<uInt>(unpacked.size());
            code = inflate(&z, Z_NO_FLUSH);
            if (code != Z_OK && code != Z_STREAM_END) {
                status = Fail("not a workbook (its zip is broken)");
                break;
            }
            status = scanner.Feed(std::string_view(unpacked.data(), unpacked.size() - z.avail_out));
        } while (status && z.avail_out == 0 && code != Z_STREAM_END);
    }
    if (entry.method == 8)
        inflateEnd(&z);
    return status;
}

} // namespace

bool IsWorkbookPath(const std::filesystem::path& path)
{
    return LowerAscii(PathToUtf8(path.extension())) == ".xlsx";
}

std::filesystem::path RowFilePath(const std::filesystem::path& output)
{
    if (!IsWorkbookPath(output))
        return output;
    std::filesystem::path staging = output;
    staging += ".rows";
    return staging;
}

std::string StagingHeaderLine()
{
    return SjisToUtf8(SjisText(CsvHeaderLine()));
}

RowValues KeptRowValues(const JobRecord& job)
{
    RowValues values;
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        values[c] = SjisToUtf8(SjisText(UnescapeJsonText(job.fields[c])));
    return values;
}

RowValues KeptRowValues(const JobRecord& job, const JobRecord& marked, const std::vector<UnconvertibleChar>& misses,
                        std::string_view utf8Page)
{
    RowValues values;
    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        const std::string plain = UnescapeJsonText(job.fields[c]);
        Unmarked kept = Unmark(UnescapeJsonText(marked.fields[c]), misses, utf8Page);
        values[c] = kept.asCsv == plain ? std::move(kept.utf8) : SjisToUtf8(SjisText(plain));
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
    std::filesystem::path part = workbook;
    part += ".part";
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
        std::filesystem::remove(part, ignored);
        return Fail(name + (written ? ec.message() : written.Error()));
    }
    return {};
}

Status ReadWorkbookPostings(const std::filesystem::path& workbook, KnownPostings& into)
{
    const std::string name = PathToUtf8(workbook) + ": ";
    std::ifstream in(workbook, std::ios::binary);
    if (!in)
        return Fail(name + std::strerror(errno));
    const std::optional<ZipEntry> sheet = FindZipEntry(in, "xl/worksheets/sheet1.xml");
    if (!sheet)
        return Fail(name + "not a workbook written by this program (no first sheet)");
    SheetScanner scanner(into);
    if (Status read = InflateEntry(in, *sheet, scanner); !read)
        return Fail(name + read.Error());
    if (Status finished = scanner.Finish(); !finished)
        return Fail(name + finished.Error());
    return {};
}

} // namespace tovaro
