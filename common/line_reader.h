#pragma once
// A downloaded page as lines: they end at CR LF, CR or LF.

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

// Calls `onLine(line)` for every line of `content`, in order. A line break at the very end does not
// open a further line; the empty content has no lines. CR and LF are found with memchr, so a page
// costs a fraction of a byte-by-byte scan.
template <class OnLine>
void ForEachLine(std::string_view content, OnLine&& onLine)
{
    const char* p = content.data();
    const char* const end = p + content.size();
    const auto find = [end](const char* from, char c) {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return at ? static_cast<const char*>(at) : end;
    };
    const char* nextCr = find(p, '\r'); // searched again once passed
    const char* nextLf = find(p, '\n');
    while (p < end) {
        if (nextCr < p)
            nextCr = find(p, '\r');
        if (nextLf < p)
            nextLf = find(p, '\n');
        const char* br = nextCr < nextLf ? nextCr : nextLf;
        onLine(std::string_view(p, static_cast<std::size_t>(br - p)));
        if (br == end)
            return;
        p = br + ((*br == '\r' && br + 1 < end && br[1] == '\n') ? 2 : 1);
    }
}

// The last line of `content` as ForEachLine cuts it; empty when there is none.
std::string_view LastLine(std::string_view content);

// Reads a file whole; a file that does not exist or cannot be read gives the empty text.
std::string ReadFileBytes(const std::filesystem::path& path);

} // namespace tovaro
