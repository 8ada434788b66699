#include "crawl/workbook_output.h"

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
        if (!IsUtf8Continuation(static_cast<unsigned char>(text[i])) && chars++ == most)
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
        } else if (!IsUtf8Continuation(c)) {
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
// Reading a workbook of ours, also after a spreadsheet program saved it again: the zip's first
// sheet, inflated as it is read, with the shared strings such a program moves the texts into.

constexpr std::size_t kLargestPartBytes = std::size_t{4} << 20;  // workbook.xml and its rels
constexpr std::size_t kMostSharedStrings = std::size_t{1} << 28; // one bit each while reading
constexpr char kDefaultSheet[] = "xl/worksheets/sheet1.xml";
constexpr char kDefaultSharedStrings[] = "xl/sharedStrings.xml";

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

// The entries of a zip's central directory by name; empty for a file that is not a zip (or a zip64).
std::vector<std::pair<std::string, ZipEntry>> ZipDirectory(std::ifstream& in)
{
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    const std::uint64_t tail = std::min<std::uint64_t>(size, 65536 + 22);
    std::string end(tail, '\0');
    in.seekg(static_cast<std::streamoff>(size - tail));
    if (!in.read(end.data(), static_cast<std::streamsize>(tail)))
        return {};
    const std::size_t eocd = end.rfind("PK\x05\x06");
    if (eocd == std::string::npos || eocd + 22 > end.size())
        return {};
    const auto* e = reinterpret_cast<const unsigned char*>(end.data() + eocd);
    const std::uint32_t directorySize = Le(e + 12, 4);
    const std::uint32_t directoryAt = Le(e + 16, 4);
    if (directorySize > (64u << 20) || std::uint64_t{directoryAt} + directorySize > size)
        return {}; // a zip64 directory (a sheet beyond 4 GiB) is not read
    std::string directory(directorySize, '\0');
    in.seekg(directoryAt);
    if (!in.read(directory.data(), directorySize))
        return {};
    std::vector<std::pair<std::string, ZipEntry>> entries;
    for (std::size_t p = 0; p + 46 <= directory.size();) {
        const auto* d = reinterpret_cast<const unsigned char*>(directory.data() + p);
        if (Le(d, 4) != 0x02014b50)
            return {};
        const std::uint32_t nameLength = Le(d + 28, 2);
        entries.emplace_back(directory.substr(p + 46, nameLength),
                             ZipEntry{static_cast<std::uint16_t>(Le(d + 10, 2)), Le(d + 20, 4), Le(d + 42, 4)});
        p += 46 + nameLength + Le(d + 30, 2) + Le(d + 32, 2);
    }
    return entries;
}

const ZipEntry* FindZipEntry(const std::vector<std::pair<std::string, ZipEntry>>& entries, std::string_view name)
{
    for (const auto& [entryName, entry] : entries) {
        if (entryName == name)
            return &entry;
    }
    return nullptr;
}

// The character a numeric reference ("#38", "#x26") stands for; nullopt when it stands for none.
std::optional<std::uint32_t> NumericReference(std::string_view name)
{
    const bool hex = name.size() > 2 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t code = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return code;
}

// XML character data with its references undone; a reference that is none is kept as written.
std::string XmlText(std::string_view xml)
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {{"amp", '&'},
                                                                   {"lt", '<'},
                                                                   {"gt", '>'},
                                                                   {"quot", '"'},
                                                                   {"apos", '\''}};
    std::string text;
    text.reserve(xml.size());
    for (std::size_t p = 0; p < xml.size();) {
        const std::size_t amp = xml.find('&', p);
        text += xml.substr(p, amp == std::string_view::npos ? xml.npos : amp - p);
        if (amp == std::string_view::npos)
            break;
        const std::size_t semi = xml.find(';', amp);
        const std::string_view name = semi == std::string_view::npos || semi - amp > 12
                                          ? std::string_view{}
                                          : xml.substr(amp + 1, semi - amp - 1);
        bool undone = false;
        if (name.starts_with('#')) {
            if (const auto code = NumericReference(name)) {
                AppendUtf8(static_cast<char32_t>(*code), text);
                undone = true;
            }
        } else {
            for (const auto& [named, c] : kNamed) {
                if (name == named) {
                    text += c;
                    undone = true;
                }
            }
        }
        if (!undone) {
            text += '&';
            p = amp + 1;
        } else {
            p = semi + 1;
        }
    }
    return text;
}

