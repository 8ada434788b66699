/*
 * Sizes and serves a body made of a page with padding spliced in after the line holding
 * Page::cutAt. PaddingFor picks the padding length, and the constructor fixes the splice point.
 * Read walks three regions, the page before the splice, the padding, then the rest of the page, by
 * translating offsets, so any window is produced without building the whole body.
 */
#include "tools/sample-site/padded_body.h"

#include <algorithm>
#include <string_view>

namespace tovaro::sample_site {

namespace {

// Padding is this line over and over, after as many spaces as make up a length it does not divide.
constexpr std::string_view kPaddingLine =
    "<link rel=\"prefetch\" href=\"/_next/static/chunks/framework-9f3a.js\" as=\"script\">\n";

} // namespace

// For example, with a page of 100000 bytes and a body of 33554500, the plain gap is 33454500. That
// is below kReaderBodyCap, 33554432, so the cap is used instead and the body comes out 33654432
// bytes.
std::uint64_t PaddingFor(std::size_t pageBytes, std::uint64_t bodyBytes)
{
    const std::uint64_t padding = bodyBytes > pageBytes ? bodyBytes - pageBytes : 0;
    return bodyBytes > kReaderBodyCap ? std::max(padding, kReaderBodyCap) : padding;
}

// insertAt_ is the first newline at or after cutAt, or the page end when there is none; the body
// above then steps past that newline. For example, with cutAt 10 and a newline at 15, the padding
// starts at 16.
PaddedBody::PaddedBody(const Page& page, std::optional<std::uint64_t> padBytes)
    : page_(page.body), insertAt_(std::min(page.body.find('\n', page.cutAt), page.body.size())), padBytes_(padBytes)
{
    if (insertAt_ < page_.size())
        ++insertAt_; // the start of the next line
}

std::optional<std::uint64_t> PaddedBody::Size() const
{
    if (!padBytes_)
        return std::nullopt;
    return page_.size() + *padBytes_;
}

void PaddedBody::Read(std::uint64_t offset, std::size_t max, std::string& out) const
{
    // For endless padding padEnd is UINT64_MAX, so the final branch is never reached and reads
    // never come up short.
    const std::uint64_t padEnd = padBytes_ ? insertAt_ + *padBytes_ : UINT64_MAX;
    while (max > 0) {
        std::size_t n = 0;
        if (offset < insertAt_) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(max, insertAt_ - offset));
            out.append(page_, static_cast<std::size_t>(offset), n);
        } else if (offset < padEnd) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(max, padEnd - offset));
            ReadPadding(offset - insertAt_, n, out);
        } else {
            // Maps a body offset past the padding back to a page offset by subtracting the padding
            // length.
            const std::uint64_t at = offset - (padEnd - insertAt_);
            if (at >= page_.size())
                return;
            n = static_cast<std::size_t>(std::min<std::uint64_t>(max, page_.size() - at));
            out.append(page_, static_cast<std::size_t>(at), n);
        }
        offset += n;
        max -= n;
    }
}

void PaddedBody::ReadPadding(std::uint64_t offset, std::size_t count, std::string& out) const
{
    // The spaces come first so that the lines after them fill the padding exactly. For a line
    // length L and padBytes of 3L+5, that is 5 spaces then three whole lines. Endless padding has
    // no spaces.
    const std::uint64_t spaces = padBytes_ ? *padBytes_ % kPaddingLine.size() : 0;
    while (count > 0) {
        std::size_t n = 0;
        if (offset < spaces) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(count, spaces - offset));
            out.append(n, ' ');
        } else {
            const auto at = static_cast<std::size_t>((offset - spaces) % kPaddingLine.size());
            n = std::min(count, kPaddingLine.size() - at);
            out.append(kPaddingLine.substr(at, n));
        }
        offset += n;
        count -= n;
    }
}

} // namespace tovaro::sample_site
