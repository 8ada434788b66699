#include "common/line_reader.h"

#include <fstream>

namespace tovaro {

namespace {

// Lines of `content` into `lines`, reusing the strings already there.
void SplitLinesInto(const std::string& content, std::vector<std::string>& lines)
{
    std::size_t count = 0;
    const auto add = [&](std::size_t start, std::size_t end) {
        if (count == lines.size())
            lines.emplace_back();
        lines[count++].assign(content, start, end - start);
    };
    std::size_t start = 0;
    const std::size_t n = content.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = content[i];
        if (c != '\r' && c != '\n')
            continue;
        add(start, i);
        if (c == '\r' && i + 1 < n && content[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        add(start, n);
    lines.resize(count);
}

} // namespace

std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    SplitLinesInto(content, lines);
    return lines;
}

void ReadFileLines(const std::filesystem::path& path, std::string& content, std::vector<std::string>& lines)
{
    content.clear();
    std::ifstream in(path, std::ios::binary);
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size > 0) {
            content.resize(static_cast<std::size_t>(size));
            in.read(content.data(), size);
            content.resize(static_cast<std::size_t>(in.gcount()));
        }
    }
    SplitLinesInto(content, lines); // no file: no lines
}

std::vector<std::string> ReadFileLines(const std::filesystem::path& path)
{
    std::string content;
    std::vector<std::string> lines;
    ReadFileLines(path, content, lines);
    return lines;
}

} // namespace tovaro
