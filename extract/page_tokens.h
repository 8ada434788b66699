#pragma once
// A downloaded page as the readers see it: every line trimmed, converted to Shift-JIS and joined,
// then cut at every ">" into tokens.

#include <string>
#include <string_view>
#include <vector>

#include "common/sjis_text.h"
#include "common/text_helpers.h"

namespace tovaro {

// The tokens point into `text`, so a PageTokens is filled in place and never copied or moved.
struct PageTokens {
    PageTokens() = default;
    PageTokens(const PageTokens&) = delete;
    PageTokens& operator=(const PageTokens&) = delete;

    std::string text;                     // the joined page text (Shift-JIS)
    std::vector<std::string_view> tokens; // pieces of `text` between ">" bytes, none empty
    std::string_view lastLine;            // the last line, trimmed and converted: the end of `text`
};

void CutPageAtTags(const std::vector<std::string>& utf8Lines, PageTokens& page);

// Everything reading one page needs, kept by the run from page to page: the buffers keep their
// capacity, so a page costs no fresh allocation of its size (and no page faults to fill one).
struct PageBuffers {
    std::string file;               // the downloaded page, as the site sent it
    std::vector<std::string> lines; // its lines (UTF-8)
    PageTokens page;
    DelimitedItems dataItems;       // the data line's items
};

// Frees the buffers once an unusually large page has passed (beyond a few MB), so that one huge
// page does not keep its memory for the rest of the run.
void ReleaseLargePageBuffers(PageBuffers& buffers);

// The first three bytes of the trimmed token.
inline std::string_view TokenHead(std::string_view token) { return Head(TrimView(token), 3); }

// Trim, remove every `closing`, trim again.
std::string CleanToken(std::string_view token, std::string_view closing);

} // namespace tovaro
