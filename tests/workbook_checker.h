#pragma once
// The tests' check of a workbook with a real reader: tests/check_workbook.py reads it with openpyxl,
// as a user's spreadsheet program would, against the CSV of the same run. The including target
// defines TOVARO_WORKBOOK_CHECKER (the script's path).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tovaro::test {

// Whether the reader (python3 with openpyxl) is installed.
inline bool ReaderAvailable()
{
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

// What a shell command writes on its standard output.
inline std::string CommandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// What the checker says of `workbook` against `csv` (none: ""): "rows=N kept=K links=L", or the
// fault it found.
inline std::string CheckWithReader(const std::filesystem::path& workbook, const std::filesystem::path& csv)
{
    return CommandOutput("/usr/bin/python3 " TOVARO_WORKBOOK_CHECKER " '" + workbook.string() + "' '" + csv.string() +
                         "' 2>&1");
}

} // namespace tovaro::test
