#pragma once
// The command line of tovaro-cli.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tovaro {

struct CliOptions {
    std::string out;                      // output CSV (native path)
    int area = 0;                         // 0 = places are prefectures; 1..47 = cities of that prefecture
    std::vector<std::string> places;      // list texts (UTF-8)
    bool allPlaces = false;
    std::vector<std::string> categories;  // flat node numbers or node texts (UTF-8)
    std::array<bool, 7> types{};
    std::string word;                     // UTF-8
    int sort = 0;
    std::optional<std::string> baseUrl;
    std::optional<std::string> appDir;
    std::optional<int> paceMs;
};

struct CliParse {
    std::optional<CliOptions> options;
    std::string error; // names the bad argument when options is empty
    bool help = false;
};

CliParse ParseCliOptions(const std::vector<std::string>& args);

extern const char* const kCliUsage;

} // namespace tovaro
