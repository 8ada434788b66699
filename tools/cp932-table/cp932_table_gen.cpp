// Writes common/cp932_table.inc: code page 932 as glibc's iconv "CP932" converts it, in both directions.
// Run by hand (or through the cp932-table build target) when the table is to be made anew; the build
// never runs it. Usage: tovaro_cp932_table_gen OUTPUT_FILE
//
// The file holds the Unicode form of every byte 0x80-0xFF and of every lead byte followed by a trail
// byte 0x40-0xFC. Reading that table in byte order and keeping the first sequence found for each code
// point gives almost every code point its code page 932 form; the few code points for which glibc
// chooses otherwise (duplicates of the vendor extensions, one-way look-alikes, forms it refuses) are
// listed as exceptions. common/sjis_text.cpp rebuilds the same two directions from it.

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFC;
constexpr unsigned kTrailCount = kLastTrail - kFirstTrail + 1;

bool IsLead(unsigned b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Converts the whole of `in` with a fresh state; nullopt when iconv stops at any byte of it.
std::optional<std::string> Convert(iconv_t cd, const std::string& in)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0)
        return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

std::string EncodeUtf8(unsigned cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The single BMP code point that `utf8` holds; 0 when it holds anything else.
unsigned DecodeOne(const std::string& utf8)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1 && b(0) < 0x80)
        return b(0);
    if (utf8.size() == 2 && (b(0) & 0xE0) == 0xC0)
        return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    if (utf8.size() == 3 && (b(0) & 0xF0) == 0xE0)
        return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    return 0;
}

struct Tables {
    std::array<std::uint16_t, 0x80> single{};                    // bytes 0x80-0xFF
    std::vector<std::array<std::uint16_t, kTrailCount>> doubles; // one row per lead byte
    std::vector<unsigned> leads;
    std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000, 0); // glibc's form of each code point
};

bool Fail(const std::string& what)
{
    std::cerr << "tovaro_cp932_table_gen: " << what << "\n";
    return false;
}

bool ReadDecoding(Tables& t)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Fail("iconv has no CP932");
    bool ok = true;
    for (unsigned b = 0; b < 0x100 && ok; ++b) {
        const auto u = Convert(cd, std::string(1, static_cast<char>(b)));
        if (b < 0x80) {
            if (!u || DecodeOne(*u) != b)
                ok = Fail("an ASCII byte does not read as itself");
        } else if (IsLead(b)) {
            if (u)
                ok = Fail("a lead byte reads as a character on its own");
        } else if (u) {
            t.single[b - 0x80] = static_cast<std::uint16_t>(DecodeOne(*u));
        }
    }
    for (unsigned lead = 0x81; lead < 0x100 && ok; ++lead) {
        if (!IsLead(lead))
            continue;
        t.leads.push_back(lead);
        auto& row = t.doubles.emplace_back();
        row.fill(0);
        for (unsigned trail = 0; trail < 0x100 && ok; ++trail) {
            const auto u = Convert(cd, std::string{static_cast<char>(lead), static_cast<char>(trail)});
            if (!u)
                continue;
            const unsigned cp = DecodeOne(*u);
            if (trail < kFirstTrail || trail > kLastTrail || cp < 0x80)
                ok = Fail("a two-byte sequence outside the trail range reads as one character");
            else
                row[trail - kFirstTrail] = static_cast<std::uint16_t>(cp);
        }
    }
    iconv_close(cd);
    return ok;
}

bool ReadEncoding(Tables& t)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Fail("iconv has no CP932");
    for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        const auto s = Convert(cd, EncodeUtf8(cp));
        if (!s)
            continue;
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>((*s)[i]); };
        if (s->size() == 1)
            t.encode[cp] = b(0);
        else if (s->size() == 2)
            t.encode[cp] = static_cast<std::uint16_t>(b(0) << 8 | b(1));
    }
    iconv_close(cd);
    return true;
}

// The first sequence in byte order that reads back as each code point, as common/sjis_text.cpp derives it.
std::vector<std::uint16_t> FirstReadBack(const Tables& t)
{
    std::vector<std::uint16_t> first(0x10000, 0);
    const auto keep = [&](unsigned cp, unsigned code) {
        if (cp >= 0x80 && first[cp] == 0)
            first[cp] = static_cast<std::uint16_t>(code);
    };
    for (unsigned b = 0x80; b < 0x100; ++b)
        keep(t.single[b - 0x80], b);
    for (std::size_t r = 0; r < t.leads.size(); ++r)
        for (unsigned k = 0; k < kTrailCount; ++k)
            keep(t.doubles[r][k], t.leads[r] << 8 | (kFirstTrail + k));
    return first;
}

void WriteValues(std::ostream& out, const std::uint16_t* v, std::size_t n, const char* indent)
{
    char buf[16];
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 16 == 0)
            out << indent;
        std::snprintf(buf, sizeof buf, "0x%04X,", v[i]);
        out << buf << ((i % 16 == 15 || i + 1 == n) ? "\n" : " ");
    }
}

void Write(std::ostream& out, const Tables& t)
{
    out << "// Code page 932 as glibc's iconv \"CP932\" converts it. Written by tools/cp932-table; do not edit.\n"
           "// Included by common/sjis_text.cpp inside its own namespace. 0 means \"no form\".\n"
           "// clang-format off\n\n";
    out << "// Unicode form of each byte 0x80-0xFF that is no lead byte.\n"
           "constexpr std::uint16_t kCp932SingleByte[0x80] = {\n";
    WriteValues(out, t.single.data(), t.single.size(), "    ");
    out << "};\n\n";
    out << "// Unicode form of each lead byte (0x81-0x9F, then 0xE0-0xFC) followed by a trail byte 0x40-0xFC.\n"
           "constexpr std::uint16_t kCp932DoubleByte["
        << t.leads.size() << "][" << kTrailCount << "] = {\n";
    char buf[64];
    for (std::size_t r = 0; r < t.leads.size(); ++r) {
        std::snprintf(buf, sizeof buf, "    { // 0x%02X\n", t.leads[r]);
        out << buf;
        WriteValues(out, t.doubles[r].data(), kTrailCount, "        ");
        out << "    },\n";
    }
    out << "};\n\n";
    out << "// Code points whose code page 932 form is not the first sequence above that reads back as them\n"
           "// (0: none at all).\n"
           "constexpr Cp932Exception kCp932EncodeExceptions[] = {\n";
    const std::vector<std::uint16_t> first = FirstReadBack(t);
    for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
        if (first[cp] == t.encode[cp])
            continue;
        std::snprintf(buf, sizeof buf, "    {0x%04X, 0x%04X},\n", cp, t.encode[cp]);
        out << buf;
    }
    out << "};\n\n// clang-format on\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: tovaro_cp932_table_gen OUTPUT_FILE\n";
        return 64;
    }
    Tables t;
    if (!ReadDecoding(t) || !ReadEncoding(t))
        return 1;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    Write(out, t);
    out.close();
    if (!out) {
        std::cerr << "tovaro_cp932_table_gen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
