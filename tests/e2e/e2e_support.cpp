/*
 * Helpers for the end-to-end tests. They start the CLI and the sample site as child processes with
 * posix_spawn. A child's stdout goes to a pipe or a file, its stderr to a file or a given
 * descriptor, and its environment is the tests' own with the locale variables rewritten. RunCli
 * runs the CLI to the end and returns its status and both outputs; SampleSite takes its base
 * address from the site's first line of stdout. Readers decode the CLI's CSV, the site's truth log
 * (one JSON object per line) and a request log, and ExpectRowsEqualTruth matches CSV rows against
 * the detail pages the truth says were served.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/sjis_text.h"
#include "common/utf8_text.h"

// The tests' own environment, which ChildEnvironment copies into each child's environment with the
// locale variables replaced.
extern char** environ;

namespace tovaro::e2e {

namespace {

// Shared by every child started while a ScopedChildLocale lives: when set, these exact variables
// take the place of LC_ALL, LC_MESSAGES and LANG in the child's environment.
std::optional<std::vector<std::string>> g_childLocale;

// The environment of a child: the tests' own, its locale variables as ScopedChildLocale says.
std::vector<std::string> ChildEnvironment()
{
    // Entries are copied in order, skipping the locale variables that get replaced; the
    // replacements are appended at the end.
    std::vector<std::string> env;
    std::string lcAll;
    bool lang = false;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // LC_ALL is remembered so that, with no scoped locale, its value can be handed on as LANG.
        if (entry.starts_with("LC_ALL="))
            lcAll = entry.substr(7);
        else if (entry.starts_with("LANG=") && !g_childLocale)
            lang = true;
        // LC_ALL and LC_MESSAGES are always dropped; LANG is dropped only when a scoped locale
        // supplies its own.
        if (entry.starts_with("LC_ALL=") || entry.starts_with("LC_MESSAGES=") ||
            (g_childLocale && entry.starts_with("LANG=")))
            continue;
        env.emplace_back(entry);
    }
    // A scoped locale gives exactly its variables. For example, {"LC_ALL=C", "LANG=ja_JP.UTF-8"}
    // reaches the child as just those two.
    if (g_childLocale) {
        env.insert(env.end(), g_childLocale->begin(), g_childLocale->end());
        return env;
    }
    // With no scoped locale, LC_ALL=ja_JP.UTF-8 and no LANG become LANG=ja_JP.UTF-8 plus
    // LC_MESSAGES=C. If LANG is set, the LC_ALL value is simply dropped.
    if (!lcAll.empty() && !lang)
        env.push_back("LANG=" + lcAll);
    env.push_back("LC_MESSAGES=C");
    return env;
}

} // namespace

// Children started from now until destruction get only these locale variables. Destruction clears
// the setting altogether; it does not restore an enclosing scope's value.
ScopedChildLocale::ScopedChildLocale(std::vector<std::string> variables)
{
    g_childLocale = std::move(variables);
}

ScopedChildLocale::~ScopedChildLocale()
{
    g_childLocale.reset();
}

// Passing -1 as the descriptor makes Start open stderrFile for stderr.
Child::Child(const std::vector<std::string>& args, bool captureStdout, const std::filesystem::path& stderrFile,
             const std::filesystem::path& stdoutFile)
{
    Start(args, captureStdout, stderrFile, -1, stdoutFile);
}

// The child's stderr becomes a duplicate of the caller's descriptor, which the caller keeps open
// and closes.
Child::Child(const std::vector<std::string>& args, bool captureStdout, int stderrFd)
{
    Start(args, captureStdout, {}, stderrFd);
}

void Child::Start(const std::vector<std::string>& args, bool captureStdout, const std::filesystem::path& stderrFile,
                  int stderrFd, const std::filesystem::path& stdoutFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    // The child writes stdout to the pipe's write end. It closes both original pipe descriptors
    // after the dup2, so the parent's read end sees end of file once the child exits.
    if (captureStdout) {
        if (pipe(pipeFds) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        // Without capture, stdout goes to stdoutFile, truncated first.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    // The pointers point into args and are only needed for the posix_spawn call.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // env outlives the call because envp points into its strings.
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // argv[0] is taken as a path and not searched for in PATH, so CliProgram and SampleSite must
    // give a full path.
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed even when the spawn failed; out_ is kept so the destructor
    // closes the read end.
    if (captureStdout) {
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
}

// An unreaped child is killed and waited for, so no process or zombie outlives the Child object.
Child::~Child()
{
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
}

// The line is read one byte at a time so nothing after the newline is taken from the pipe, and the
// next ReadLine still finds it. Polls run in 50 ms steps. At end of file or at the deadline,
// whatever was read so far is returned without a newline.
std::string Child::ReadLine(std::chrono::milliseconds timeout)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char c;
        if (read(out_, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

// waitpid is polled every 10 ms. The result follows the shell's convention: the exit code, or 128
// plus the signal, so a SIGKILL gives 137. On timeout the result is empty and the child keeps
// running until the destructor kills it.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Child::Signal(int sig)
{
    // Once reaped, the number may already belong to another process (another test's, under ctest -j).
    if (!reaped_)
        kill(pid_, sig);
}

// Port 0 lets the site pick a free port. Its first stdout line must be the address it serves, read
// within 10 seconds, or construction throws.
SampleSite::SampleSite(const std::filesystem::path& truth, std::vector<std::string> extraArgs)
    : child_(Join({(kBinDir / "tovaro-sample-site").string(), "--port", "0", "--db",
                   (kBinDir / "db" / "tvo_data.db").string(), "--truth", truth.string()},
                  extraArgs),
             true)
{
    base_ = child_.ReadLine(std::chrono::seconds(10));
    if (base_.rfind("http://", 0) != 0 && base_.rfind("https://", 0) != 0)
        throw std::runtime_error("the sample site did not start: " + base_);
}

std::string PortOf(const std::string& base)
{
    return base.substr(base.rfind(':') + 1);
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The pid in the name keeps test processes running in parallel apart. Leftovers from an earlier
// process with the same pid are removed before a fresh copy of the database goes into db/.
std::filesystem::path MakeAppDir(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tovaro-e2e-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "db");
    std::filesystem::copy_file(kBinDir / "db" / "tvo_data.db", dir / "db" / "tvo_data.db");
    return dir;
}

// The output files are named by pid only, so two RunCli calls in one process must not overlap.
CliResult RunCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    const auto errFile = std::filesystem::temp_directory_path() / ("tovaro-e2e-stderr-" + std::to_string(getpid()));
    const auto outFile = std::filesystem::temp_directory_path() / ("tovaro-e2e-stdout-" + std::to_string(getpid()));
    CliResult result;
    {
        // The inner scope ends the Child before the files are read: a child still running at the
        // timeout is killed then, and status stays empty.
        Child cli(CliCommand(args), false, errFile, outFile);
        result.status = cli.Wait(timeout);
    }
    result.stderrText = ReadFile(errFile);
    result.stdoutText = ReadFile(outFile);
    std::filesystem::remove(errFile);
    std::filesystem::remove(outFile);
    return result;
}

std::vector<std::string> CliProgram()
{
    // TOVARO_E2E_CLI is split on whitespace, so it can name a launcher followed by the program. A
    // word cannot contain a space.
    const char* program = std::getenv("TOVARO_E2E_CLI");
    if (program == nullptr || *program == '\0')
        return {(kBinDir / "tovaro-cli").string()};
    std::vector<std::string> words;
    std::istringstream in(program);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool CliIsWindowsBuild()
{
    const std::vector<std::string> program = CliProgram();
    // Judged only by the last word of the command ending in ".exe".
    return program.back().ends_with(".exe");
}

std::string AsPrintedHere(std::string text)
{
    if (CliIsWindowsBuild())
        std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::vector<std::string> CliCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> command = CliProgram();
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Read as binary, byte for byte; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A last line without a newline still counts.
std::size_t CountLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// Each field is decoded from Shift_JIS to UTF-8 when it ends. Records end only at CRLF, so a lone
// CR or LF stays inside the field. Inside quotes, "" gives one quote. A partial last record is
// left out of rows: "a,b\r\nc" gives one row [a, b] and complete false.
Csv ReadCsv(const std::filesystem::path& file)
{
    const std::string bytes = ReadFile(file);
    Csv csv;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                i += 2;
                continue;
            }
            if (c == '"')
                quoted = false;
            else
                field += c;
            ++i;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(SjisToUtf8(SjisText(field)));
            field.clear();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            row.push_back(SjisToUtf8(SjisText(field)));
            field.clear();
            csv.rows.push_back(std::move(row));
            row.clear();
            // Together with the ++i below, this steps past both bytes of the CRLF.
            ++i;
        } else {
            field += c;
        }
        ++i;
    }
    csv.complete = !quoted && field.empty() && row.empty() && bytes.size() >= 2 &&
                   bytes.substr(bytes.size() - 2) == "\r\n";
    return csv;
}

namespace {

// Just enough JSON for the truth lines: objects of strings, integers and arrays of strings.
class JsonLine {
public:
    explicit JsonLine(const std::string& s) : s_(s) {}

    // Keys other than kind, path, fault, visits, matches and total are read and dropped, and an
    // array under any other key is stored in row. Values that are neither strings nor arrays are
    // scanned as digits and '-'.
    TruthEntry Parse()
    {
        TruthEntry e;
        Expect('{');
        while (Peek() != '}') {
            const std::string key = String();
            Expect(':');
            if (Peek() == '"') {
                const std::string v = String();
                if (key == "kind")
                    e.kind = v;
                else if (key == "path")
                    e.path = v;
                else if (key == "fault")
                    e.fault = v;
            } else if (Peek() == '[') {
                std::vector<std::string> list;
                Expect('[');
                while (Peek() != ']') {
                    list.push_back(String());
                    if (Peek() == ',')
                        ++i_;
                }
                Expect(']');
                (key == "visits" ? e.visits : key == "matches" ? e.matches : e.row) = std::move(list);
            } else {
                std::size_t end = i_;
                while (end < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[end])) || s_[end] == '-'))
                    ++end;
                if (key == "total")
                    e.total = std::stoi(s_.substr(i_, end - i_));
                i_ = end;
            }
            if (Peek() == ',')
                ++i_;
        }
        return e;
    }

private:
    // Whitespace is skipped first. At the end of the text it throws, so a cut-off line fails
    // instead of reading past the end.
    char Peek()
    {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
            ++i_;
        if (i_ >= s_.size())
            throw std::runtime_error("truncated truth line");
        return s_[i_];
    }
    void Expect(char c)
    {
        if (Peek() != c)
            throw std::runtime_error(std::string("truth line: expected ") + c);
        ++i_;
    }
    std::string String()
    {
        Expect('"');
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            c = s_[i_++];
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                unsigned cp = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
                i_ += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(i_, 2, "\\u") == 0) {
                    const unsigned lo = static_cast<unsigned>(std::stoul(s_.substr(i_ + 2, 4), nullptr, 16));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    i_ += 6;
                }
                AppendUtf8(static_cast<char32_t>(cp), out);
                break;
            }
            default:
                out += c;
                break;
            }
        }
        Expect('"');
        return out;
    }

    // A reference: the line must outlive the parser, as the temporary in ReadTruth does.
    const std::string& s_;
    std::size_t i_ = 0;
};

} // namespace

// Blank lines are skipped; a malformed line throws std::runtime_error from the parser.
std::vector<TruthEntry> ReadTruth(const std::filesystem::path& file)
{
    std::vector<TruthEntry> entries;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            entries.push_back(JsonLine(line).Parse());
    return entries;
}

RunDir::RunDir(const std::string& name)
    : appDir(MakeAppDir(name)), out(appDir / "out.csv"), truth(appDir / "truth.jsonl")
{
}

RunDir::~RunDir()
{
    std::filesystem::remove_all(appDir);
}

// Pace and retry delay are zero so runs do not wait between requests; the caller's arguments
// follow the fixed ones.
std::vector<std::string> RunDir::Args(const std::string& base, std::vector<std::string> more) const
{
    std::vector<std::string> args{"--out", out.string(), "--app-dir", appDir.string(),    "--base-url",
                                  base,    "--pace-ms",  "0",         "--retry-delay-ms", "0"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Only neighbouring entries for the same path merge. The same path served again later, after other
// entries, stays a separate page.
std::vector<TruthEntry> ServedDetailPages(const std::vector<TruthEntry>& truth)
{
    std::vector<TruthEntry> details;
    for (const auto& e : truth) {
        if (e.kind != "detail" && e.kind != "hw-detail")
            continue;
        if (!details.empty() && details.back().path == e.path)
            details.back() = e; // a retry: the last attempt is what the run read
        else
            details.push_back(e);
    }
    return details;
}

// A search entry directly followed by a search for the same path counts as a retried attempt. Only
// the last attempt's visits are kept.
std::vector<std::string> ListedVisits(const std::vector<TruthEntry>& truth)
{
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const auto& e = truth[i];
        const bool retried = i + 1 < truth.size() && truth[i + 1].kind == "search" && truth[i + 1].path == e.path;
        if (e.kind == "search" && !retried)
            paths.insert(paths.end(), e.visits.begin(), e.visits.end());
    }
    return paths;
}

// Counts newlines, so an entry still being written without its newline is not counted yet.
std::size_t RequestsServed(const std::filesystem::path& truth)
{
    const std::string text = ReadFile(truth);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool WaitForRequests(const std::filesystem::path& truth, std::size_t count, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (RequestsServed(truth) < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Reads whitespace-separated pairs of time and path, stopping at the first pair that does not
// parse.
std::vector<RequestLogLine> ReadRequestLog(const std::filesystem::path& file)
{
    std::vector<RequestLogLine> lines;
    std::ifstream in(file);
    RequestLogLine line;
    while (in >> line.us >> line.path)
        lines.push_back(line);
    return lines;
}

// A missing folder gives an empty list through the error code. Names are sorted so comparisons do
// not depend on directory order.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Whether a detail page, as the run last got it, gives a row: a page that failed gives none (the run
// lists it instead); a page over the size cap or a stalled one may go either way.
enum class RowRule { Row, NoRow, Either };

// A fault not named here, including an empty one, means the page must give a row.
RowRule RowRuleOf(const TruthEntry& page)
{
    static const std::set<std::string> failing{"fail", "reset",  "truncate", "redirect", "endless",
                                               "dead", "status", "busy",     "cut-gzip"};
    if (failing.contains(page.fault))
        return RowRule::NoRow;
    if (page.fault == "big" || page.fault == "stall")
        return RowRule::Either;
    return RowRule::Row;
}

} // namespace

// Pages and rows are walked in step, and r advances only when the row's page address (column 28)
// matches the page's, so rows must come in the order the pages were served. page.row needs at
// least 29 fields.
void ExpectRowsEqualTruth(const Csv& csv, const std::vector<TruthEntry>& truth, bool lastCutShort)
{
    constexpr std::size_t kAreaColumn = 1, kCategoryColumn = 2, kPageUrlColumn = 28;
    const std::vector<TruthEntry> details = ServedDetailPages(truth);
    ASSERT_FALSE(csv.rows.empty()) << "the header";
    const auto headers = csv.rows[0];
    std::size_t r = 1;
    for (std::size_t d = 0; d < details.size(); ++d) {
        const TruthEntry& page = details[d];
        const bool rowHere = r < csv.rows.size() && csv.rows[r].size() > kPageUrlColumn &&
                             csv.rows[r][kPageUrlColumn] == page.row[kPageUrlColumn];
        // When the run was cut short, its last page may or may not have reached the file.
        const RowRule rule = lastCutShort && d + 1 == details.size() ? RowRule::Either : RowRuleOf(page);
        if (rule == RowRule::Row) {
            ASSERT_TRUE(rowHere) << "no row for " << page.path << " (row " << r << ")";
        }
        if (rule == RowRule::NoRow) {
            EXPECT_FALSE(rowHere) << "a row for the failed page " << page.path << " (" << page.fault << ")";
        }
        if (!rowHere)
            continue;
        const auto& row = csv.rows[r];
        ASSERT_EQ(row.size(), 29u) << "row " << r;
        for (std::size_t c = 0; c < 29; ++c) {
            // Area and category are skipped: the run writes the captions of the user's search
            // there, not the page's own values.
            if (c == kAreaColumn || c == kCategoryColumn)
                continue;
            EXPECT_EQ(row[c], page.row[c]) << "row " << r << " " << page.path << " column " << headers[c];
        }
        ++r;
    }
    // Every row must belong to a served page; rows left over after the walk fail here.
    EXPECT_EQ(r, csv.rows.size()) << "rows beyond the pages served";
}

} // namespace tovaro::e2e
