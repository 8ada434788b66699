#pragma once
// Deterministic randomness: every page draws from a generator seeded by (seed, kind, key), so the
// same seed gives the same pages whatever the order of requests. Nothing here fails.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tovaro::sample_site {

// A 64-bit mix of `x` (the finaliser of a split-mix generator).
std::uint64_t Mix(std::uint64_t x);

// A hash of (seed, tag, key); `tag` tells apart draws for the same key.
std::uint64_t HashKey(std::uint64_t seed, std::string_view tag, std::string_view key);

// A number in [0, 1) drawn from (seed, tag, key): a key is picked for a share P when it is below P.
double UnitDraw(std::uint64_t seed, std::string_view tag, std::string_view key);

struct Rng {
    std::uint64_t state;

    std::uint64_t Next() { return Mix(state += 0x9E3779B97F4A7C15ULL); }
    // A number in [lo, hi].
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool Chance(int percent) { return Range(0, 99) < percent; }
    std::string Pick(std::span<const std::string_view> items)
    {
        return std::string(items[static_cast<std::size_t>(Range(0, static_cast<int>(items.size()) - 1))]);
    }
    // `count` digits, each from `lowest` to '9'.
    std::string Digits(int count, char lowest = '1');
};

Rng MakeRng(std::uint64_t seed, std::string_view tag, std::string_view key);

} // namespace tovaro::sample_site
