#pragma once
// Text made safe for the report's two forms. The site's texts may hold anything: markup, quotes,
// control bytes, broken UTF-8.

#include <string>
#include <string_view>

namespace tovaro {

// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// A JSON string literal, quotes included: valid UTF-8, with quotes, backslashes and control
// characters escaped.
std::string JsonString(std::string_view text);

// Text for HTML element content or a quoted attribute value: valid UTF-8, with & < > " ' escaped.
std::string HtmlText(std::string_view text);

} // namespace tovaro
