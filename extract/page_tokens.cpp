#include "extract/page_tokens.h"

#include "common/text_helpers.h"

namespace tovaro {

void CutPageAtTags(const std::vector<std::string>& utf8Lines, PageTokens& page)
{
    page.text.clear();
    page.tokens.clear();
    page.lastLine.clear();
    if (utf8Lines.empty())
        return;
    std::size_t size = 0;
    for (const auto& line : utf8Lines)
        size += line.size();
    page.text.reserve(size);
    for (std::size_t i = 0; i + 1 < utf8Lines.size(); ++i)
        page.text += Utf8ToSjis(TrimView(utf8Lines[i]));
    // The last line is both part of the page text and, on its own, the data line.
    page.lastLine = Utf8ToSjis(TrimView(utf8Lines.back()));
    page.text += page.lastLine;
    SplitByDelimiter(page.text, ">", page.tokens);
}

std::string CleanToken(std::string_view token, std::string_view closing)
{
    return Trim(RemoveAll(TrimView(token), closing));
}

} // namespace tovaro
