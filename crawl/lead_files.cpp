/*
 * Checks, before a run touches anything, that the --companies and --book paths are neither one of
 * the run's other files nor one of the program's own, and writes the company list built from a
 * run's rows. FilesOfOutput gathers the paths to avoid, and Taken matches one path against them
 * with SameFile. CheckLeadFiles applies Taken to the book first, then to the company file, which
 * gets further checks. CompanyTableOfWalk turns a walk over rows of text values into a company
 * table; CompanySheet and WriteCompanyFile both build on it.
 */
#include "crawl/lead_files.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string>

#include "common/platform.h"
#include "crawl/run_journal.h"
#include "leads/company_list.h"
#include "output/file_lock.h"
#include "output/workbook_sink.h"

namespace tovaro {

namespace {

std::vector<std::filesystem::path> FilesOfOutput(const RunFiles& files)
{
    std::vector<std::filesystem::path> taken;
    // An empty or stream output is left out, together with its journal and any workbook side
    // files.
    if (!files.output.empty() && !IsStreamOutput(files.output)) {
        taken.push_back(files.output);
        taken.push_back(JournalPath(files.output));
        if (IsWorkbookPath(files.output))
            for (const std::filesystem::path& side : WorkbookSideFiles(files.output))
                taken.push_back(side);
    }
    taken.insert(taken.end(), files.skipKnown.begin(), files.skipKnown.end());
    taken.insert(taken.end(), files.reports.begin(), files.reports.end());
    // The two files under appDir/db are listed whatever the output is.
    for (const char* own : {"tvo_data.db", "tvo.ini"})
        taken.push_back(files.appDir / "db" / own);
    return taken;
}

// Why `path`, given as `option`, is one of the run's other files.
std::optional<Failure> Taken(const std::vector<std::filesystem::path>& taken, const std::filesystem::path& path,
                             const char* option)
{
    // The first listed file that SameFile matches is the one named in the reason.
    for (const std::filesystem::path& file : taken)
        if (SameFile(path, file))
            return Fail(Wording{"%1 %2 is also another file of the run (%3); choose another",
                                "%1 %2 は、この実行の別のファイル（%3）と同じです。別のファイルを指定してください",
                                {option, PathToUtf8(path), PathToUtf8(file)}});
    return std::nullopt;
}

} // namespace

std::optional<Failure> CheckLeadFiles(const RunFiles& files, const std::filesystem::path& companies,
                                      const std::filesystem::path& book)
{
    const std::vector<std::filesystem::path> taken = FilesOfOutput(files);
    // The book is checked first, so when both paths clash with the run's files, the book's reason
    // is the one returned.
    if (!book.empty()) {
        if (auto why = Taken(taken, book, "--book"))
            return why;
    }
    // With no company file, the book needs no further check.
    if (companies.empty())
        return std::nullopt;
    if (auto why = Taken(taken, companies, "--companies"))
        return why;
    if (!book.empty() && SameFile(book, companies))
        return Fail(Wording{"--companies %1 is also the --book file; choose another",
                            "--companies %1 は --book のファイルと同じです。別のファイルを指定してください",
                            {PathToUtf8(companies)}});
    std::error_code ec;
    // This overload does not throw: a path that does not exist or cannot be examined counts as no
    // folder and goes on to the folder check.
    if (std::filesystem::is_directory(companies, ec))
        return Fail(Wording{"--companies %1 is a folder", "--companies %1 はフォルダです", {PathToUtf8(companies)}});
    // A bare name such as "list.csv" has no parent, so the current folder "." is checked instead.
    const std::filesystem::path folder = companies.has_parent_path() ? companies.parent_path() : ".";
    if (!FolderWritable(folder))
        return Fail(Wording{"the folder of --companies %1 is missing or not writable",
                            "--companies %1 のフォルダがないか、書き込めません",
                            {PathToUtf8(companies)}});
    return std::nullopt;
}

Result<CellTable> CompanyTableOfWalk(const RowWalk& rows)
{
    Utf8Row row;
    const Result<std::vector<CompanyEntry>> companies = BuildCompanyListOfWalk(
        [&](const std::function<void(const CompanyPosting&)>& onPosting) {
            // Whatever the caller's walk returns passes straight back to BuildCompanyListOfWalk.
            return rows([&](std::span<const std::string> values) {
                // One row is reused for every walked row; values beyond its field count are
                // dropped.
                std::copy_n(values.begin(), std::min(values.size(), row.fields.size()), row.fields.begin());
                onPosting(CompanyPostingOf(row));
            });
        });
    if (!companies)
        return companies.Failed();
    return CompanyTable(*companies);
}

TableSheet CompanySheet()
{
    return {kCompanySheetName, CompanyTableOfWalk};
}

Status WriteCompanyFile(const std::filesystem::path& output, const std::filesystem::path& companies)
{
    const Result<CellTable> table = CompanyTableOfWalk(
        [&](const std::function<void(std::span<const std::string>)>& onRow) {
            // The output is read and the table built before WriteTableFile is called, so a failure
            // there writes nothing to `companies`.
            return ForEachRunRow(output, [&](const RowValues& values) { onRow(values); });
        });
    if (!table)
        return table.Failed();
    return WriteTableFile(companies, kCompanySheetName, *table);
}

} // namespace tovaro
