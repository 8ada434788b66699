#pragma once
// Hepburn romanisation of hiragana readings, for the address segments of the reference data.

#include <optional>
#include <string>
#include <string_view>

namespace tovaro::dbgen {

// Lower-case ASCII Hepburn without macrons: "ん" is always "n", "っ" doubles the next consonant
// ("tch" before "ch"), and the long vowels "おう", "おお" and "うう" are written once
// ("とうきょう" -> "tokyo", "おおいた" -> "oita"). Nullopt when the text holds anything but
// hiragana.
std::optional<std::string> RomanizeHiragana(std::string_view utf8);

} // namespace tovaro::dbgen