// The value of the attribute `name` in the start tag `tag` (double or single quotes); nullopt when absent.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name)
{
    for (std::size_t p = 0; (p = tag.find(name, p)) != std::string_view::npos; p += name.size()) {
        const std::size_t eq = p + name.size();
        const bool starts = p > 0 && (tag[p - 1] == ' ' || tag[p - 1] == '\t' || tag[p - 1] == '\n' ||
                                      tag[p - 1] == '\r' || (name.starts_with(':') && tag[p - 1] != ' '));
        if (!starts || eq + 1 >= tag.size() || tag[eq] != '=' || (tag[eq + 1] != '"' && tag[eq + 1] != '\''))
            continue;
        const std::size_t close = tag.find(tag[eq + 1], eq + 2);
        if (close == std::string_view::npos)
            return std::nullopt;
        return tag.substr(eq + 2, close - eq - 2);
    }
    return std::nullopt;
}

// The text of a string item (a shared string's <si> or an inline string's <is>): its <t> pieces,
// plain or in rich-text runs, joined; the phonetic readings (<rPh>) a spreadsheet adds are left out.
std::string ItemText(std::string_view item)
{
    std::string text;
    for (std::size_t p = 0; (p = item.find('<', p)) != std::string_view::npos;) {
        const std::string_view rest = item.substr(p);
        if (rest.starts_with("<rPh") && rest.size() > 4 && (rest[4] == '>' || rest[4] == ' ')) {
            const std::size_t close = item.find("</rPh>", p);
            p = close == std::string_view::npos ? item.size() : close + 6;
            continue;
        }
        const std::size_t tagEnd = item.find('>', p);
        if (tagEnd == std::string_view::npos)
            break;
        const bool textOpen = rest.size() > 2 && rest[1] == 't' && (rest[2] == '>' || rest[2] == ' ') &&
                              item[tagEnd - 1] != '/';
        if (!textOpen) {
            p = tagEnd + 1;
            continue;
        }
        const std::size_t close = item.find("</t>", tagEnd);
        if (close == std::string_view::npos)
            break;
        text += XmlText(item.substr(tagEnd + 1, close - tagEnd - 1));
        p = close + 4;
    }
    return text;
}

// The text between <v> and </v> in the cell element; empty when it has none.
std::string_view CellV(std::string_view cell)
{
    const std::size_t open = cell.find("<v>");
    const std::size_t close = open == std::string_view::npos ? open : cell.find("</v>", open);
    if (close == std::string_view::npos)
        return {};
    return cell.substr(open + 3, close - open - 3);
}

// What a cell holds: its text, or the index of the shared string that holds it.
struct CellValue {
    std::string text;
    std::optional<std::size_t> shared;
};

