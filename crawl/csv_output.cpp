#include "crawl/csv_output.h"

#include <cerrno>
#include <cstring>

#include "common/sjis_text.h"
#include "common/text_helpers.h"

namespace tovaro {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsPhoneLikeChar(char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || std::strchr("-+()./,:", c) != nullptr;
}

// A value that a spreadsheet would run as a formula: it begins with =, +, -, @, TAB or CR and is not
// a plain number or telephone-like text (digits, blanks and -+()./,: with at least one digit).
bool LooksLikeFormula(std::string_view v)
{
    if (v.empty() || std::strchr("=+-@\t\r", v.front()) == nullptr)
        return false;
    bool digit = false;
    for (char c : v) {
        if (!IsPhoneLikeChar(c))
            return true;
        digit = digit || (c >= '0' && c <= '9');
    }
    return !digit;
}

// Appends one value between double quotes: a double quote doubled, a line feed written as CR LF.
void AppendQuoted(std::string& line, std::string_view value)
{
    line += '"';
    if (LooksLikeFormula(value))
        line += '\'';
    for (char c : value) {
        if (c == '"')
            line += "\"\"";
        else if (c == '\n')
            line += kLineEnd;
        else
            line += c;
    }
    line += '"';
}

} // namespace

std::string CsvHeaderLine()
{
    std::string line;
    for (std::size_t i = 0; i < kJobColumnCount; ++i) {
        if (!line.empty())
            line += ',';
        AppendQuoted(line, JobColumnHeader(static_cast<Col>(i)));
    }
    line += kLineEnd;
    return line;
}

void CompleteJobRecord(JobRecord& job, std::string_view conditionText, std::string_view pageAddress)
{
    const std::size_t colon = FindText(conditionText, ":");
    if (colon != std::string_view::npos) {
        job[Col::Area] = Trim(conditionText.substr(0, colon));
        job[Col::Category] = Trim(conditionText.substr(colon + 1));
    }
    const std::string& dedicated = job[Col::DedicatedPhone];
    if (job[Col::CompanyPhone].empty() && !dedicated.empty()) {
        const std::string_view prefix = Head(dedicated, 3);
        if (prefix != "050" && prefix != "070" && prefix != "080" && prefix != "090")
            job[Col::CompanyPhone] = dedicated;
    }
    job[Col::PageUrl] = std::string(pageAddress);
}

std::string FormatJobRow(const JobRecord& job)
{
    std::string line;
    line.reserve(1024);
    for (std::size_t i = 0; i < kJobColumnCount; ++i) {
        if (!line.empty())
            line += ',';
        AppendQuoted(line, UnescapeJsonText(job.fields[i]));
    }
    line += kLineEnd;
    return line;
}

CsvFile::~CsvFile() { Close(); }

Status CsvFile::Open(const std::filesystem::path& path)
{
    Close();
    failed_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr)
        return Fail(std::strerror(errno));
    return {};
}

bool CsvFile::Write(std::string_view bytes)
{
    if (file_ == nullptr)
        return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failed_ = true;
    return !failed_;
}

bool CsvFile::Close()
{
    if (file_ == nullptr)
        return !failed_;
    if (std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}

} // namespace tovaro
