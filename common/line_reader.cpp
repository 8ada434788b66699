#include "common/line_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace tovaro {

namespace {

const char* Find(const char* from, const char* end, char c)
{
    const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at ? static_cast<const char*>(at) : end;
}

// The first CR or LF at or after `from`, or `end`. memchr finds each of them much faster than a
// byte-by-byte loop; the earlier of the two is the line end.
const char* NextBreak(const char* from, const char* end, const char*& nextCr, const char*& nextLf)
{
    if (nextCr != end && nextCr < from)
        nextCr = Find(from, end, '\r');
    if (nextLf != end && nextLf < from)
        nextLf = Find(from, end, '\n');
    return std::min(nextCr, nextLf);
}

} // namespace

void SplitLines(std::string_view content, std::vector<std::string>& lines)
{
    std::size_t count = 0;
    const auto add = [&](const char* start, const char* stop) {
        if (count == lines.size())
            lines.emplace_back();
        lines[count++].assign(start, static_cast<std::size_t>(stop - start));
    };
    const char* p = content.data();
    const char* const end = p + content.size();
    const char* nextCr = Find(p, end, '\r'); // the next CR and LF, searched again once passed
    const char* nextLf = Find(p, end, '\n');
    while (p < end) {
        const char* br = NextBreak(p, end, nextCr, nextLf);
        add(p, br);
        if (br == end)
            break;
        p = br + ((*br == '\r' && br + 1 < end && br[1] == '\n') ? 2 : 1);
    }
    lines.resize(count);
}

std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    SplitLines(content, lines);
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
    SplitLines(content, lines); // no file: no lines
}

std::vector<std::string> ReadFileLines(const std::filesystem::path& path)
{
    std::string content;
    std::vector<std::string> lines;
    ReadFileLines(path, content, lines);
    return lines;
}

} // namespace tovaro
