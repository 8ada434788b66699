#pragma once
// Reading a downloaded page back as lines.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

// Cuts `content` into lines that end at CR LF, CR or LF. A line break at the very end does not
// open a further line; the empty content gives no lines.
std::vector<std::string> SplitLines(const std::string& content);
// The same into `lines`, a buffer kept from page to page (its strings keep their capacity).
void SplitLines(std::string_view content, std::vector<std::string>& lines);

// Reads the file as lines as above. A file that does not exist or cannot be read gives no lines.
std::vector<std::string> ReadFileLines(const std::filesystem::path& path);

// The same into buffers kept from page to page: `content` receives the file, `lines` its lines;
// both keep their capacity, so reading the next page allocates next to nothing.
void ReadFileLines(const std::filesystem::path& path, std::string& content, std::vector<std::string>& lines);

} // namespace tovaro
