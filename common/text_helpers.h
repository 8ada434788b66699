#pragma once
// The three helpers that the crawl and the page readers share.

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

// The same items as views: into `text` (which must outlive them), or into `unquoted` for a quoted
// item whose doubled quotes had to be undone.
struct DelimitedItems {
    std::vector<std::string_view> items;
    std::deque<std::string> unquoted; // a deque: its elements never move
};
void SplitDelimitedText(std::string_view text, DelimitedItems& out);

} // namespace tovaro
