#pragma once
// Text helpers that the crawl, the page readers and the files share.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

// Appends to `pieces` every non-empty piece of `text` between occurrences of `delimiter`
// (matched on character boundaries only). An empty delimiter appends the whole text.
// The list is not cleared first.
void SplitByDelimiter(std::string_view text, std::string_view delimiter, std::vector<std::string>& pieces);
// The same, appending views into `text` (which must outlive them).
void SplitByDelimiter(std::string_view text, std::string_view delimiter, std::vector<std::string_view>& pieces);

// `text` with A-Z turned to a-z; every other byte as it is.
std::string ToLowerAscii(std::string_view text);

// Full-width space, "?", dash-like characters and full-width digits to their ASCII forms.
// The result is not trimmed.
std::string NormalizeNumberText(std::string_view text);

// Undoes the page data's escapes of "&", "<", ">" and its escaped line break, maps the
// full-width space to a space, then trims.
std::string UnescapeJsonText(std::string_view text);

// Cuts a comma-separated line into items: only the comma separates; an item that begins with a
// double quote runs to the next single double quote (a doubled one stands for one) and any
// text after it up to the next comma forms a further item; a comma at the very end gives a final
// empty item. Steps over whole Shift-JIS characters. The empty text gives no items.
std::vector<std::string> SplitDelimitedText(std::string_view text);

// The same items, cut one at a time as a reader asks for them: a reader that stops early pays only
// for the items it looked at, and items it has let go of are dropped, so a line of any length costs
// only a few items of memory. Items are views into the text (which must outlive the reader) or into
// the reader itself (a quoted item whose doubled quotes had to be undone).
class DelimitedReader {
public:
    DelimitedReader() = default;
    DelimitedReader(const DelimitedReader&) = delete;
    DelimitedReader& operator=(const DelimitedReader&) = delete;

    // Starts on `text`, item 0 first; the buffers keep their capacity.
    void Reset(std::string_view text);
    // Whether item `i` exists (cuts the line up to it).
    bool Has(std::size_t i);
    // Item `i`: only after Has(i), and not before the first item kept (see Forget).
    std::string_view operator[](std::size_t i) const { return window_[head_ + i - first_].view; }
    // Items before `i` will not be asked for again.
    void Forget(std::size_t i);

private:
    struct Item {
        std::string_view view;
        bool owned = false; // the view is into owned_.front() (after the owned items before it)
    };
    bool CutNext();

    std::string_view text_;
    std::size_t pos_ = 0;
    bool finalEmpty_ = false; // a comma at the very end: one empty item still to come
    std::size_t first_ = 0;   // number of the item at window_[head_]
    std::size_t head_ = 0;    // items before it in window_ are let go, not yet erased
    std::vector<Item> window_;
    std::deque<std::string> owned_; // a deque: its elements never move
};

} // namespace tovaro
