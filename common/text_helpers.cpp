#include "common/text_helpers.h"

#include <algorithm>

#include "common/sjis_text.h"

namespace tovaro {

namespace {

template <typename Piece>
void SplitInto(std::string_view text, std::string_view delimiter, std::vector<Piece>& pieces)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        const std::size_t at = FindText(rest, delimiter);
        if (at == std::string_view::npos) {
            pieces.emplace_back(rest);
            return;
        }
        if (at > 0)
            pieces.emplace_back(rest.substr(0, at));
        pos += at + delimiter.size();
    }
}

// The ASCII form of one two-byte character, or 0 when it has none. The full-width space, the dash-like
// characters and the full-width digits; every other character stays.
// clang-format off
char NormalizedDoubleByte(unsigned char lead, unsigned char trail)
{
    if (lead == 0x81) {
        switch (trail) {
        case 0x40: return ' ';  // ideographic space
        case 0x5D: return '-';  // hyphen
        case 0x7C: return '-';  // full-width hyphen-minus
        case 0x5C: return '-';  // horizontal bar
        default: return 0;
        }
    }
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58)
        return static_cast<char>('0' + (trail - 0x4F)); // full-width digits
    return 0;
}
// clang-format on
} // namespace

void SplitByDelimiter(std::string_view text, std::string_view delimiter, std::vector<std::string>& pieces)
{
    SplitInto(text, delimiter, pieces);
}

void SplitByDelimiter(std::string_view text, std::string_view delimiter, std::vector<std::string_view>& pieces)
{
    SplitInto(text, delimiter, pieces);
}

// Every replacement maps one character to one ASCII byte that no later replacement looks for, so
// one character-wise pass gives the same text as applying the replacements one after another.
std::string NormalizeNumberText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLength(text, i);
        if (len == 2) {
            const char c = NormalizedDoubleByte(static_cast<unsigned char>(text[i]),
                                                static_cast<unsigned char>(text[i + 1]));
            if (c != 0)
                out += c;
            else
                out.append(text.data() + i, 2);
        } else {
            out += text[i] == '?' ? '-' : text[i];
        }
        i += len;
    }
    return out;
}

std::string UnescapeJsonText(std::string_view text)
{
    std::string s = ReplaceAll(text, "\x81\x40", " ");
    s = ReplaceAll(s, "\\u0026", "&");
    s = ReplaceAll(s, "\\u003c", "<");
    s = ReplaceAll(s, "\\u003e", ">");
    s = ReplaceAll(s, "\\\\r\\\\n", " ");
    return Trim(s);
}

void DelimitedReader::Reset(std::string_view text)
{
    text_ = text;
    pos_ = 0;
    finalEmpty_ = false;
    first_ = 0;
    head_ = 0;
    window_.clear();
    owned_.clear();
}

bool DelimitedReader::Has(std::size_t i)
{
    while (first_ + (window_.size() - head_) <= i) {
        if (!CutNext())
            return false;
    }
    return i >= first_;
}

void DelimitedReader::Forget(std::size_t i)
{
    while (first_ < i && head_ < window_.size()) {
        if (window_[head_].owned)
            owned_.pop_front();
        ++head_;
        ++first_;
    }
    // Erase the items let go once they make up most of the window: the window stays small and the
    // erasing costs a constant per item.
    if (head_ >= 32 && head_ * 2 >= window_.size()) {
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

// Cuts the item at pos_ and steps past it and its comma.
bool DelimitedReader::CutNext()
{
    const std::string_view text = text_;
    const std::size_t n = text.size();
    if (pos_ >= n) {
        if (!finalEmpty_)
            return false;
        finalEmpty_ = false;
        window_.push_back({});
        return true;
    }
    std::size_t i = pos_;
    if (text[i] == '"') {
        // A double quote is never a trail byte, so the next one ends the run of characters.
        std::size_t j = std::min(text.find('"', i + 1), n);
        if (j + 1 < n && text[j + 1] == '"') {
            std::string item(text.substr(i + 1, j - i - 1));
            while (j + 1 < n && text[j + 1] == '"') { // a doubled quote stands for one
                item += '"';
                const std::size_t next = std::min(text.find('"', j + 2), n);
                item.append(text.substr(j + 2, next - j - 2));
                j = next;
            }
            window_.push_back({owned_.emplace_back(std::move(item)), true});
        } else {
            window_.push_back({text.substr(i + 1, j - i - 1)});
        }
        i = std::min(j + 1, n); // past the closing quote
    } else {
        // Nor is a comma: the next one ends the item.
        const std::size_t j = std::min(text.find(',', i), n);
        window_.push_back({text.substr(i, j - i)});
        i = j;
    }
    if (i < n && text[i] == ',') {
        ++i;
        finalEmpty_ = i == n; // a comma at the very end opens a final empty item
    }
    pos_ = i;
    return true;
}

std::vector<std::string> SplitDelimitedText(std::string_view text)
{
    DelimitedReader reader;
    reader.Reset(text);
    std::vector<std::string> items;
    for (std::size_t i = 0; reader.Has(i); ++i) {
        items.emplace_back(reader[i]);
        reader.Forget(i + 1);
    }
    return items;
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace tovaro
