#pragma once
// A downloaded page as the readers see it: every line trimmed, converted to Shift-JIS and joined,
// then cut at every ">" into tokens.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis_text.h"
#include "common/text_helpers.h"

namespace tovaro {

// The most characters without a Shift-JIS form that a page lists (see PageTokens::Unconvertible).
inline constexpr std::size_t kMostUnconvertibleListed = 1000;

// The tokens are the non-empty pieces of `text` between ">" bytes (">" is never the second byte of
// a Shift-JIS character). Only where each begins is stored, four bytes a token, so that even a page
// made of nothing but short tokens stays small; a token ends at the next ">" or the end of the text.
class PageTokens {
public:
    PageTokens() = default;
    PageTokens(const PageTokens&) = delete;
    PageTokens& operator=(const PageTokens&) = delete;

    // Reads the page (its bytes, UTF-8 as the site sent them). A page of more than 4 GiB is read
    // up to there.
    void Cut(std::string_view utf8Page);
    // From the next Cut on, each listed character without a Shift-JIS form becomes its mark
    // (UnconvertibleMark of its place in the list) instead of "?", so that a reader's values show
    // where each one went. Characters beyond the listed ones stay "?".
    void MarkUnconvertible() { marking_ = true; }

    std::size_t size() const { return starts_.size(); }
    SjisView operator[](std::size_t i) const;
    // The last line, trimmed and converted: the end of the text.
    SjisView LastLine() const { return SjisView(lastLine_); }
    // The characters of the page that had no Shift-JIS form and became "?": utf8Offset counts from
    // the start of the page given to Cut, sjisOffset from the start of the text. Usually none; at
    // most kMostUnconvertibleListed, so that a page of nothing else stays small.
    const std::vector<UnconvertibleChar>& Unconvertible() const { return unconvertible_; }
    // Frees the memory of an unusually large page.
    void Release();
    std::size_t Capacity() const { return text_.capacity() + starts_.capacity() * sizeof(std::uint32_t); }

private:
    void MarkLine(std::size_t lineStart, std::size_t first);
    SjisText text_; // the joined page text
    std::vector<std::uint32_t> starts_;
    std::string_view lastLine_;
    std::vector<UnconvertibleChar> unconvertible_;
    bool marking_ = false;
};

// The two bytes that stand for the `index`-th listed character without a Shift-JIS form in a page
// cut with marks: a character of the user-defined area (lead bytes 0xF0-0xF9), one per index below
// kMostUnconvertibleListed.
std::string UnconvertibleMark(std::size_t index);
// The index a two-byte character stands for when it is such a mark; -1 otherwise. A user-defined
// character that the page itself held reads as a mark too: callers check what they restore.
int UnconvertibleMarkIndex(std::string_view character);

// Everything reading one page needs, kept by the run from page to page: the buffers keep their
// capacity, so a page costs no fresh allocation of its size (and no page faults to fill one).
struct PageBuffers {
    std::string file; // the downloaded page, as the site sent it
    PageTokens page;
    DelimitedReader dataItems; // the data line's items
};

// Frees the buffers once an unusually large page has passed (beyond a few MB), so that one huge
// page does not keep its memory for the rest of the run.
void ReleaseLargePageBuffers(PageBuffers& buffers);

// The first three bytes of the trimmed token.
inline std::string_view TokenHead(SjisView token)
{
    return Head(TrimView(token.Bytes()), 3);
}

// Trim, remove every `closing`, trim again.
std::string CleanToken(SjisView token, std::string_view closing);

} // namespace tovaro
