#pragma once
// Shift-JIS (code page 932) text as its own type, the conversions between it and UTF-8, and text
// operations on code-page bytes. UTF-8 is a plain std::string; SjisText never converts to or from
// one implicitly, so handing one encoding where the other is expected does not compile.
// Lengths and positions count bytes; positions start at 1.
// A character is one byte, or a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it.
// None of these functions throws or fails on any input.

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovaro {

// A well-formed character that had no code-page form and became "?".
struct UnconvertibleChar {
    std::size_t utf8Offset; // where its UTF-8 sequence starts in the input
    std::size_t sjisOffset; // where its "?" is in the output (counted from the start of `out`)
    char32_t code;
};

class SjisText;

// A view of Shift-JIS bytes: of an SjisText (implicitly) or of bytes known to be in code page 932
// (explicitly). The viewed bytes must outlive the view.
class SjisView {
public:
    constexpr SjisView() noexcept = default;
    SjisView(const SjisText& text) noexcept; // NOLINT(google-explicit-constructor): a view of the text
    explicit constexpr SjisView(std::string_view bytes) noexcept : bytes_(bytes) {}
    explicit SjisView(const char*) = delete; // a literal in the source is UTF-8

    constexpr std::string_view Bytes() const noexcept { return bytes_; }
    constexpr bool empty() const noexcept { return bytes_.empty(); }
    constexpr std::size_t size() const noexcept { return bytes_.size(); }
    friend constexpr bool operator==(SjisView, SjisView) noexcept = default;

private:
    std::string_view bytes_;
};

// Bytes in code page 932. Made only from bytes known to be in it (explicitly) or by Utf8ToSjis;
// the bytes are there for files, hashes and byte-level parsing.
class SjisText {
public:
    SjisText() = default;
    explicit SjisText(std::string bytes) noexcept : bytes_(std::move(bytes)) {}
    explicit SjisText(std::string_view bytes) : bytes_(bytes) {}
    explicit SjisText(SjisView bytes) : bytes_(bytes.Bytes()) {}
    explicit SjisText(const char*) = delete; // a literal in the source is UTF-8

    const std::string& Bytes() const& noexcept { return bytes_; }
    std::string Bytes() && noexcept { return std::move(bytes_); }
    bool empty() const noexcept { return bytes_.empty(); }
    std::size_t size() const noexcept { return bytes_.size(); }

    SjisText& operator+=(const SjisText& more)
    {
        bytes_ += more.bytes_;
        return *this;
    }
    friend SjisText operator+(SjisText a, const SjisText& b) { return std::move(a += b); }
    friend bool operator==(const SjisText&, const SjisText&) = default;
    friend std::strong_ordering operator<=>(const SjisText&, const SjisText&) = default;

    // For a buffer reused from page to page: emptied without giving back its capacity.
    void clear() noexcept { bytes_.clear(); }
    void reserve(std::size_t n) { bytes_.reserve(n); }
    std::size_t capacity() const noexcept { return bytes_.capacity(); }

private:
    friend void AppendUtf8ToSjis(std::string_view utf8, SjisText& out);
    friend void AppendUtf8ToSjis(std::string_view utf8, SjisText& out, std::vector<UnconvertibleChar>& misses,
                                 std::size_t most);
    std::string bytes_;
};

inline SjisView::SjisView(const SjisText& text) noexcept : bytes_(text.Bytes())
{
}

// True for a byte that opens a two-byte character.
constexpr bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

constexpr bool IsTrailByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// Length in bytes of the character that starts at `i`: 2 for a lead byte followed by a trail byte,
// otherwise 1 (so a stray lead byte never hides the ASCII byte after it).
inline std::size_t CharLength(std::string_view text, std::size_t i)
{
    return (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
            IsTrailByte(static_cast<unsigned char>(text[i + 1])))
               ? 2
               : 1;
}

// Removes every leading and trailing byte up to 0x20. The full-width space stays.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
inline SjisText Trim(const SjisText& text)
{
    return SjisText(TrimView(text.Bytes()));
}

// 0-based offset of the first match of `pattern`, starting only on character boundaries;
// npos when there is none or when either text is empty. Case-sensitive.
std::size_t FindText(std::string_view text, std::string_view pattern);

inline bool Contains(std::string_view text, std::string_view pattern)
{
    return FindText(text, pattern) != std::string_view::npos;
}

// First `n` bytes of the text (fewer when it is shorter).
inline std::string_view Head(std::string_view text, std::size_t n)
{
    return text.substr(0, n);
}

// Replaces every occurrence of `pattern`, left to right without overlaps, comparing ASCII letters
// without regard to case; matches start on character boundaries and the inserted text is not
// searched again. An empty pattern changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);
inline std::string RemoveAll(std::string_view text, std::string_view pattern)
{
    return ReplaceAll(text, pattern, {});
}

// UTF-8 to code page 932. A character without a code-page form, and every malformed UTF-8
// sequence, becomes "?". Look-alikes (U+301C, U+2212, ...) map as glibc's CP932 maps them.
SjisText Utf8ToSjis(std::string_view utf8);
// The same, appended to `out`.
void AppendUtf8ToSjis(std::string_view utf8, SjisText& out);

// The same, also appending to `misses` every such character (malformed sequences are not listed)
// while it holds fewer than `most`.
void AppendUtf8ToSjis(std::string_view utf8, SjisText& out, std::vector<UnconvertibleChar>& misses, std::size_t most);
// Code page 932 to UTF-8. A byte sequence without a Unicode form becomes "?".
std::string SjisToUtf8(const SjisText& sjis);

} // namespace tovaro
