#include "output/workbook_reader.h"

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/sjis_text.h"
#include "extract/job_record.h"

namespace tovaro {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
constexpr std::size_t kLongestText = std::size_t{1} << 20;       // of a cell or shared string read
constexpr std::size_t kMostSharedStrings = std::size_t{1} << 28; // one bit each while reading
constexpr int kDeepestNesting = 64;
constexpr std::uint64_t kMostInflation = 200; // inflated bytes per packed byte
constexpr std::uint64_t kLeastInflationBound = std::uint64_t{16} << 20;
constexpr char kDefaultSheet[] = "xl/worksheets/sheet1.xml";
constexpr char kDefaultSharedStrings[] = "xl/sharedStrings.xml";
constexpr char kNameSeparator = '\x01'; // between an element's namespace and its local name

Failure Damaged()
{
    return Fail(Wording{"not a workbook (its zip is damaged)", "ブックではありません（zip が壊れています）"});
}

// ---------------------------------------------------------------------------------------------
// The zip, read through minizip from a file descriptor or from bytes in memory.

struct ZipSource {
    int fd = -1;            // a regular file, or
    std::string_view bytes; // the bytes in memory
    std::uint64_t size = 0;
    std::uint64_t at = 0;
    bool failed = false;
};

voidpf OpenSource(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ReadSource(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& s = *static_cast<ZipSource*>(stream);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, s.size - std::min(s.at, s.size)));
    std::size_t got = 0;
    if (s.fd < 0) {
        std::memcpy(buffer, s.bytes.data() + s.at, want);
        got = want;
    }
    while (s.fd >= 0 && got < want) {
        const long long n = ReadFd(s.fd, static_cast<char*>(buffer) + got, want - got);
        if (n <= 0) {
            s.failed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    s.at += got;
    return static_cast<uLong>(got);
}

uLong WriteNothing(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T TellSource(voidpf, voidpf stream)
{
    return static_cast<ZipSource*>(stream)->at;
}

long SeekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& s = *static_cast<ZipSource*>(stream);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = s.at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = s.size;
    if (offset > s.size || base > s.size - offset)
        return -1;
    if (s.fd >= 0 && !SeekFd(s.fd, static_cast<long long>(base + offset)))
        return -1;
    s.at = base + offset;
    return 0;
}

int CloseSource(voidpf, voidpf)
{
    return 0;
}

int SourceError(voidpf, voidpf stream)
{
    return static_cast<ZipSource*>(stream)->failed ? 1 : 0;
}

// What a consumer of an entry's bytes says after a block: go on, or it has what it wants.
enum class Want { More, Enough };
using OnBytes = std::function<Result<Want>(std::string_view)>;

class Zip {
public:
    explicit Zip(ZipSource& source) : source_(source)
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = &OpenSource;
        io.zread_file = &ReadSource;
        io.zwrite_file = &WriteNothing;
        io.ztell64_file = &TellSource;
        io.zseek64_file = &SeekSource;
        io.zclose_file = &CloseSource;
        io.zerror_file = &SourceError;
        io.opaque = &source;
        zip_ = unzOpen2_64("workbook", &io);
    }
    ~Zip()
    {
        if (zip_)
            unzClose(zip_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool Opened() const { return zip_ != nullptr; }
    bool Has(const std::string& name) const { return unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK; }

    // Hands the inflated bytes of entry `name` to `onBytes` a block at a time, to the entry's end
    // (its length and CRC checked) or until `onBytes` has enough. Fails for a missing, encrypted or
    // damaged entry, one packed in another way than deflate, one inflating beyond kMostInflation
    // times its packed size, and on a stop request.
    Status Stream(const std::string& name, const OnBytes& onBytes, const ReadWatch& watch)
    {
        unz_file_info64 info{};
        if (!Has(name) || unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Damaged();
        if ((info.flag & 1) != 0 || (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
            return Fail(Wording{"not a workbook (its zip is packed in an unknown way)",
                                "ブックではありません（zip の圧縮方式が不明です）"});
        if (unzOpenCurrentFile(zip_) != UNZ_OK)
            return Damaged();
        const std::uint64_t bound = std::max<std::uint64_t>(kLeastInflationBound,
                                                            kMostInflation * info.compressed_size);
        std::vector<char> block(kBlockBytes);
        std::uint64_t total = 0;
        Status status;
        for (;;) {
            if (watch.Stopped()) {
                status = Fail(Wording{"stopped", "中止しました"});
                break;
            }
            const int n = unzReadCurrentFile(zip_, block.data(), static_cast<unsigned>(block.size()));
            if (n < 0 || (n == 0 && total != info.uncompressed_size)) {
                status = Damaged();
                break;
            }
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            if (total > info.uncompressed_size) {
                status = Damaged();
                break;
            }
            if (total > bound) {
                status = Fail(Wording{"not a workbook (a part inflates to an implausible size)",
                                      "ブックではありません（展開後の大きさが不自然です）"});
                break;
            }
            if (watch.progress)
                watch.progress(source_.at, source_.size);
            const Result<Want> want = onBytes(std::string_view(block.data(), static_cast<std::size_t>(n)));
            if (!want) {
                status = want.Failed();
                break;
            }
            if (*want == Want::Enough) {
                unzCloseCurrentFile(zip_);
                return {};
            }
        }
        // Only an entry read to its end has its CRC checked.
        if (unzCloseCurrentFile(zip_) != UNZ_OK && status)
            status = Damaged();
        return status;
    }

private:
    ZipSource& source_;
    unzFile zip_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// XML through expat, streamed, by local names (a namespace prefix makes no difference).

std::string_view LocalName(const XML_Char* name)
{
    const std::string_view full(name);
    const std::size_t cut = full.rfind(kNameSeparator);
    return cut == std::string_view::npos ? full : full.substr(cut + 1);
}

// The value of the attribute whose local name is `name`; nullopt when the element has none.
std::optional<std::string_view> Attribute(const XML_Char** attributes, std::string_view name)
{
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
        if (LocalName(attributes[i]) == name)
            return std::string_view(attributes[i + 1]);
    }
    return std::nullopt;
}

// A streaming reader of one part: a subclass hears elements and text by local name.
class XmlReader {
public:
    XmlReader() : parser_(XML_ParserCreateNS(nullptr, kNameSeparator))
    {
        if (!parser_)
            return;
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(parser_, &OnText);
        XML_SetStartDoctypeDeclHandler(parser_, &OnDoctype);
    }
    virtual ~XmlReader()
    {
        if (parser_)
            XML_ParserFree(parser_);
    }
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Parses the next block (`last`: the part has ended); Enough once the reader has what it wants.
    Result<Want> Feed(std::string_view bytes, bool last)
    {
        if (!parser_)
            return Fail(Wording{"out of memory", "メモリが足りません"});
        if (XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), last ? XML_TRUE : XML_FALSE) ==
            XML_STATUS_OK)
            return Want::More;
        if (enough_)
            return Want::Enough;
        if (!failure_.error.empty())
            return failure_;
        return Fail(
            Wording{"not a workbook (its XML is broken: %1, line %2)",
                    "ブックではありません（XML が壊れています: %1、%2 行目）",
                    {XML_ErrorString(XML_GetErrorCode(parser_)), std::to_string(XML_GetCurrentLineNumber(parser_))}});
    }

    // The whole of part `name` of `zip`.
    Status ReadPart(Zip& zip, const std::string& name, const ReadWatch& watch)
    {
        bool ended = false;
        if (Status read = zip.Stream(
                name,
                [&](std::string_view bytes) {
                    const Result<Want> want = Feed(bytes, false);
                    ended = want.Ok() && *want == Want::Enough;
                    return want;
                },
                watch);
            !read)
            return read;
        if (ended)
            return {};
        const Result<Want> last = Feed({}, true);
        return last ? Status{} : Status(last.Failed());
    }

protected:
    virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view) {}

    // Ends the parse: the reader has what it wants.
    void Done()
    {
        enough_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }
    // Ends the parse with `failure`.
    void Refuse(Failure failure)
    {
        if (failure_.error.empty())
            failure_ = std::move(failure);
        XML_StopParser(parser_, XML_FALSE);
    }

private:
    static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<XmlReader*>(user);
        if (++self.depth_ > kDeepestNesting)
            return self.Refuse(Fail(Wording{"not a workbook (its XML is nested too deeply)",
                                            "ブックではありません（XML の入れ子が深すぎます）"}));
        self.Start(LocalName(name), attributes);
    }
    static void XMLCALL OnEnd(void* user, const XML_Char* name)
    {
        auto& self = *static_cast<XmlReader*>(user);
        --self.depth_;
        self.End(LocalName(name));
    }
    static void XMLCALL OnText(void* user, const XML_Char* text, int length)
    {
        static_cast<XmlReader*>(user)->Text(std::string_view(text, static_cast<std::size_t>(length)));
    }
    // A workbook's parts have no document type; one could declare entities that expand without end.
    static void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<XmlReader*>(user)->Refuse(Fail(Wording{"not a workbook (its XML declares a document type)",
                                                           "ブックではありません（XML に文書型宣言があります）"}));
    }

    XML_Parser parser_;
    int depth_ = 0;
    bool enough_ = false;
    Failure failure_;
};

// Text gathered up to kLongestText; false once it would pass it.
bool Gather(std::string& into, std::string_view text)
{
    if (into.size() + text.size() > kLongestText)
        return false;
    into += text;
    return true;
}

Failure TooLong()
{
    return Fail(Wording{"a text of the workbook is too long", "ブックの文字列が長すぎます"});
}

// The text of string items (a shared string's <si>, an inline string's <is>): their <t> pieces, plain
// or in rich-text runs, joined; the phonetic readings (<rPh>) a spreadsheet adds are left out.
class ItemText {
public:
    void Start(std::string_view name)
    {
        if (name == "rPh")
            ++phonetic_;
        else if (name == "t" && phonetic_ == 0)
            inText_ = true;
    }
    void End(std::string_view name)
    {
        if (name == "rPh")
            --phonetic_;
        else if (name == "t")
            inText_ = false;
    }
    bool Take(std::string_view text) { return !inText_ || Gather(text_, text); }
    std::string& Text() { return text_; }
    void Clear()
    {
        text_.clear();
        inText_ = false;
        phonetic_ = 0;
    }

private:
    std::string text_;
    bool inText_ = false;
    int phonetic_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The parts: which sheets the workbook has, in order, and where its shared strings are.

struct WorkbookParts {
    std::vector<std::string> sheets;
    std::string sharedStrings = kDefaultSharedStrings;
};

// The relationship ids of the workbook's sheets (xl/workbook.xml), in order.
class BookReader : public XmlReader {
public:
    std::vector<std::string> ids;

protected:
    void Start(std::string_view name, const XML_Char** attributes) override
    {
        if (name == "sheet")
            ids.emplace_back(Attribute(attributes, "id").value_or(""));
    }
    void End(std::string_view) override {}
};

// The workbook's relationships (xl/_rels/workbook.xml.rels): id to part, and the shared strings.
class RelationshipsReader : public XmlReader {
public:
    std::vector<std::pair<std::string, std::string>> targets; // id, part name
    std::optional<std::string> sharedStrings;

protected:
    void Start(std::string_view name, const XML_Char** attributes) override
    {
        if (name != "Relationship")
            return;
        const auto target = Attribute(attributes, "Target");
        if (!target)
            return;
        const std::string part = PartName(*target);
        if (Attribute(attributes, "Type").value_or("").ends_with("/sharedStrings"))
            sharedStrings = part;
        targets.emplace_back(Attribute(attributes, "Id").value_or(""), part);
    }
    void End(std::string_view) override {}

private:
    // A target relative to xl/ (where the workbook part is), or from the zip's root after "/".
    static std::string PartName(std::string_view target)
    {
        if (target.starts_with('/'))
            return std::string(target.substr(1));
        while (target.starts_with("./"))
            target.remove_prefix(2);
        if (target.starts_with("../"))
            return std::string(target.substr(3));
        return "xl/" + std::string(target);
    }
};

Result<WorkbookParts> FindParts(Zip& zip, const ReadWatch& watch)
{
    WorkbookParts parts;
    const std::string book = "xl/workbook.xml";
    const std::string rels = "xl/_rels/workbook.xml.rels";
    if (!zip.Has(book) || !zip.Has(rels)) {
        parts.sheets.emplace_back(kDefaultSheet);
        return parts;
    }
    BookReader bookReader;
    if (Status read = bookReader.ReadPart(zip, book, watch); !read)
        return read.Failed();
    RelationshipsReader relsReader;
    if (Status read = relsReader.ReadPart(zip, rels, watch); !read)
        return read.Failed();
    for (const std::string& id : bookReader.ids) {
        for (const auto& [relationship, part] : relsReader.targets) {
            if (relationship == id && zip.Has(part))
                parts.sheets.push_back(part);
        }
    }
    if (parts.sheets.empty())
        parts.sheets.emplace_back(kDefaultSheet);
    if (relsReader.sharedStrings)
        parts.sharedStrings = *relsReader.sharedStrings;
    return parts;
}

// ---------------------------------------------------------------------------------------------
// A sheet: the header row, then the page address of each row.

// What a cell holds: its text, or the index of the shared string that holds it.
struct CellValue {
    std::string text;
    std::optional<std::size_t> shared;
};
using HeaderCells = std::array<CellValue, kJobColumnCount>;

// The column of a cell reference (28 of "AC12"); nullopt when it begins with no letter.
std::optional<std::size_t> ReferenceColumn(std::string_view reference)
{
    std::size_t column = 0;
    std::size_t i = 0;
    for (; i < reference.size() && i < 3 && reference[i] >= 'A' && reference[i] <= 'Z'; ++i)
        column = column * 26 + static_cast<std::size_t>(reference[i] - 'A' + 1);
    return i == 0 ? std::nullopt : std::optional<std::size_t>(column - 1);
}

// A shared string index as a cell writes it; nullopt for none or one beyond kMostSharedStrings.
std::optional<std::size_t> SharedIndex(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t index = 0;
    for (const char c : digits)
        index = index * 10 + static_cast<std::size_t>(c - '0');
    return index < kMostSharedStrings ? std::optional<std::size_t>(index) : std::nullopt;
}

Failure MissingShared()
{
    return Fail(Wording{"a cell refers to a shared string the workbook does not hold",
                        "ブックにない共有文字列を参照するセルがあります"});
}

// Reads a sheet's rows. With `headerOnly` it stops after the first row, else each later row gives
// its page address to `onAddress`: its text, or the index of the shared string that holds it.
class SheetReader : public XmlReader {
public:
    using OnAddress = std::function<void(const CellValue&)>;
    SheetReader(bool headerOnly, OnAddress onAddress) : headerOnly_(headerOnly), onAddress_(std::move(onAddress)) {}

