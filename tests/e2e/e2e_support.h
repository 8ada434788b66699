#pragma once
// Support for the end-to-end tests: child processes, the CSV file read back, the site's ground truth.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovaro::e2e {

inline const std::filesystem::path kBinDir = TOVARO_BIN_DIR;

// A child process; killed (SIGKILL) on destruction if still running.
class Child {
public:
    // Starts `args[0]` with `args`; stdout goes to a pipe when `captureStdout` (else to `stdoutFile`),
    // stderr to `stderrFile`.
    Child(const std::vector<std::string>& args, bool captureStdout,
          const std::filesystem::path& stderrFile = "/dev/null", const std::filesystem::path& stdoutFile = "/dev/null");
    // The same with stderr on the descriptor `stderrFd` (the caller's to close).
    Child(const std::vector<std::string>& args, bool captureStdout, int stderrFd);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::string ReadLine(std::chrono::milliseconds timeout); // from the captured stdout
    // Exit status, or nullopt when it did not end in time; a signal gives 128 + signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Signal(int sig); // nothing once Wait has reaped the process
    pid_t Pid() const { return pid_; }

private:
    // Spawns the process; `stderrFile` is opened for stderr when `stderrFd` is negative.
    void Start(const std::vector<std::string>& args, bool captureStdout, const std::filesystem::path& stderrFile,
               int stderrFd, const std::filesystem::path& stdoutFile = "/dev/null");

    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
};

// The locale variables of the children started while it lives, such as {"LANG=ja_JP.UTF-8"}: they
// replace LC_ALL, LC_MESSAGES and LANG. Without one, a child speaks English (LC_MESSAGES=C) in any
// locale the tests run in, so that the expectations on English texts hold.
class ScopedChildLocale {
public:
    explicit ScopedChildLocale(std::vector<std::string> variables);
    ~ScopedChildLocale();
    ScopedChildLocale(const ScopedChildLocale&) = delete;
    ScopedChildLocale& operator=(const ScopedChildLocale&) = delete;
};

// The sample site on a free port, with its ground truth written to `truth`.
class SampleSite {
public:
    explicit SampleSite(const std::filesystem::path& truth, std::vector<std::string> extraArgs = {});
    const std::string& BaseUrl() const { return base_; }

private:
    Child child_;
    std::string base_;
};

// The port of a site address: "8080" for "http://127.0.0.1:8080" (for --port, to bring a site back
// at the same address).
std::string PortOf(const std::string& base);

// The words of `a`, then those of `b`: a command line put together from its parts.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b);

// A program folder: db/tvo_data.db copied from the build, nothing else.
std::filesystem::path MakeAppDir(const std::string& name);

struct CliResult {
    std::optional<int> status;
    std::string stderrText;
    std::string stdoutText;
};
CliResult RunCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout = std::chrono::minutes(3));
// The program under test: the words of TOVARO_E2E_CLI when it is set (blank-separated, the first a
// full path: "/usr/lib/wine/wine64 /x/build-windows/bin/tovaro-cli.exe" runs the Windows build under
// Wine), else the build's tovaro-cli.
std::vector<std::string> CliProgram();
// True when the program under test is the Windows build. Tests of what Wine cannot do skip then.
bool CliIsWindowsBuild();
// What the program printed, with the Windows build's path separators ("\\") as "/", so that it
// compares with paths built here; the native build's text unchanged.
std::string AsPrintedHere(std::string text);
// tovaro-cli with `args`, as a command line for Child.
std::vector<std::string> CliCommand(const std::vector<std::string>& args);

std::string ReadFile(const std::filesystem::path& file);
// Lines in a file (0 when it is missing).
std::size_t CountLines(const std::filesystem::path& file);

// CSV rows (RFC 4180 quoting, CR LF), converted from Shift-JIS to UTF-8. `complete` is false when the
// file does not end in CR LF or a quoted value is left open.
struct Csv {
    std::vector<std::vector<std::string>> rows;
    bool complete = true;
};
Csv ReadCsv(const std::filesystem::path& file);

// One line of the sample site's ground truth.
struct TruthEntry {
    std::string kind, path, fault;
    int total = 0;
    std::vector<std::string> visits;  // search pages
    std::vector<std::string> matches; // search pages of the population: every posting the search selects
    std::vector<std::string> row;     // detail pages
};
std::vector<TruthEntry> ReadTruth(const std::filesystem::path& file);

// A program folder for one run, with the output file and the site's truth inside; removed afterwards.
struct RunDir {
    std::filesystem::path appDir, out, truth;
    explicit RunDir(const std::string& name);
    ~RunDir();
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;
    // --out, --app-dir, --base-url `base`, --pace-ms 0, --retry-delay-ms 0, then `more`.
    std::vector<std::string> Args(const std::string& base, std::vector<std::string> more) const;
};

// The detail pages the site served, in order, a page tried again (the same path served several times
// in a row) once, with the truth of its last attempt.
std::vector<TruthEntry> ServedDetailPages(const std::vector<TruthEntry>& truth);

// The detail pages the result pages that arrived send a reader to, in order (a result page that was
// tried again counts with its last attempt).
std::vector<std::string> ListedVisits(const std::vector<TruthEntry>& truth);

// One line of the sample site's request log: when the request arrived (microseconds from the site's
// start) and its path.
struct RequestLogLine {
    long long us = 0;
    std::string path;
};
std::vector<RequestLogLine> ReadRequestLog(const std::filesystem::path& file);

// Requests the site has answered so far, by the lines of its truth file.
std::size_t RequestsServed(const std::filesystem::path& truth);
// Waits until the site has answered `count` requests (by its truth file), at most `timeout`;
// whether it did.
bool WaitForRequests(const std::filesystem::path& truth, std::size_t count, std::chrono::milliseconds timeout);

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Compares every CSV row with the truth row of the page visited at that point of the run (columns
// 指定エリア and 指定職種 aside): a page that failed has no row, every other page its whole row. After
// a stop request the page in hand may have no row, with `lastCutShort`. Reports through GoogleTest.
void ExpectRowsEqualTruth(const Csv& csv, const std::vector<TruthEntry>& truth, bool lastCutShort = false);

} // namespace tovaro::e2e
