#include "leads/company_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "common/utf8_text.h"

namespace tovaro {

namespace {

#include "leads/company_nfkc.inc"

constexpr char32_t kVoicedMark = 0x3099;
constexpr char32_t kSemiVoicedMark = 0x309A;

// The character that begins at `at`: its code point and its length in bytes. A malformed or cut
// sequence is one stray byte, with a length of 1 and `valid` false.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};

Utf8Char DecodeAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1, true};
    const std::size_t length = Utf8CharLength(lead);
    if (length == 1 || at + length > text.size())
        return {};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if (!IsUtf8Continuation(c))
            return {};
        code = (code << 6) | (c & 0x3F);
    }
    return {code, length, true};
}

// What NFKC makes of the character `code` of the plane; empty when it stays as it is.
std::string_view NfkcMapping(char32_t code)
{
    if (code < 0xA0 || code > 0xFFFF || (kNfkcBlocks[code >> 13] & (std::uint32_t{1} << ((code >> 8) & 31))) == 0)
        return {};
    const auto* end = std::end(kNfkcEntries);
    const auto* entry = std::lower_bound(std::begin(kNfkcEntries), end, code,
                                         [](const NfkcEntry& e, char32_t c) { return e.code < c; });
    if (entry == end || entry->code != code)
        return {};
    return {kNfkcTexts + entry->offset, entry->length};
}

// Composes the kana at the end of `out` with the sound mark `mark` when the two form one character.
bool ComposeWithLast(std::string& out, char32_t mark)
{
    constexpr std::size_t kKanaBytes = 3; // every kana that composes is a three-byte character
    if (out.size() < kKanaBytes)
        return false;
    const Utf8Char last = DecodeAt(out, out.size() - kKanaBytes);
    if (!last.valid || last.length != kKanaBytes)
        return false;
    for (const KanaComposition& c : kKanaCompositions) {
        if (c.kana == last.code && c.mark == mark) {
            out.resize(out.size() - kKanaBytes);
            AppendUtf8(c.composed, out);
            return true;
        }
    }
    return false;
}

// The sound mark that `text` is (one combining voiced or semi-voiced mark), else 0.
char32_t SoundMark(std::string_view text)
{
    const Utf8Char c = text.empty() ? Utf8Char{} : DecodeAt(text, 0);
    return c.valid && c.length == text.size() && (c.code == kVoicedMark || c.code == kSemiVoicedMark) ? c.code : 0;
}

bool IsSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

std::string WithoutSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeAt(text, i);
        if (!(c.valid && IsSpace(c.code)))
            out.append(text.substr(i, c.length));
        i += c.length;
    }
    return out;
}

// Removes every occurrence of `mark`. UTF-8 matches only on character boundaries.
void RemoveEvery(std::string& text, std::string_view mark)
{
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.erase(at, mark.size());
}

// The legal-form marks as they stand after NFKC: ㈱, （株） and ㍿ are already (株) or 株式会社.
constexpr std::array<std::string_view, 4> kLegalForms = {"株式会社", "有限会社", "(株)", "(有)"};

} // namespace

std::string NormalizeNfkc(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = DecodeAt(utf8, i);
        std::string_view form = utf8.substr(i, c.length);
        i += c.length;
        if (c.code < 0x80) {
            out += form;
            continue;
        }
        if (const std::string_view mapped = c.valid ? NfkcMapping(c.code) : std::string_view(); !mapped.empty())
            form = mapped;
        if (const char32_t mark = SoundMark(form); mark != 0 && ComposeWithLast(out, mark))
            continue;
        out += form;
    }
    return out;
}

std::string CompanyNameKey(std::string_view companyName)
{
    std::string key = WithoutSpaces(NormalizeNfkc(companyName));
    for (const std::string_view form : kLegalForms)
        RemoveEvery(key, form);
    return key;
}

std::string TelephoneDigits(std::string_view phone)
{
    std::string digits;
    for (const char c : NormalizeNfkc(phone))
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Numbers each distinct text in the order it is first seen; the empty text is kNone.
class TextNumbers {
public:
    std::size_t Number(std::string text)
    {
        if (text.empty())
            return kNone;
        return numbers_.try_emplace(std::move(text), numbers_.size()).first->second;
    }

private:
    std::unordered_map<std::string, std::size_t> numbers_;
};

// The normalised name and telephone number of each posting, as numbers: equal texts, equal numbers.
// A name or a telephone number that repeats is normalised once.
struct PostingKeys {
    std::vector<std::size_t> name;
    std::vector<std::size_t> phone;
};

PostingKeys NumberKeys(std::size_t count, const std::function<CompanyIdentity(std::size_t)>& identityOf)
{
    TextNumbers names, phones;
    std::unordered_map<std::string_view, std::size_t> nameOf, phoneOf;
    PostingKeys keys;
    keys.name.reserve(count);
    keys.phone.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const CompanyIdentity p = identityOf(i);
        auto name = nameOf.find(p.name);
        if (name == nameOf.end())
            name = nameOf.emplace(p.name, names.Number(CompanyNameKey(p.name))).first;
        auto phone = phoneOf.find(p.phone);
        if (phone == phoneOf.end())
            phone = phoneOf.emplace(p.phone, phones.Number(TelephoneDigits(p.phone))).first;
        keys.name.push_back(name->second);
        keys.phone.push_back(phone->second);
    }
    return keys;
}

