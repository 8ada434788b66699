#include "report/report_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "report/report_html.h"
#include "report/report_json.h"

namespace tovaro {

namespace {

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

std::optional<ReportFormat> ReportFormatOf(const std::filesystem::path& path)
{
    const std::string extension = LowerAscii(path.extension().string());
    if (extension == ".json")
        return ReportFormat::Json;
    if (extension == ".html")
        return ReportFormat::Html;
    return std::nullopt;
}

Status WriteRunReport(const RunReport& report, const std::filesystem::path& path)
{
    const auto format = ReportFormatOf(path);
    if (!format)
        return Fail(path.string() + ": a report's name ends in .json or .html");
    const std::string text = *format == ReportFormat::Json ? RunReportJson(report) : RunReportHtml(report);
    std::filesystem::path partial = path;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
            return Fail(path.string() + ": " + std::strerror(errno));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return Fail(path.string() + ": the report could not be written whole");
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return Fail(path.string() + ": " + ec.message());
    }
    return {};
}

std::filesystem::path ReportPathBeside(const std::filesystem::path& csv)
{
    std::filesystem::path report = csv;
    if (LowerAscii(csv.extension().string()) == ".csv")
        report.replace_extension();
    report += "_report.html";
    return report;
}

} // namespace tovaro
