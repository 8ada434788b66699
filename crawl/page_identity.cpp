/*
 * Tells whether a detail page belongs to a posting other than the one asked for, by comparing the
 * posting named in the page's canonical link with the one named by the asked path.
 * CanonicalAddress pulls the href out of the head, and NameOf reduces an address or path to a kind
 * and a number. AnotherPostingsPage compares the two and gives no reason whenever either side
 * names no number.
 */
#include "crawl/page_identity.h"

#include <algorithm>
#include <optional>

namespace tovaro {

namespace {

constexpr std::string_view kCanonical = "rel=\"canonical\"";
constexpr std::string_view kHref = "href=\"";

// Which posting an address or path names: its first path segment (the kind of posting) and its last
// segment of digits (the posting's number).
struct PostingName {
    std::string_view kind, number;
    bool operator==(const PostingName&) const = default;
};

std::string_view PathOf(std::string_view address)
{
    if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos) {
        const std::size_t path = address.find('/', scheme + 3);
        address = path == std::string_view::npos ? std::string_view() : address.substr(path);
    }
    return address.substr(0, address.find_first_of("?#"));
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<PostingName> NameOf(std::string_view address)
{
    std::string_view path = PathOf(address);
    PostingName name;
    // For "/jobdetail/12345/" the segments are "", "jobdetail", "12345" and "", giving kind
    // "jobdetail" and number "12345"; a later all-digit segment replaces an earlier one.
    for (std::size_t at = 0; at < path.size();) {
        // Past the last slash find returns npos, which is clamped to the path's end so the loop
        // stops.
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, end - at);
        if (!segment.empty() && name.kind.empty())
            name.kind = segment;
        if (AllDigits(segment))
            name.number = segment;
        at = end + 1;
    }
    if (name.number.empty())
        return std::nullopt;
    return name;
}

} // namespace

std::string_view CanonicalAddress(std::string_view page)
{
    // Only the head is searched (the whole page when it has no "</head>"), and only the first
    // rel="canonical" in it.
    const std::string_view head = page.substr(0, page.find("</head>"));
    const std::size_t rel = head.find(kCanonical);
    if (rel == std::string_view::npos)
        return {};
    // The tag is bounded around the attribute, so href may come before or after rel.
    const std::size_t open = head.rfind('<', rel);
    const std::size_t close = head.find('>', rel);
    if (open == std::string_view::npos || close == std::string_view::npos)
        return {};
    const std::string_view tag = head.substr(open, close - open);
    const std::size_t href = tag.find(kHref);
    if (href == std::string_view::npos)
        return {};
    const std::size_t start = href + kHref.size();
    const std::size_t end = tag.find('"', start);
    // The result is a view into `page` and is valid only while `page` is.
    return end == std::string_view::npos ? std::string_view() : tag.substr(start, end - start);
}

std::string AnotherPostingsPage(std::string_view page, std::string_view askedPath)
{
    const std::string_view canonical = CanonicalAddress(page);
    const std::optional<PostingName> stated = NameOf(canonical);
    const std::optional<PostingName> asked = NameOf(askedPath);
    // A page or path without a number cannot be told apart, so it is taken as the posting asked
    // for.
    if (!stated || !asked || *stated == *asked)
        return {};
    return "another posting's page: " + std::string(canonical);
}

} // namespace tovaro
