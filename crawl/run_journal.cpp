#include "crawl/run_journal.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/line_reader.h"
#include "common/platform.h"

namespace tovaro {

namespace {

constexpr std::string_view kFormatLine = "tovaro-journal 1";

std::uint32_t Crc32(std::string_view data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// One journal line: the content, a blank, its CRC in 8 hexadecimal digits, LF.
std::string Line(std::string_view content)
{
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", Crc32(content));
    return std::string(content) + " " + crc + "\n";
}

// The content of a whole line whose CRC matches; nothing otherwise.
std::optional<std::string_view> Checked(std::string_view line)
{
    if (line.size() < 9 || line[line.size() - 9] != ' ')
        return std::nullopt;
    const std::string_view content = line.substr(0, line.size() - 9);
    std::uint32_t crc = 0;
    const std::string_view hex = line.substr(line.size() - 8);
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), crc, 16);
    if (ec != std::errc() || end != hex.data() + hex.size() || crc != Crc32(content))
        return std::nullopt;
    return content;
}

std::optional<ResumePoint> ParsePoint(std::string_view content)
{
    ResumePoint p;
    std::istringstream in{std::string(content)};
    std::string tag;
    if (!(in >> tag >> p.search >> p.visited >> p.csvBytes >> p.rows) || tag != "P" || p.search < 0 || p.visited < 0 ||
        p.csvBytes < 0 || p.rows < 0)
        return std::nullopt;
    return p;
}

// Texts of the conditions as hexadecimal bytes, so that no byte of them can look like a separator.
std::string Hex(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::string RunConditions(const SearchSnapshot& s, const std::string& baseUrl, const RunOptions& options)
{
    std::string base = baseUrl; // the run drops a final "/" of the base address
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::ostringstream out;
    out << "base=" << Hex(base) << ";prefecture=" << s.prefecture << ":" << Hex(s.prefectureText) << ";places=";
    for (const auto& place : s.places)
        out << place.index << ":" << Hex(place.text) << ",";
    out << ";categories=";
    for (const auto& c : s.categories)
        out << c.node << ":" << c.level << ":" << Hex(c.code) << ":" << Hex(c.text) << ":" << Hex(c.parentText) << ",";
    out << ";types=";
    for (const bool t : s.employmentTypes)
        out << (t ? '1' : '0');
    out << ";word=" << Hex(s.freeWord) << ";sort=" << s.sortOrder << ";unique=" << options.unique << ";known=";
    for (const auto& file : options.skipKnown)
        out << Hex(PathToUtf8(std::filesystem::absolute(file).lexically_normal())) << ",";
    return out.str();
}

std::filesystem::path JournalPath(const std::filesystem::path& csv)
{
    std::filesystem::path journal = csv;
    journal += ".resume";
    return journal;
}

Result<JournalContents> ReadJournal(const std::filesystem::path& journal)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(journal, ec))
        return Fail("no journal of an earlier run: " + PathToUtf8(journal));
    const std::string bytes = ReadFileBytes(journal);
    JournalContents contents;
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < bytes.size()) {
        const std::size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos)
            break; // a line cut short
        const auto content = Checked(std::string_view(bytes).substr(pos, lf - pos));
        if (!content)
            break;
        if (lineNo == 0 && *content != kFormatLine)
            return Fail("not a journal of this program: " + PathToUtf8(journal));
        if (lineNo == 1) {
            if (!content->starts_with("C "))
                return Fail("the journal is damaged: " + PathToUtf8(journal));
            contents.conditions = std::string(content->substr(2));
        }
        if (lineNo >= 2) {
            const auto point = ParsePoint(*content);
            if (!point)
                break;
            contents.last = point;
        }
        ++lineNo;
        pos = lf + 1;
        contents.wholeBytes = static_cast<long long>(pos);
    }
    if (lineNo < 2)
        return Fail("the journal is damaged: " + PathToUtf8(journal));
    return contents;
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
    return Append(Line(kFormatLine) + Line("C " + conditions));
}

Status RunJournal::Continue(const std::filesystem::path& journal, long long wholeBytes)
{
    if (fd_ >= 0)
        CloseFd(fd_);
    path_ = journal;
    fd_ = OpenFd(journal, FileOpen::WriteAppend);
    if (fd_ < 0 || !TruncateFd(fd_, wholeBytes))
        return Fail(SystemError("cannot open the journal"));
    return {};
}

Status RunJournal::Record(const ResumePoint& p)
{
    return Append(Line("P " + std::to_string(p.search) + " " + std::to_string(p.visited) + " " +
                       std::to_string(p.csvBytes) + " " + std::to_string(p.rows)));
}

Status RunJournal::Append(const std::string& content)
{
    if (fd_ < 0)
        return Fail("the journal is not open");
    std::size_t done = 0;
    while (done < content.size()) {
        const long long n = WriteFd(fd_, content.data() + done, content.size() - done);
        if (n <= 0)
            return Fail(SystemError("cannot write the journal"));
        done += static_cast<std::size_t>(n);
    }
    if (!SyncFd(fd_))
        return Fail(SystemError("cannot write the journal"));
    return {};
}

void RunJournal::Remove()
{
    if (fd_ >= 0)
        CloseFd(fd_);
    fd_ = -1;
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove(path_, ignored);
}

} // namespace tovaro
