// A result page: the last line's tokens, the total, and the walk over the detail links; the
// comma tokenizer on the raw bytes against a plain reference.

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

// The comma grammar written out plainly, the whole line at once: the reference the reader must match.
std::vector<std::string> ReferenceItems(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            std::size_t j = i + 1;
            for (;;) { // to the next single quote; a doubled one stands for one
                while (j < n && text[j] != '"')
                    item += text[j++];
                if (j + 1 < n && text[j + 1] == '"') {
                    item += '"';
                    j += 2;
                    continue;
                }
                break;
            }
            i = std::min(j + 1, n);
        } else {
            while (i < n && text[i] != ',')
                item += text[i++];
        }
        items.push_back(item);
        if (i < n && text[i] == ',' && ++i == n)
            items.emplace_back();
    }
    return items;
}

// The reader gives the reference's items whether it reads them one by one (letting each go) or
// looks ahead and back as the data-line walk does.
void CheckDelimited(std::string_view text)
{
    const std::vector<std::string> expected = ReferenceItems(text);
    FUZZ_CHECK(SplitDelimitedText(text) == expected);
    DelimitedReader reader;
    reader.Reset(text);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        reader.Forget(i == 0 ? 0 : i - 1);
        FUZZ_CHECK(reader.Has(i));
        FUZZ_CHECK(reader[i] == expected[i]);
        if (i > 0)
            FUZZ_CHECK(reader[i - 1] == expected[i - 1]);
        const std::size_t ahead = std::min(i + 15, expected.size() - 1);
        FUZZ_CHECK(reader.Has(ahead) && reader[ahead] == expected[ahead]);
    }
    FUZZ_CHECK(!reader.Has(expected.size()));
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

    const std::string cleaned = CleanLink(SjisView(input));
    FUZZ_CHECK(cleaned.find('"') == std::string::npos);
    FUZZ_CHECK(TrimView(cleaned).size() == cleaned.size());

    const std::atomic<bool> stop{false};
    const SjisText line = ResultLine(input);
    const SjisView tokens = line;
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
