#pragma once
// Reading a downloaded page back as lines.

#include <filesystem>
#include <string>
#include <vector>

namespace tovaro {

// Cuts `content` into lines that end at CR LF, CR or LF. A line break at the very end does not
// open a further line; the empty content gives no lines.
std::vector<std::string> SplitLines(const std::string& content);

// Reads the file as lines as above. A file that does not exist or cannot be read gives no lines.
std::vector<std::string> ReadFileLines(const std::filesystem::path& path);

} // namespace tovaro
