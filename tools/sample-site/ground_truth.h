#pragma once
// The ground-truth file: one JSON object per page served, UTF-8, telling what a correct reader
// takes from that response. Nothing here fails.
//
//   {"kind":"detail"|"hw-detail","path":"/jobdetail/123/","fault":"none"|"fail"|"reset"|"truncate"|"stall",
//    "row":[29 strings]}
//     the CSV row a correct reader writes for that response, in column order, as the CSV holds it
//     once converted from Shift-JIS to UTF-8 and unquoted; 指定エリア and 指定職種 (columns 2 and 3)
//     are left empty for the caller to fill from its search; 掲載ページURL is the base address
//     followed by the path. A page that failed, was reset or was cut short gives the row of a page
//     that did not arrive (only 掲載ページURL, and 応募先 for a service page). A stalled page gives
//     its full row: it is what a reader gets when it waits out the stall.
//   {"kind":"search","path":"...","fault":"...","total":N,"visits":["/jobdetail/1/","/hw-jobdetail/2/"]}
//     the total the result page reports and the detail paths a correct reader visits, in order.
//   {"kind":"not-found","path":"...","fault":"none"} for a 404.

#include <string>
#include <string_view>

#include "tools/sample-site/faults.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// One line of the ground-truth file (JSON, no line end) for a page served with `fault`.
// A page that failed, was reset or was cut short gives the row a reader writes for a page
// that did not arrive, and a result page that did not arrive gives no visits.
std::string TruthLine(const Page& page, Fault fault, std::string_view baseUrl);

} // namespace tovaro::sample_site