    const HeaderCells& Header() const { return header_; }
    bool HeaderSeen() const { return rows_ > 0; }

protected:
    void Start(std::string_view name, const XML_Char** attributes) override
    {
        if (name == "row") {
            cells_ = {};
            next_ = 0;
        } else if (name == "c") {
            const auto reference = Attribute(attributes, "r");
            column_ = (reference ? ReferenceColumn(*reference) : std::nullopt).value_or(next_);
            next_ = column_ + 1;
            type_ = std::string(Attribute(attributes, "t").value_or("n"));
            value_.clear();
            item_.Clear();
            inValue_ = false;
        } else if (name == "v") {
            inValue_ = true;
        } else {
            item_.Start(name);
        }
    }

    void End(std::string_view name) override
    {
        if (name == "v") {
            inValue_ = false;
        } else if (name == "c") {
            EndCell();
        } else if (name == "row") {
            EndRow();
        } else {
            item_.End(name);
        }
    }

    void Text(std::string_view text) override
    {
        if (!Wanted())
            return;
        if (!(inValue_ ? Gather(value_, text) : item_.Take(text)))
            Refuse(TooLong());
    }

private:
    // Whether the current cell is one the reader keeps: every column of the header, then the last.
    bool Wanted() const { return column_ < kJobColumnCount && (rows_ == 0 || column_ == kJobColumnCount - 1); }

