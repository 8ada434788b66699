#pragma once
// The frame every generated page shares: head (with padding and, on request, broken bytes), body,
// and the last line, which carries the page data the reader parses. Nothing here fails.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample-site/site_page.h"
#include "tools/sample-site/site_random.h"

namespace tovaro::sample_site {

struct Frame {
    std::string head; // from <!DOCTYPE to the line before </head>
    std::string body; // from </head> up to, not including, the last line
    std::string lastLine;
};

// The page bytes: the frame padded to options.pageKb KiB or `minBytes`, whichever is larger, with
// the broken-bytes lines when options.badUtf8. Padding draws from `rng`. `cutAt` receives an offset
// inside the head.
std::string Assemble(const Frame& frame, const SiteOptions& options, std::size_t minBytes, Rng& rng,
                     std::size_t& cutAt);

// The head lines of a page titled `title`; a detail page names its own address (`canonical`) as
// the real site's do.
std::string HeadLines(std::string_view title, std::string_view canonical = {});

// From the end of the head to the start of the page's own content, and from its end on.
inline constexpr std::string_view kBodyOpen = "</head>\n<body>\n<div id=\"__next\">\n"
                                              "<header class=\"_header_k2j9\"><a class=\"_logo_m3n4\" href=\"/\">"
                                              "トヴァロ</a></header>\n<main class=\"_main_p5q6\">\n";
inline constexpr std::string_view kBodyClose = "</main>\n<footer class=\"_footer_q7r8\"><p class=\"_copy_s9t0\">"
                                               "© Tovaro</p></footer>\n</div>\n";

// The page data line: items joined by commas, in a script element.
std::string DataLine(const std::vector<std::string>& items);

// `text` as a quoted item of the page data.
std::string Q(std::string_view text);

} // namespace tovaro::sample_site
