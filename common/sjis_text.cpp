#include "common/sjis_text.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tovaro {

namespace {

constexpr unsigned char kMaxTrimmedByte = 0x20;

bool IsTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= kMaxTrimmedByte;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares `pattern` with `text` at byte `at`, character by character: the bytes of a two-byte
// character must be equal, single-byte ASCII letters match regardless of case.
bool MatchesIgnoringCase(std::string_view text, std::size_t at, std::string_view pattern)
{
    if (text.size() - at < pattern.size())
        return false;
    for (std::size_t k = 0; k < pattern.size();) {
        const std::size_t len = CharLength(pattern, k);
        if (len == 2) {
            if (text[at + k] != pattern[k] || text[at + k + 1] != pattern[k + 1])
                return false;
        } else if (AsciiUpper(text[at + k]) != AsciiUpper(pattern[k])) {
            return false;
        }
        k += len;
    }
    return true;
}

// Length of the UTF-8 sequence at the start of `s` when it is well formed, otherwise the length of
// its maximal ill-formed prefix (at least 1), so that each malformed sequence gives one "?".
std::size_t Utf8SequenceLength(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    for (; i <= need && i < s.size(); ++i) {
        const unsigned char x = b(i);
        const unsigned char l = (i == 1) ? lo : 0x80;
        const unsigned char h = (i == 1) ? hi : 0xBF;
        if (x < l || x > h)
            return i;
    }
    return i;
}

} // namespace

std::string_view TrimView(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b]))
        ++b;
    while (e > b && IsTrimmed(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text)
{
    return std::string(TrimView(text));
}

std::size_t FindText(std::string_view text, std::string_view pattern)
{
    if (text.empty() || pattern.empty() || pattern.size() > text.size())
        return std::string_view::npos;
    const char first = pattern[0];
    const std::size_t last = text.size() - pattern.size();
    if (!IsTrailByte(static_cast<unsigned char>(first))) {
        // A byte that is never a trail byte always starts a character: scan for it directly.
        for (std::size_t from = 0; from <= last;) {
            const void* hit = std::memchr(text.data() + from, first, last - from + 1);
            if (hit == nullptr)
                return std::string_view::npos;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            if (std::memcmp(text.data() + at, pattern.data(), pattern.size()) == 0)
                return at;
            from = at + 1;
        }
        return std::string_view::npos;
    }
    for (std::size_t i = 0; i <= last;) {
        if (text[i] == first && std::memcmp(text.data() + i, pattern.data(), pattern.size()) == 0)
            return i;
        i += CharLength(text, i);
    }
    return std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty() || text.size() < pattern.size())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    const char firstUpper = AsciiUpper(pattern[0]);
    std::size_t i = 0;
    while (i < text.size()) {
        if (AsciiUpper(text[i]) == firstUpper && MatchesIgnoringCase(text, i, pattern)) {
            out.append(replacement);
            i += pattern.size();
            continue;
        }
        const std::size_t len = CharLength(text, i);
        out.append(text.data() + i, len);
        i += len;
    }
    return out;
}

