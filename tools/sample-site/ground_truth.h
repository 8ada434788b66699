#pragma once
// The ground-truth file: one JSON object per page served, UTF-8, telling what a correct reader
// takes from that response. Nothing here fails.
//
//   {"kind":"detail"|"hw-detail","path":"/jobdetail/123/","fault":FAULT,"row":[29 strings]}
//     the CSV row a correct reader writes for that response, in column order, as the CSV holds it
//     once converted from Shift-JIS to UTF-8 and unquoted; 指定エリア and 指定職種 (columns 2 and 3)
//     are left empty for the caller to fill from its search; 掲載ページURL is the base address
//     followed by the path. A page that did not arrive gives the row of a page that did not arrive
//     (only 掲載ページURL, and 応募先 for a service page): it failed, was reset or cut short, was
//     redirected to another host, was busy (503), had a body without end (its content never comes)
//     or found the site dead. A stalled page gives its full row: it is what a reader gets when it
//     waits out the stall. A big page (padded) arrives when its body is at most 32 MiB, the most a
//     reader keeps; a longer one has its content past that, and gives the row of a page that did
//     not arrive.
//     An unmarked page (a redesign renamed every marker) gives, when it arrives, the row of a reader
//     that found nothing on it; its FAULT is "unmarked" unless the response had a fault of its own
//     (a stalled one says "stall"). A data item renamed on every page (--rename-field) is empty in
//     the row. A posting with characters that have no Shift-JIS form (--odd-chars-rate) also gives,
//     when its content arrives, "utf8":[29 strings] before "row": the same row with those
//     characters standing as themselves in 会社名（店舗名） and 求人内容, where the row (the CSV)
//     has "?".
//   {"kind":"search","path":"...","fault":"...","total":N,"visits":["/jobdetail/1/","/hw-jobdetail/2/"]}
//     the total the result page reports and the detail paths a correct reader visits, in order;
//     a result page of the population (the default) also gives ,"matches":["/jobdetail/1/",...]:
//     every posting the search selects, in path order, so that the postings the site holds for a
//     set of searches are the union of their matches.
//   {"kind":"not-found","path":"...","fault":"none"|"dead"} for a 404.
//
// FAULT is "none", "unmarked", "fail", "reset", "truncate", "stall", "redirect", "endless", "big",
// "busy" or "dead". A busy path's line says "busy" for each 503 answer and "none" once its page is served;
// "dead" is the request that found the site dead; the requests refused after it have no line.

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/sample-site/faults.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// Whether a correct reader gets the content of a page served with `fault`, in a body `bodyBytes`
// long (only a big page's length matters).
bool ContentArrives(Fault fault, std::uint64_t bodyBytes);

// One line of the ground-truth file (JSON, no line end) for a page served with `fault` in a body
// `bodyBytes` long. A page whose content does not arrive gives the row a reader writes for a page
// that did not arrive, and a result page that did not arrive gives no visits.
std::string TruthLine(const Page& page, Fault fault, std::string_view baseUrl, std::uint64_t bodyBytes = 0);

} // namespace tovaro::sample_site
