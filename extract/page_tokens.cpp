#include "extract/page_tokens.h"

#include "common/text_helpers.h"

namespace tovaro {

void CutPageAtTags(const std::vector<std::string>& utf8Lines, PageTokens& page)
{
    page.text.clear();
    page.tokens.clear();
    page.lastLine = {};
    if (utf8Lines.empty())
        return;
    std::size_t size = 0;
    for (const auto& line : utf8Lines)
        size += line.size();
    page.text.reserve(size);
    std::size_t lastLineStart = 0;
    for (const auto& line : utf8Lines) {
        lastLineStart = page.text.size();
        AppendUtf8ToSjis(TrimView(line), page.text);
    }
    // The last line is both part of the page text and, on its own, the data line.
    page.lastLine = std::string_view(page.text).substr(lastLineStart);
    SplitByDelimiter(page.text, ">", page.tokens);
}

std::string CleanToken(std::string_view token, std::string_view closing)
{
    return Trim(RemoveAll(TrimView(token), closing));
}

void ReleaseLargePageBuffers(PageBuffers& buffers)
{
    constexpr std::size_t kKeptBytes = 4u << 20;
    if (buffers.file.capacity() <= kKeptBytes && buffers.page.text.capacity() <= kKeptBytes &&
        buffers.lines.capacity() * sizeof(std::string) <= kKeptBytes)
        return;
    std::string().swap(buffers.file);
    std::vector<std::string>().swap(buffers.lines);
    std::string().swap(buffers.page.text);
    std::vector<std::string_view>().swap(buffers.page.tokens);
    buffers.page.lastLine = {};
    buffers.dataItems = {};
}

} // namespace tovaro