    void EndCell()
    {
        if (!Wanted())
            return;
        CellValue& cell = cells_[column_];
        if (type_ == "inlineStr") {
            cell.text = std::move(item_.Text());
        } else if (type_ == "s") {
            cell.shared = SharedIndex(value_);
            if (!cell.shared)
                Refuse(MissingShared());
        } else {
            cell.text = std::move(value_); // a number, a formula's cached value, a text of the formula kind
        }
    }

    void EndRow()
    {
        if (rows_++ == 0) {
            header_ = std::move(cells_);
            if (headerOnly_)
                Done();
            return;
        }
        const CellValue& address = cells_[kJobColumnCount - 1];
        if (address.shared || !address.text.empty())
            onAddress_(address);
    }

    bool headerOnly_;
    OnAddress onAddress_;
    HeaderCells header_;
    HeaderCells cells_;
    std::size_t rows_ = 0;
    std::size_t column_ = kJobColumnCount;
    std::size_t next_ = 0; // a cell without a reference is the one after the cell before it
    std::string type_;
    std::string value_;
    bool inValue_ = false;
    ItemText item_;
};

// Reads the shared strings part, handing the text of each item `wanted` says yes to to `onItem`.
class SharedStringsReader : public XmlReader {
public:
    using Wanted = std::function<bool(std::size_t)>;
    using OnItem = std::function<void(std::size_t, std::string&)>;
    SharedStringsReader(Wanted wanted, OnItem onItem) : wanted_(std::move(wanted)), onItem_(std::move(onItem)) {}