struct Group {
    std::size_t name = kNone; // the normalised name's number
    std::size_t firstPosting = 0;
    std::size_t phonePostings = 0; // its postings that carry a telephone number
};

class Grouping {
public:
    // The group of the name and telephone number, made when there is none yet.
    std::size_t GroupOf(std::size_t name, std::size_t phone, std::size_t posting)
    {
        const auto [it, made] = byNameAndPhone_.try_emplace(Pair(name, phone), groups_.size());
        if (made)
            groups_.push_back({name, posting, 0});
        Group& g = groups_[it->second];
        g.firstPosting = std::min(g.firstPosting, posting);
        return it->second;
    }
    std::size_t Alone(std::size_t posting)
    {
        groups_.push_back({kNone, posting, 0});
        return groups_.size() - 1;
    }
    std::vector<Group>& Groups() { return groups_; }

private:
    static std::uint64_t Pair(std::size_t name, std::size_t phone)
    {
        // Both numbers are below the count of postings (kNone becomes 0xFFFFFFFF).
        return (std::uint64_t{static_cast<std::uint32_t>(name)} << 32) | static_cast<std::uint32_t>(phone);
    }
    std::unordered_map<std::uint64_t, std::size_t> byNameAndPhone_;
    std::vector<Group> groups_;
};

// For each name, the group with a telephone number that has the most postings (ties: the first made).
std::unordered_map<std::size_t, std::size_t> BusiestGroupOfName(const std::vector<Group>& groups)
{
    std::unordered_map<std::size_t, std::size_t> busiest;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].name == kNone || groups[g].phonePostings == 0)
            continue;
        const auto [it, made] = busiest.try_emplace(groups[g].name, g);
        if (!made && groups[g].phonePostings > groups[it->second].phonePostings)
            it->second = g;
    }
    return busiest;
}

// Renumbers the groups in the order of their first posting.
void NumberByFirstPosting(const std::vector<Group>& groups, std::vector<std::size_t>& groupOf)
{
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return groups[a].firstPosting < groups[b].firstPosting; });
    std::vector<std::size_t> number(groups.size());
    for (std::size_t n = 0; n < order.size(); ++n)
        number[order[n]] = n;
    for (std::size_t& g : groupOf)
        g = number[g];
}

} // namespace

std::vector<std::size_t> GroupByCompany(std::span<const CompanyIdentity> postings)
{
    return GroupByCompany(postings.size(), [&](std::size_t p) { return postings[p]; });
}

std::vector<std::size_t> GroupByCompany(std::size_t count,
                                        const std::function<CompanyIdentity(std::size_t)>& identityOf)
{
    const PostingKeys keys = NumberKeys(count, identityOf);
    Grouping grouping;
    std::vector<std::size_t> groupOf(count, kNone);
    // Postings with a telephone number first, so that those of a name without one know where to go.
    for (std::size_t p = 0; p < count; ++p) {
        if (keys.phone[p] == kNone)
            continue;
        groupOf[p] = grouping.GroupOf(keys.name[p], keys.phone[p], p);
        ++grouping.Groups()[groupOf[p]].phonePostings;
    }
    const auto busiest = BusiestGroupOfName(grouping.Groups());
    for (std::size_t p = 0; p < count; ++p) {
        if (groupOf[p] != kNone)
            continue;
        if (keys.name[p] == kNone) {
            groupOf[p] = grouping.Alone(p);
        } else if (const auto it = busiest.find(keys.name[p]); it != busiest.end()) {
            groupOf[p] = it->second;
            Group& g = grouping.Groups()[it->second];
            g.firstPosting = std::min(g.firstPosting, p);
        } else {
            groupOf[p] = grouping.GroupOf(keys.name[p], kNone, p);
        }
    }
    NumberByFirstPosting(grouping.Groups(), groupOf);
    return groupOf;
}

} // namespace tovaro
