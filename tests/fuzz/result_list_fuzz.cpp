// A result page: the last line's tokens, the total, and the walk over the detail links; the
// comma tokenizer's two forms on the raw bytes.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "crawl/result_list.h"
#include "fuzz_checks.h"

namespace {

using namespace tovaro;
using namespace tovaro::fuzz;

bool Within(std::string_view inner, std::string_view outer)
{
    return std::less_equal<>()(outer.data(), inner.data()) &&
           std::less_equal<>()(inner.data() + inner.size(), outer.data() + outer.size());
}

// Both forms give the same items; each view lies in the text or in one of the undone quoted items.
void CheckDelimited(std::string_view text)
{
    DelimitedItems split;
    SplitDelimitedText(text, split);
    const std::vector<std::string> copies = SplitDelimitedText(text);
    FUZZ_CHECK(copies.size() == split.items.size());
    FUZZ_CHECK(std::equal(copies.begin(), copies.end(), split.items.begin()));
    FUZZ_CHECK(text.empty() == split.items.empty());
    for (const std::string_view item : split.items) {
        if (item.empty())
            continue;
        const bool inText = Within(item, text);
        const bool inUnquoted = std::any_of(split.unquoted.begin(), split.unquoted.end(),
                                            [&](const std::string& u) { return Within(item, u); });
        FUZZ_CHECK(inText || inUnquoted);
    }
}

// "/" first, no double quote, and a backslash only as the second byte of a two-byte character.
void CheckPath(std::string_view path)
{
    FUZZ_CHECK(!path.empty() && path.front() == '/');
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t len = CharLength(path, i);
        FUZZ_CHECK(len == 2 || (path[i] != '"' && path[i] != '\\'));
        i += len;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = AsText(data, size);
    CheckDelimited(input);

    const std::string cleaned = CleanLink(input);
    FUZZ_CHECK(cleaned.find('"') == std::string::npos);
    FUZZ_CHECK(TrimView(cleaned).size() == cleaned.size());

    const std::atomic<bool> stop{false};
    const std::vector<std::string> tokens = ResultLineTokens(SplitLines(std::string(input)));
    const int total = ReadListTotal(tokens, stop);
    int done = 0;
    WalkResultLinks(tokens, done, total, stop, [&](const DetailLink& link) {
        CheckPath(link.path);
        ++done;
        return true;
    });
    // The walk stops once the total is reached; it looks at one token before the first check.
    FUZZ_CHECK(done <= std::max(total, 1));
    return 0;
}