// The value of the cell element `cell` (<c ...>...</c>): an inline string, a shared string's index,
// or the value as written (a number, or a formula's text). nullopt for a shared string index that is
// none or beyond kMostSharedStrings.
std::optional<CellValue> ReadCell(std::string_view cell)
{
    const std::string_view tag = cell.substr(0, cell.find('>'));
    const std::string_view type = Attribute(tag, "t").value_or("n");
    if (type == "inlineStr")
        return CellValue{ItemText(cell), std::nullopt};
    if (type != "s")
        return CellValue{XmlText(CellV(cell)), std::nullopt};
    const std::string_view index = CellV(cell);
    std::size_t at = 0;
    if (index.empty() || index.size() > 9 || index.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    for (const char c : index)
        at = at * 10 + static_cast<std::size_t>(c - '0');
    if (at >= kMostSharedStrings)
        return std::nullopt;
    return CellValue{{}, at};
}

// The column of the cell element's reference (28 of r="AC12"); nullopt without a reference.
std::optional<std::size_t> CellColumn(std::string_view cell)
{
    const std::optional<std::string_view> reference = Attribute(cell.substr(0, cell.find('>')), "r");
    if (!reference)
        return std::nullopt;
    std::size_t column = 0;
    for (std::size_t i = 0; i < reference->size() && (*reference)[i] >= 'A' && (*reference)[i] <= 'Z' && i < 3; ++i)
        column = column * 26 + static_cast<std::size_t>((*reference)[i] - 'A' + 1);
    return column == 0 ? std::nullopt : std::optional<std::size_t>(column - 1);
}

using OnXml = std::function<Status(std::string_view)>;

// Hands each string item of a shared strings part, as it is inflated, to `onItem` with its index
// (the item's XML between <si> and </si>).
class SharedStringsScanner {
public:
    using OnItem = std::function<void(std::size_t, std::string_view)>;
    explicit SharedStringsScanner(OnItem onItem) : onItem_(std::move(onItem)) {}

    Status Feed(std::string_view xml)
    {
        buffer_ += xml;
        std::size_t done = 0;
        for (;;) {
            const std::size_t start = buffer_.find("<si", done);
            if (start == std::string::npos) {
                done = buffer_.size() > 3 ? buffer_.size() - 3 : 0;
                break;
            }
            const std::size_t tagEnd = buffer_.find('>', start);
            if (tagEnd == std::string::npos || start + 3 >= buffer_.size()) {
                done = start;
                break;
            }
            const char after = buffer_[start + 3];
            if (after != '>' && after != ' ' && after != '/') { // <sst>, <sst ...> and the like
                done = start + 3;
                continue;
            }
            std::size_t end = tagEnd + 1;
            std::string_view item;
            if (buffer_[tagEnd - 1] != '/') {
                end = buffer_.find("</si>", tagEnd);
                if (end == std::string::npos) {
                    done = start;
                    break;
                }
                item = std::string_view(buffer_).substr(tagEnd + 1, end - tagEnd - 1);
                end += 5;
            }
            onItem_(count_++, item);
            done = end;
        }
        buffer_.erase(0, done);
        if (buffer_.size() > kLargestRowBytes)
            return Fail("a shared string of the workbook is too long");
        return {};
    }

    std::size_t Count() const { return count_; }

private:
    OnItem onItem_;
    std::string buffer_;
    std::size_t count_ = 0;
};

// Reads the rows of sheet XML as it is inflated: the header row kept, the page address of each
// further row added, or, when it is a shared string, its index noted. The shared strings, read after
// the sheet, then give the texts of the header and of the noted addresses (see AddShared), so that
// a bit per shared string is held, whatever the texts of the other columns.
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

    // Whether the sheet refers to shared strings.
    bool NeedsShared() const { return !wanted_.empty() || HeaderShared() > 0; }

    // The shared string `index` (its item XML): a header text or an address the sheet refers to.
    void AddShared(std::size_t index, std::string_view item)
    {
        const bool address = index < wanted_.size() && wanted_[index];
        if (!address && index >= HeaderShared())
            return;
        const std::string text = ItemText(item);
        for (CellValue& cell : header_) {
            if (cell.shared == index)
                cell.text = text;
        }
        if (address && !text.empty())
            into_.Add(text);
    }

    // After the shared strings (`sharedCount` of them) if the sheet needs them: fails for a sheet
    // without our header row or one that refers to a shared string the workbook does not hold.
    Status Finish(std::size_t sharedCount) const
    {
        if (wanted_.size() > sharedCount || HeaderShared() > sharedCount)
            return Fail("a cell refers to a shared string the workbook does not hold");
        return headerSeen_ && IsOurHeader() ? Status{}
                                            : Fail("the sheet does not begin with the header row of this program");
    }

private:
    bool IsOurHeader() const
    {
        for (std::size_t c = 0; c < kJobColumnCount; ++c) {
            if (header_[c].text != SjisToUtf8(JobColumnHeader(static_cast<Col>(c))))
                return false;
        }
        return true;
    }

    // One past the largest shared string index of the header row; 0 when it has none.
    std::size_t HeaderShared() const { return headerShared_; }

    void WantAddress(std::size_t index)
    {
        if (index >= wanted_.size())
            wanted_.resize(index + 1);
        wanted_[index] = true;
    }

    Status Row(std::string_view row)
    {
        std::array<CellValue, kJobColumnCount> cells;
        std::size_t next = 0; // a cell without a reference is the one after the cell before it
        for (std::size_t p = 0; (p = row.find("<c", p)) != std::string_view::npos;) {
            if (p + 2 >= row.size() || (row[p + 2] != ' ' && row[p + 2] != '>' && row[p + 2] != '/')) {
                p += 2;
                continue;
            }
            const std::size_t tagEnd = row.find('>', p);
            std::size_t end = row.find("</c>", p);
            if (tagEnd != std::string_view::npos && row[tagEnd - 1] == '/')
                end = tagEnd + 1;
            const std::string_view cell = row.substr(p, end == std::string_view::npos ? row.npos : end - p);
            const std::size_t column = CellColumn(cell).value_or(next);
            next = column + 1;
            if (column < kJobColumnCount && (!headerSeen_ || column == kJobColumnCount - 1)) {
                std::optional<CellValue> value = ReadCell(cell);
                if (!value)
                    return Fail("a cell refers to a shared string the workbook does not hold");
                cells[column] = std::move(*value);
            }
            p = end == std::string_view::npos ? row.size() : end;
        }
        if (!headerSeen_) {
            header_ = std::move(cells);
            headerSeen_ = true;
            for (const CellValue& cell : header_)
                headerShared_ = std::max(headerShared_, cell.shared ? *cell.shared + 1 : 0);
            // A header of inline texts is checked at once, so a sheet not ours ends the reading early.
            if (HeaderShared() == 0 && !IsOurHeader())
                return Fail("the sheet does not begin with the header row of this program");
            return {};
        }
        const CellValue& address = cells[kJobColumnCount - 1];
        if (address.shared)
            WantAddress(*address.shared);
        else if (!address.text.empty())
            into_.Add(address.text);
        return {};
    }

    KnownPostings& into_;
    std::string buffer_;
    bool headerSeen_ = false;
    std::array<CellValue, kJobColumnCount> header_;
    std::size_t headerShared_ = 0;
    std::vector<bool> wanted_; // the shared strings an address refers to
};

