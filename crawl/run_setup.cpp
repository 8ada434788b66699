/*
 * Turns a user's run request into a RunSetup in stages, each ending the setup at its first
 * refusal: Precheck turns down choices that contradict or files that cannot be used before
 * anything else is set up; SetUpRun then fills the environment from the site settings, reads the
 * known-postings files unless the host reads them itself through ReadKnownFiles, and matches the
 * journal beside the output through MatchingJournal. The matched journal stays in the setup as a
 * Result; only ResumeRun moves it into the environment, so the host decides whether to go on after
 * seeing it.
 */
#include "crawl/run_setup.h"

#include <memory>
#include <utility>

#include "common/download.h"
#include "common/platform.h"
#include "crawl/lead_files.h"
#include "output/file_lock.h"
#include "output/workbook_sink.h"

namespace tovaro {

namespace {

// The journal beside `csv` when it holds `conditions`, the CSV (a workbook's staging file) still
// begins with what that run wrote and a workbook is still the one it wrote; why not otherwise.
Result<JournalContents> MatchingJournal(const std::filesystem::path& csv, const std::string& conditions)
{
    // A journal that is missing or unreadable passes through as ReadJournal's own failure; each
    // check below runs only on a journal that was read.
    Result<JournalContents> journal = ReadJournal(JournalPath(csv));
    if (journal && journal->conditions != conditions)
        return Fail(
            Wording{"the journal %1 is of a run with other conditions (places, categories, options or site "
                    "address)",
                    "記録ファイル %1 は別の条件（エリア、職種、オプション、サイトのアドレス）で実行したときのものです",
                    {PathToUtf8(JournalPath(csv))}});
    // Without a surviving record there is no point to compare, and a journal holding only its
    // conditions is accepted. For a workbook, RowFilePath names its staging file, which is what
    // the journal's CSV length and CRC describe.
    if (journal && journal->last) {
        if (Status same = CheckCsvAgainstJournal(RowFilePath(csv), *journal->last); !same)
            return same.Failed();
    }
    // Only a workbook output has a workbook mark to check; a CSV output skips this even if the
    // journal records one.
    if (journal && journal->workbook && IsWorkbookPath(csv)) {
        if (Status same = CheckWorkbookAgainstJournal(csv, *journal->workbook); !same)
            return same.Failed();
    }
    return journal;
}

// Whether `path` holds nothing, or a regular file (a link is not followed).
bool PlainFileOrNothing(const std::filesystem::path& path)
{
    std::error_code ec;
    // symlink_status judges a link by itself, so a link, even to a regular file, counts as neither
    // nothing nor a regular file.
    const auto status = std::filesystem::symlink_status(path, ec);
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

std::optional<RunRefusal> Refused(bool ofFile, const Wording& why)
{
    return RunRefusal{ofFile, Fail(why)};
}

// The checks made before anything is touched; the first that fails.
std::optional<RunRefusal> Precheck(const RunRequest& request)
{
    const auto& out = request.outputPath;
    const std::string outName = PathToUtf8(out);
    // Writing the output over a file the run reads its known postings from would destroy that
    // input.
    for (const auto& known : request.options.skipKnown) {
        if (SameFile(out, known))
            return Refused(
                false,
                Wording{"the output file %1 is also a --skip-known file; choose another",
                        "出力ファイル %1 は、除外に使う取得済みファイルと同じです。別のファイルを指定してください",
                        {outName}});
    }
    for (const auto& report : request.reports) {
        const std::string name = PathToUtf8(report);
        if (SameFile(report, out))
            return Refused(false,
                           Wording{"the report %1 would replace the output file; choose another",
                                   "レポート %1 が出力ファイルを置き換えてしまいます。別のファイルを指定してください",
                                   {name}});
        for (const auto& known : request.options.skipKnown)
            if (SameFile(report, known))
                return Refused(false, Wording{"the report %1 would replace the --skip-known file",
                                              "レポート %1 が除外に使う取得済みファイルを置き換えてしまいます",
                                              {name}});
        // The report path is compared with the program's database and settings file under
        // appDir/db.
        for (const char* own : {"tvo_data.db", "tvo.ini"})
            if (SameFile(report, request.appDir / "db" / own))
                return Refused(false, Wording{"the report %1 would replace one of the program's own files",
                                              "レポート %1 がこのプログラム自身のファイルを置き換えてしまいます",
                                              {name}});
        std::error_code ec;
        if (std::filesystem::is_directory(report, ec))
            return Refused(true, Wording{"the report %1 is a folder", "レポート %1 はフォルダです", {name}});
        // A bare file name has no parent path, so its folder is taken to be the current one.
        const std::filesystem::path folder = report.has_parent_path() ? report.parent_path() : ".";
        if (!FolderWritable(folder))
            return Refused(true, Wording{"the report's folder %1 is missing or not writable",
                                         "レポートのフォルダ %1 がないか、書き込めません",
                                         {PathToUtf8(folder)}});
    }
    if (auto lead = CheckLeadFiles({out, request.options.skipKnown, request.reports, request.appDir},
                                   request.options.companies, request.options.book))
        return RunRefusal{false, std::move(*lead)};
    // A stream cannot be read back and has no journal, so the journal-place and side-file checks
    // that follow do not apply to it.
    if (IsStreamOutput(out)) {
        if (!request.options.companies.empty())
            return Refused(false,
                           Wording{"--companies needs an output file to read the rows from, not a stream",
                                   "--companies には行を読み返せる出力ファイルが必要です（ストリームは使えません）"});
        return std::nullopt; // no journal of its own
    }
    // Checked now so that a link or folder at the journal's place refuses the run before it
    // starts, not when the first record is written.
    if (Status place = CheckJournalPath(JournalPath(out)); !place)
        return RunRefusal{true, place.Failed()};
    if (IsWorkbookPath(out)) {
        for (const std::filesystem::path& side : WorkbookSideFiles(out))
            if (!PlainFileOrNothing(side))
                return Refused(true, Wording{"the workbook's side file %1 is a link or not a regular file; remove "
                                             "it or choose another name",
                                             "ブックの作業用ファイル %1 がリンクか通常のファイルではありません。"
                                             "削除するか、別の名前を指定してください",
                                             {PathToUtf8(side)}});
    }
    return std::nullopt;
}

} // namespace

RunSetup SetUpRun(const SearchSnapshot& snapshot, const RunRequest& request)
{
    RunSetup setup;
    // On a refusal only precheck is set; env, journal and the rest keep their defaults.
    setup.precheck = Precheck(request);
    if (setup.precheck)
        return setup;
    // The shown address (without user and password) is what goes into env and so into
    // RunConditions below: changing only the password leaves the conditions, and so the journal
    // match, unchanged.
    SiteAddress site = SplitSiteAddress(request.site.baseUrl);
    setup.env.baseUrl = std::move(site.shown);
    setup.siteUser = std::move(site.user);
    setup.sitePassword = std::move(site.password);
    setup.env.appDir = request.appDir;
    setup.env.outputPath = request.outputPath;
    setup.env.retry = RetryPolicy::FromSettings(request.site);
    setup.env.options = request.options;
    setup.pause = DownloadPause(request.site);
    setup.compressed = request.site.compressed;
    setup.caFile = request.site.caFile;
    // With knownReadLater the host reads the files on its worker, and env.known stays empty here.
    if (!request.options.skipKnown.empty() && !request.knownReadLater) {
        KnownFilesRead read = ReadKnownFiles(request.options.skipKnown, request.stop);
        // A null set means a file was refused; stopped tells a stop request apart from a file that
        // could not be read.
        if (!read.known) {
            setup.stopped = read.stopped;
            setup.refusedFile = std::move(read.refusedFile);
            setup.refusal = std::move(read.refusal);
            return setup;
        }
        setup.env.known = std::move(read.known);
    }
    // The stream case still sets journal to a failure, so that a host that asks to resume is told
    // why there is nothing to go on from.
    if (IsStreamOutput(request.outputPath))
        setup.journal = Fail(Wording{"%1 is not a file: a run written to it has no journal",
                                     "%1 はファイルではありません。ここに書き込んだ実行には記録ファイルがありません",
                                     {PathToUtf8(request.outputPath)}});
    else
        setup.journal = MatchingJournal(request.outputPath,
                                        RunConditions(snapshot, setup.env.baseUrl, setup.env.options));
    // A workbook that holds all the rows it can takes none more.
    if (setup.journal && setup.journal->last && IsWorkbookPath(request.outputPath) &&
        setup.journal->last->rows >= setup.env.workbookRows)
        setup.journal = Fail(
            Wording{"the workbook %1 holds the most rows a workbook can (%2); to get every "
                    "posting, write a CSV file",
                    "ブック %1 には保存できる上限の行（%2行）が保存されています。すべての求人を取得するには "
                    "CSV ファイルに保存してください",
                    {PathToUtf8(request.outputPath), std::to_string(setup.env.workbookRows)}});
    return setup;
}

KnownFilesRead ReadKnownFiles(const std::vector<std::filesystem::path>& files, const std::atomic<bool>* stop,
                              const KnownFilesProgress& progress)
{
    KnownFilesRead read;
    auto known = std::make_shared<KnownPostings>();
    // All files add to one shared set; the first failure returns with known left null, dropping
    // what the earlier files added.
    for (std::size_t i = 0; i < files.size(); ++i) {
        ReadWatch watch{stop, {}};
        if (progress)
            watch.progress = [&](std::uint64_t done, std::uint64_t total) { progress(i, files.size(), done, total); };
        if (Status status = ReadKnownPostings(files[i], *known, watch); !status) {
            read.stopped = watch.Stopped();
            read.refusedFile = files[i];
            read.refusal = status.Failed();
            return read;
        }
    }
    read.known = std::move(known);
    return read;
}

void ResumeRun(RunSetup& setup)
{
    // The contents are moved out, so setup.journal is left holding a moved-from value and a second
    // call would resume from nothing.
    if (setup.journal)
        setup.env.resume = std::move(*setup.journal);
}

} // namespace tovaro
