/*
 * Turns a (seed, tag, key) triple into a 64-bit state and a generator built on it, so each page's
 * draws depend on those three values alone.
 */
#include "tools/sample-site/site_random.h"

namespace tovaro::sample_site {

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t HashKey(std::uint64_t seed, std::string_view tag, std::string_view key)
{
    std::uint64_t h = 0xCBF29CE484222325ULL;
    auto feed = [&h](std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001B3ULL;
        }
        // Feeding 0xFF after each string marks where it ends, so tag "ab" with key "c" hashes
        // apart from "a" with "bc".
        h ^= 0xFF;
        h *= 0x100000001B3ULL;
    };
    feed(tag);
    feed(key);
    return Mix(h ^ Mix(seed));
}

double UnitDraw(std::uint64_t seed, std::string_view tag, std::string_view key)
{
    // The top 53 bits, divided by 2^53, give a double that never rounds up to 1.
    return static_cast<double>(HashKey(seed, tag, key) >> 11) / 9007199254740992.0;
}

std::string Rng::Digits(int count, char lowest)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char>(Range(lowest, '9'));
    return s;
}

Rng MakeRng(std::uint64_t seed, std::string_view tag, std::string_view key)
{
    return Rng{HashKey(seed, tag, key)};
}

} // namespace tovaro::sample_site