// Inflates the entry at `entry` (deflated or stored) into `onXml`, a block at a time.
Status InflateEntry(std::ifstream& in, const ZipEntry& entry, const OnXml& onXml)
{
    unsigned char local[30];
    in.clear();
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
            status = onXml(std::string_view(packed.data(), static_cast<std::size_t>(want)));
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
            status = onXml(std::string_view(unpacked.data(), unpacked.size() - z.avail_out));
        } while (status && z.avail_out == 0 && code != Z_STREAM_END);
    }
    if (entry.method == 8)
        inflateEnd(&z);
    return status;
}

// The whole of a small entry (at most kLargestPartBytes); nullopt when it is missing or larger.
std::optional<std::string> ReadSmallEntry(std::ifstream& in, const std::vector<std::pair<std::string, ZipEntry>>& zip,
                                          std::string_view name)
{
    const ZipEntry* entry = FindZipEntry(zip, name);
    if (entry == nullptr)
        return std::nullopt;
    std::string text;
    const Status read = InflateEntry(in, *entry, [&](std::string_view xml) {
        text += xml;
        return text.size() > kLargestPartBytes ? Fail("too large") : Status{};
    });
    return read ? std::optional<std::string>(std::move(text)) : std::nullopt;
}

// The start tags named `name` (as "<sheet ") in `xml`, in order.
std::vector<std::string_view> StartTags(std::string_view xml, std::string_view name)
{
    std::vector<std::string_view> tags;
    for (std::size_t p = 0; (p = xml.find(name, p)) != std::string_view::npos;) {
        const std::size_t end = xml.find('>', p);
        if (end == std::string_view::npos)
            break;
        tags.push_back(xml.substr(p, end - p));
        p = end;
    }
    return tags;
}