namespace {

// The code page as glibc's CP932 converts it, generated once by tools/cp932-table (a test on Linux
// holds it to iconv). A row per lead byte, a column per trail byte 0x40-0xFC.
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kTrailCount = 0xFC - kFirstTrail + 1;
struct Cp932Exception {
    std::uint16_t codePoint;
    std::uint16_t code;
};
#include "common/cp932_table.inc"

// Row of kCp932DoubleByte for a lead byte.
constexpr unsigned LeadRow(unsigned lead)
{
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

// Code page 932 form of every character of the Basic Multilingual Plane: 0 = no form, 1..0xFF = one
// byte, otherwise lead byte << 8 | trail byte. The first sequence in byte order that reads back as a
// code point is its form, except where the exceptions say otherwise.
class BmpTable {
public:
    BmpTable() : code_(0x10000, 0)
    {
        for (unsigned b = 0x80; b < 0x100; ++b)
            Keep(kCp932SingleByte[b - 0x80], b);
        for (unsigned lead = 0x81; lead < 0x100; ++lead) {
            if (!IsLeadByte(static_cast<unsigned char>(lead)))
                continue;
            const std::uint16_t* row = kCp932DoubleByte[LeadRow(lead)];
            for (unsigned k = 0; k < kTrailCount; ++k)
                Keep(row[k], lead << 8 | (kFirstTrail + k));
        }
        for (const Cp932Exception& e : kCp932EncodeExceptions)
            code_[e.codePoint] = e.code;
    }
    std::uint16_t operator[](unsigned cp) const { return code_[cp]; }

private:
    void Keep(unsigned cp, unsigned code)
    {
        if (cp >= 0x80 && code_[cp] == 0)
            code_[cp] = static_cast<std::uint16_t>(code);
    }
    std::vector<std::uint16_t> code_;
};

// Writes the UTF-8 form of a code point 0x80-0xFFFF (0 for "no form": "?") at `o`; returns its length.
std::size_t AppendUtf8(unsigned cp, char* o)
{
    if (cp == 0) {
        *o = '?';
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<char>(0xC0 | (cp >> 6));
        o[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    o[0] = static_cast<char>(0xE0 | (cp >> 12));
    o[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    o[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

} // namespace

namespace {

void AppendConverted(std::string_view utf8, std::string& out, std::vector<UnconvertibleChar>* misses, std::size_t most)
{
    static const BmpTable table;
    const std::size_t start = out.size();
    out.resize(start + utf8.size());
    char* o = out.data() + start;
    const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        // Pages are mostly ASCII (markup, script data), which is the same in both code pages.
        if (std::uint64_t w; i + 8 <= n && (std::memcpy(&w, u + i, 8), (w & 0x8080808080808080ULL) == 0)) {
            std::memcpy(o, u + i, 8);
            o += 8;
            i += 8;
            continue;
        }
        const unsigned c = u[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            ++i;
            continue;
        }
        const auto cont = [&](std::size_t k) { return i + k < n && (u[i + k] & 0xC0) == 0x80; };
        unsigned cp = 0;
        std::size_t len = 0;
        if (c >= 0xC2 && c <= 0xDF && cont(1)) {
            cp = ((c & 0x1F) << 6) | (u[i + 1] & 0x3F);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
            cp = ((c & 0x0F) << 12) | ((u[i + 1] & 0x3F) << 6) | (u[i + 2] & 0x3F);
            len = (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) ? 0 : 3;
        } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
            cp = ((c & 0x07) << 18) | ((u[i + 1] & 0x3F) << 12) | ((u[i + 2] & 0x3F) << 6) | (u[i + 3] & 0x3F);
            len = (cp < 0x10000 || cp > 0x10FFFF) ? 0 : 4;
        }
        if (len == 0) { // malformed: each bad sequence becomes one "?"
            *o++ = '?';
            i += Utf8SequenceLength(utf8.substr(i));
            continue;
        }
        const std::uint16_t code = len == 4 ? 0 : table[cp]; // beyond the BMP (emoji): no form
        if (code == 0) {
            if (misses && misses->size() < most)
                misses->push_back({i, static_cast<std::size_t>(o - out.data()), static_cast<char32_t>(cp)});
            *o++ = '?';
        } else if (code < 0x100) {
            *o++ = static_cast<char>(code);
        } else {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        }
        i += len;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

} // namespace

void AppendUtf8ToSjis(std::string_view utf8, SjisText& out)
{
    AppendConverted(utf8, out.bytes_, nullptr, 0);
}

void AppendUtf8ToSjis(std::string_view utf8, SjisText& out, std::vector<UnconvertibleChar>& misses, std::size_t most)
{
    AppendConverted(utf8, out.bytes_, &misses, most);
}

SjisText Utf8ToSjis(std::string_view utf8)
{
    SjisText out;
    AppendUtf8ToSjis(utf8, out);
    return out;
}

std::string SjisToUtf8(const SjisText& text)
{
    const std::string_view sjis = text.Bytes();
    std::string out;
    out.resize(sjis.size() * 3 / 2 + 8); // two bytes become at most 3; grown below when one byte becomes 3
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    std::size_t used = 0;
    for (std::size_t i = 0; i < n;) {
        if (out.size() - used < 16)
            out.resize(out.size() * 2);
        char* o = out.data() + used;
        if (std::uint64_t w; i + 8 <= n && (std::memcpy(&w, s + i, 8), (w & 0x8080808080808080ULL) == 0)) {
            std::memcpy(o, s + i, 8);
            used += 8;
            i += 8;
            continue;
        }
        const unsigned c = s[i];
        if (c < 0x80) { // ASCII is the same in both
            *o = static_cast<char>(c);
            ++used;
            ++i;
            continue;
        }
        unsigned cp = 0;
        std::size_t len = 1;
        if (IsLeadByte(static_cast<unsigned char>(c))) {
            const unsigned t = i + 1 < n ? s[i + 1] : 0;
            if (t >= kFirstTrail && t < kFirstTrail + kTrailCount)
                cp = kCp932DoubleByte[LeadRow(c)][t - kFirstTrail];
            len = cp != 0 ? 2 : CharLength(sjis, i); // a sequence without a form is one "?"
        } else {
            cp = kCp932SingleByte[c - 0x80];
        }
        i += len;
        used += AppendUtf8(cp, o);
    }
    out.resize(used);
    return out;
}

} // namespace tovaro
