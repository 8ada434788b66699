#include "common/line_reader.h"

#include <fstream>

namespace tovaro {

std::string_view LastLine(std::string_view content)
{
    // A line break at the very end opens no further line: the last line ends before it.
    std::size_t end = content.size();
    if (content.ends_with("\r\n"))
        end -= 2;
    else if (end > 0 && (content.back() == '\r' || content.back() == '\n'))
        end -= 1;
    // A plain loop: find_last_of tests each byte against its set with a call of its own.
    std::size_t start = end;
    while (start > 0 && content[start - 1] != '\r' && content[start - 1] != '\n')
        --start;
    return content.substr(start, end - start);
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::string content;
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
    return content;
}

} // namespace tovaro