// Where the first sheet and the shared strings are: as the workbook part and its relationships
// say, else where a workbook usually keeps them.
struct WorkbookParts {
    std::string sheet = kDefaultSheet;
    std::string sharedStrings = kDefaultSharedStrings;
};

WorkbookParts FindParts(std::ifstream& in, const std::vector<std::pair<std::string, ZipEntry>>& zip)
{
    WorkbookParts parts;
    const std::optional<std::string> book = ReadSmallEntry(in, zip, "xl/workbook.xml");
    const std::optional<std::string> rels = ReadSmallEntry(in, zip, "xl/_rels/workbook.xml.rels");
    if (!book || !rels)
        return parts;
    const std::vector<std::string_view> sheets = StartTags(*book, "<sheet ");
    const std::optional<std::string_view> firstId = sheets.empty() ? std::nullopt : Attribute(sheets[0], ":id");
    const auto partName = [](std::string_view target) {
        return target.starts_with('/') ? std::string(target.substr(1)) : "xl/" + std::string(target);
    };
    for (const std::string_view relationship : StartTags(*rels, "<Relationship ")) {
        const auto target = Attribute(relationship, "Target");
        const auto type = Attribute(relationship, "Type");
        if (!target)
            continue;
        if (firstId && Attribute(relationship, "Id") == firstId)
            parts.sheet = partName(*target);
        else if (type && type->ends_with("/sharedStrings"))
            parts.sharedStrings = partName(*target);
    }
    return parts;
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

std::string StagingHeaderLine()
{
    return SjisToUtf8(SjisText(CsvHeaderLine()));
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

namespace {

// The addresses of `workbook`'s rows into `into`; why not, without the file's name.
Status ReadWorkbookRows(const std::filesystem::path& workbook, KnownPostings& into, const ReadWatch& watch)
{
    std::ifstream in(workbook, std::ios::binary);
    if (!in)
        return Fail(std::strerror(errno));
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(workbook, ec);
    // Between blocks of a part: how far the zip has been read, and whether to go on.
    const auto watched = [&](const Status& fed) {
        if (!fed)
            return fed;
        if (watch.progress)
            watch.progress(static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0)), ec ? 0 : size);
        return watch.Stopped() ? Fail("stopped") : Status{};
    };
    const std::vector<std::pair<std::string, ZipEntry>> zip = ZipDirectory(in);
    const WorkbookParts parts = FindParts(in, zip);
    const ZipEntry* sheet = FindZipEntry(zip, parts.sheet);
    if (sheet == nullptr)
        return Fail("not a workbook written by this program (no first sheet)");
    SheetScanner scanner(into);
    if (Status read = InflateEntry(in, *sheet, [&](std::string_view xml) { return watched(scanner.Feed(xml)); }); !read)
        return read;
    std::size_t sharedCount = 0;
    const ZipEntry* strings = FindZipEntry(zip, parts.sharedStrings);
    if (scanner.NeedsShared() && strings != nullptr) {
        SharedStringsScanner shared([&](std::size_t index, std::string_view item) { scanner.AddShared(index, item); });
        if (Status read = InflateEntry(in, *strings, [&](std::string_view xml) { return watched(shared.Feed(xml)); });
            !read)
            return read;
        sharedCount = shared.Count();
    }
    return scanner.Finish(sharedCount);
}

} // namespace

Status ReadWorkbookPostings(const std::filesystem::path& workbook, KnownPostings& into, const ReadWatch& watch)
{
    const Status read = ReadWorkbookRows(workbook, into, watch);
    if (!read && watch.Stopped())
        return ReadingStopped(workbook);
    if (!read)
        return Fail(Wording{"%2: %1", "%2 を読み込めません: %1", {PathToUtf8(workbook)}}, read.Failed());
    return {};
}

} // namespace tovaro
