#include "romanize.h"

#include <array>
#include <vector>

namespace tovaro::dbgen {
namespace {

constexpr char32_t kFirstKana = U'ぁ';
constexpr char32_t kLastKana = U'ん';

// Romanised form of each hiragana from "ぁ" (U+3041) to "ん" (U+3093); "っ" has none of its own.
// clang-format off
constexpr std::array<std::string_view, kLastKana - kFirstKana + 1> kKana = {
    "a",  "a",  "i",  "i",  "u",  "u",  "e",  "e",  "o",  "o",                   // ぁ - お
    "ka", "ga", "ki", "gi", "ku", "gu", "ke", "ge", "ko", "go",                   // か - ご
    "sa", "za", "shi", "ji", "su", "zu", "se", "ze", "so", "zo",                  // さ - ぞ
    "ta", "da", "chi", "ji", "",  "tsu", "zu", "te", "de", "to", "do",           // た - ど
    "na", "ni", "nu", "ne", "no",                                                // な - の
    "ha", "ba", "pa", "hi", "bi", "pi", "fu", "bu", "pu", "he", "be", "pe", "ho", "bo", "po", // は - ぽ
    "ma", "mi", "mu", "me", "mo",                                                // ま - も
    "ya", "ya", "yu", "yu", "yo", "yo",                                          // ゃ - よ
    "ra", "ri", "ru", "re", "ro",                                                // ら - ろ
    "wa", "wa", "i",  "e",  "o",  "n",                                           // ゎ - ん
};
// clang-format on

bool IsSmallY(char32_t c)
{
    return c == U'ゃ' || c == U'ゅ' || c == U'ょ';
}

// Decodes UTF-8 into code points; nullopt for a malformed sequence.
std::optional<std::u32string> DecodeUtf8(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// The syllable that starts at `i`: one kana, or an i-row kana with a small "ゃ", "ゅ" or "ょ".
// Sets `used` to the number of kana it takes.
std::string Syllable(const std::u32string& kana, std::size_t i, std::size_t& used)
{
    const std::string_view base = kKana[kana[i] - kFirstKana];
    used = 1;
    if (i + 1 < kana.size() && IsSmallY(kana[i + 1]) && base.size() >= 2 && base.back() == 'i') {
        used = 2;
        const std::string_view stem = base.substr(0, base.size() - 1);
        const char vowel = kKana[kana[i + 1] - kFirstKana].back();
        const bool palatal = stem.ends_with("sh") || stem.ends_with("ch") || stem == "j";
        return std::string(stem) + (palatal ? "" : "y") + vowel;
    }
    return std::string(base);
}

// True when the kana at `i` only lengthens the vowel just written.
bool LengthensVowel(char lastVowel, const std::u32string& kana, std::size_t i)
{
    if (i >= kana.size())
        return false;
    return (lastVowel == 'o' && (kana[i] == U'う' || kana[i] == U'お')) || (lastVowel == 'u' && kana[i] == U'う');
}

} // namespace

std::optional<std::string> RomanizeHiragana(std::string_view utf8)
{
    const auto kana = DecodeUtf8(utf8);
    if (!kana)
        return std::nullopt;
    for (const char32_t c : *kana)
        if (c < kFirstKana || c > kLastKana)
            return std::nullopt;

    std::string out;
    bool doubleNext = false;
    for (std::size_t i = 0; i < kana->size();) {
        if ((*kana)[i] == U'っ') {
            doubleNext = true;
            ++i;
            continue;
        }
        std::size_t used = 0;
        std::string syllable = Syllable(*kana, i, used);
        i += used;
        if (doubleNext && syllable != "n" && syllable.find_first_not_of("aiueo") == 0)
            out += syllable.starts_with("ch") ? 't' : syllable.front();
        doubleNext = false;
        out += syllable;
        if (LengthensVowel(syllable.back(), *kana, i))
            ++i;
    }
    return out;
}

} // namespace tovaro::dbgen
