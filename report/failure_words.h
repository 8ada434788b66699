#pragma once
// The words for each kind of failed page, in one table: English and Japanese for the command line
// and the report, the window's connection test, and the name the JSON report gives the kind.

#include <string>
#include <string_view>

#include "common/download.h"
#include "crawl/run_outcome.h"

namespace tovaro {

struct FailureWords {
    DownloadFailure kind;
    std::string_view name;     // in the JSON report: "timed-out", "http-status", ...
    std::string_view english;  // empty: the page's reason says it all
    std::string_view japanese; // what a Japanese reader is told
    bool withReason;           // the page's reason (the transfer's own text) follows in brackets
    std::string_view advice;   // what the user can do about it, in Japanese; empty: nothing to say
};

// The row of `kind`; Other's for a kind the table has not.
const FailureWords& WordsOf(DownloadFailure kind);

// Why `page` failed, for a reader: the kind's words, then its reason in brackets where it adds to
// them. English keeps the reason as it is where the kind has no words of its own.
std::string FailureText(const FailedPage& page, bool japanese);

} // namespace tovaro
