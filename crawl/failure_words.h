#pragma once
// A failed page's reason in Japanese, for the report and the command line in Japanese. The reasons
// themselves stay English (the journal and the JSON report keep them as they are).

#include <string>
#include <string_view>

namespace tovaro {

// `reason` (RetryPolicy::Failure's, the download's, a stop's) in Japanese: a known reason in plain
// words, the transfer's own text after it in brackets; "HTTP 503" and anything unknown as it is.
std::string ReasonInJapanese(std::string_view reason);

} // namespace tovaro
