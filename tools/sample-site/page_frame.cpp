/*
 * Joins a Frame into page bytes: head, then prefetch padding up to the target length, then the
 * optional broken-byte lines, then body, last line and a newline. HeadLines, DataLine and Q build
 * the pieces that pages put into a frame. Assemble also reports cutAt, the middle of the head,
 * after which PaddedBody splices its own padding.
 */
#include "tools/sample-site/page_frame.h"

#include <algorithm>
#include <cstdio>

#include "tools/sample-site/text_rules.h"

namespace tovaro::sample_site {

namespace {

// Writes whole lines until at least `bytes` is reached, so it can overshoot by less than one line.
// The hex field is always eight digits, so every line has the same length, and each line takes one
// Rng draw.
std::string PaddingLines(std::size_t bytes, Rng& rng)
{
    std::string out;
    out.reserve(bytes + 128);
    char line[128];
    while (out.size() < bytes) {
        const int n = std::snprintf(line, sizeof line,
                                    "<link rel=\"prefetch\" href=\"/_next/static/chunks/%08llx.js\" as=\"script\">\n",
                                    static_cast<unsigned long long>(rng.Next() & 0xFFFFFFFFULL));
        out.append(line, static_cast<std::size_t>(n));
    }
    return out;
}

std::string BrokenBytesLines()
{
    std::string out = "<meta name=\"build-id\" content=\"";
    out += "\xC3\x28\xFF\xFE\xE2\x82 \xF0\x9F\x98 \x80\xBF";
    out += "\">\n<!-- ";
    // Each NUL is followed by more than a download chunk of filler, so whatever a reader drops
    // after it stays inside this comment.
    for (int i = 0; i < 2; ++i) {
        out += '\0';
        out.append(1500, 'x');
    }
    out += " -->\n";
    return out;
}

} // namespace

std::string Assemble(const Frame& frame, const SiteOptions& options, std::size_t minBytes, Rng& rng, std::size_t& cutAt)
{
    std::string extra = options.badUtf8 ? BrokenBytesLines() : std::string();
    // The final 1 is the newline after the last line.
    const std::size_t bare = frame.head.size() + extra.size() + frame.body.size() + frame.lastLine.size() + 1;
    // For example, pageKb 64 with a smaller minBytes gives a target of 65536 bytes.
    const std::size_t target = std::max(options.pageKb * 1024, minBytes);
    // When the frame already reaches the target there is no padding, and no Rng draw.
    std::string padding = target > bare ? PaddingLines(target - bare, rng) : std::string();

    std::string page;
    page.reserve(bare + padding.size());
    page += frame.head;
    cutAt = page.size() / 2; // inside the head, which holds no marker
    page += padding;
    page += extra;
    page += frame.body;
    page += frame.lastLine;
    page += '\n';
    return page;
}

// The canonical link is left out when `canonical` is empty.
std::string HeadLines(std::string_view title, std::string_view canonical)
{
    std::string h = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    h += title;
    h += " | トヴァロ</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    if (!canonical.empty())
        h += "<link rel=\"canonical\" href=\"" + std::string(canonical) + "\">\n";
    h += "<link rel=\"stylesheet\" href=\"/_next/static/css/4c1d2e.css\">\n";
    return h;
}

// Items are expected already quoted, as Q does. The fixed tail closes the pushed array, the
// script, the body and the document, so this line must be the page's last.
std::string DataLine(const std::vector<std::string>& items)
{
    std::string line = "<script>self.__next_f.push([1,";
    line += Join(items, ",");
    line += ",\\\"]\\n\"])</script></body></html>";
    return line;
}

// Only wraps `text` in backslash-escaped quotes; quotes inside `text` are not escaped.
std::string Q(std::string_view text)
{
    return "\\\"" + std::string(text) + "\\\"";
}

} // namespace tovaro::sample_site