    std::size_t Count() const { return count_; }

protected:
    void Start(std::string_view name, const XML_Char**) override
    {
        if (name == "si") {
            item_.Clear();
            keep_ = wanted_(count_);
        } else {
            item_.Start(name);
        }
    }
    void End(std::string_view name) override
    {
        if (name != "si")
            return item_.End(name);
        if (keep_)
            onItem_(count_, item_.Text());
        if (++count_ >= kMostSharedStrings)
            Refuse(Fail(Wording{"the workbook holds too many shared strings", "ブックの共有文字列が多すぎます"}));
    }
    void Text(std::string_view text) override
    {
        if (keep_ && !item_.Take(text))
            Refuse(TooLong());
    }

private:
    Wanted wanted_;
    OnItem onItem_;
    ItemText item_;
    bool keep_ = false;
    std::size_t count_ = 0;
};

bool IsOurHeader(const HeaderCells& header)
{
    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        if (header[c].shared || header[c].text != SjisToUtf8(JobColumnHeader(static_cast<Col>(c))))
            return false;
    }
    return true;
}

// The header rows of the sheets, their shared texts filled in from the shared strings.
Result<std::vector<HeaderCells>> ReadHeaders(Zip& zip, const WorkbookParts& parts, const ReadWatch& watch)
{
    std::vector<HeaderCells> headers;
    std::vector<bool> wanted;
    for (const std::string& sheet : parts.sheets) {
        SheetReader reader(true, [](const CellValue&) {});
        if (Status read = reader.ReadPart(zip, sheet, watch); !read)
            return read.Failed();
        headers.push_back(reader.Header());
        for (const CellValue& cell : headers.back()) {
            if (cell.shared && *cell.shared >= wanted.size())
                wanted.resize(*cell.shared + 1);
            if (cell.shared)
                wanted[*cell.shared] = true;
        }
    }
    if (wanted.empty() || !zip.Has(parts.sharedStrings))
        return headers;
    SharedStringsReader strings([&](std::size_t i) { return i < wanted.size() && wanted[i]; },
                                [&](std::size_t i, std::string& text) {
                                    for (HeaderCells& header : headers) {
                                        for (CellValue& cell : header) {
                                            if (cell.shared == i) {
                                                cell.text = text;
                                                cell.shared.reset();
                                            }
                                        }
                                    }
                                });
    if (Status read = strings.ReadPart(zip, parts.sharedStrings, watch); !read)
        return read.Failed();
    return headers;
}

// The addresses of the sheet `sheet` into `into`; those in shared strings from a second pass.
Status ReadAddresses(Zip& zip, const std::string& sheet, const WorkbookParts& parts, KnownPostings& into,
                     const ReadWatch& watch)
{
    std::vector<bool> wanted;
    SheetReader reader(false, [&](const CellValue& address) {
        if (!address.shared) {
            into.Add(address.text);
            return;
        }
        if (*address.shared >= wanted.size())
            wanted.resize(*address.shared + 1);
        wanted[*address.shared] = true;
    });
    if (Status read = reader.ReadPart(zip, sheet, watch); !read)
        return read;
    if (wanted.empty())
        return {};
    if (!zip.Has(parts.sharedStrings))
        return MissingShared();
    SharedStringsReader strings([&](std::size_t i) { return i < wanted.size() && wanted[i]; },
                                [&](std::size_t, std::string& text) {
                                    if (!text.empty())
                                        into.Add(text);
                                });
    if (Status read = strings.ReadPart(zip, parts.sharedStrings, watch); !read)
        return read;
    return strings.Count() >= wanted.size() ? Status{} : Status(MissingShared());
}

Status ReadWorkbook(ZipSource& source, KnownPostings& into, const ReadWatch& watch)
{
    Zip zip(source);
    if (!zip.Opened())
        return Fail(Wording{"not a workbook (not a zip file)", "ブックではありません（zip ファイルではありません）"});
    const Result<WorkbookParts> parts = FindParts(zip, watch);
    if (!parts)
        return parts.Failed();
    const Result<std::vector<HeaderCells>> headers = ReadHeaders(zip, *parts, watch);
    if (!headers)
        return headers.Failed();
    for (std::size_t i = 0; i < headers->size(); ++i) {
        if (IsOurHeader((*headers)[i]))
            return ReadAddresses(zip, parts->sheets[i], *parts, into, watch);
    }
    return Fail(Wording{"not a workbook written by this program (no sheet begins with its header row)",
                        "このプログラムが書いたブックではありません（見出し行で始まるシートがありません）"});
}

} // namespace

Status ReadWorkbookPostings(const std::filesystem::path& workbook, KnownPostings& into, const ReadWatch& watch)
{
    const Wording named{"%2: %1", "%2 を読み込めません: %1", {PathToUtf8(workbook)}};
    ZipSource source;
    source.fd = OpenFd(workbook, FileOpen::ReadProbe);
    if (source.fd < 0)
        return Fail(named, Fail(std::strerror(errno)));
    const long long size = RegularFileSize(source.fd);
    Status read = size < 0 ? Status(Fail(Wording{"not a regular file", "通常のファイルではありません"})) : Status{};
    if (read) {
        source.size = static_cast<std::uint64_t>(size);
        read = ReadWorkbook(source, into, watch);
    }
    CloseFd(source.fd);
    if (!read && watch.Stopped())
        return ReadingStopped(workbook);
    return read ? read : Status(Fail(named, read.Failed()));
}

Status ReadWorkbookBytes(std::string_view bytes, KnownPostings& into)
{
    ZipSource source;
    source.bytes = bytes;
    source.size = bytes.size();
    return ReadWorkbook(source, into, {});
}

} // namespace tovaro
