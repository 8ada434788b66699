/*
 * Turns a run report into a file. The extension of the name picks JSON or HTML, and the whole text
 * is built in memory before anything is written. The text goes to a sibling ".part" file, which is
 * then renamed onto the name. Any failure removes the partial file and returns a Status that names
 * the target path. A separate helper derives the HTML report's name from an output file's name.
 */
#include "report/report_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "report/report_html.h"
#include "report/report_json.h"

namespace tovaro {

std::optional<ReportFormat> ReportFormatOf(const std::filesystem::path& path)
{
    // The extension is lower-cased, so "A.JSON" and "a.Html" are recognised; a name with no
    // extension gives an empty string and no format.
    const std::string extension = ToLowerAscii(PathToUtf8(path.extension()));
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
        return Fail(Wording{"%1: a report's name ends in .json or .html",
                            "%1: レポートの名前は .json か .html で終わる必要があります",
                            {PathToUtf8(path)}});
    const std::string text = *format == ReportFormat::Json ? RunReportJson(report) : RunReportHtml(report);
    std::filesystem::path partial = path;
    // "out.html" is written first as "out.html.part", and the name itself is only touched by the
    // rename below.
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
            return Fail(PathToUtf8(path) + ": " + std::strerror(errno));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        // close() flushes, so checking the stream after it also catches a write that failed while
        // flushing.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return Fail(Wording{"%1: the report could not be written whole",
                                "%1: レポートを最後まで書き込めませんでした",
                                {PathToUtf8(path)}});
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return Fail(PathToUtf8(path) + ": " + ec.message());
    }
    return {};
}

std::filesystem::path ReportPathBeside(const std::filesystem::path& csv)
{
    std::filesystem::path report = csv;
    // Only .csv and .xlsx are dropped: "jobs.CSV" gives "jobs_report.html", while "jobs.txt" gives
    // "jobs.txt_report.html".
    if (const std::string extension = ToLowerAscii(PathToUtf8(csv.extension()));
        extension == ".csv" || extension == ".xlsx")
        report.replace_extension();
    report += "_report.html";
    return report;
}

} // namespace tovaro
