// Which posting a detail page says it is, against the one asked for.

#include "crawl/page_identity.h"

#include <string>

#include <gtest/gtest.h>

namespace tovaro {
namespace {

// Each case puts its own head into one shared page. The body always links posting 2 in an anchor,
// so the cases that expect false also show that the anchor is never read as the page's address.
TEST(PageIdentity, TheCanonicalAddressNamesThePosting)
{
    struct Case {
        const char* name;
        std::string head;
        const char* asked;
        // True when the page names a posting other than the one asked for. A missing, numberless
        // or unclosed canonical link gives false, the same as a match.
        bool another;
    };
    const std::string body = "</head>\n<body><a href=\"/jobdetail/2/\">関連</a></body>";
    // clang-format off
    const Case cases[] = {
        {"the same posting",         "<link rel=\"canonical\" href=\"https://site.test/jobdetail/1/\">", "/jobdetail/1/", false},
        {"another number",           "<link rel=\"canonical\" href=\"https://site.test/jobdetail/2/\">", "/jobdetail/1/", true},
        {"another kind",             "<link rel=\"canonical\" href=\"https://site.test/hw-jobdetail/1/\">", "/jobdetail/1/", true},
        {"href before rel",          "<link href=\"https://site.test/jobdetail/2/\" rel=\"canonical\">", "/jobdetail/1/", true},
        {"a query and no last slash", "<link rel=\"canonical\" href=\"https://site.test/jobdetail/1?from=list\">", "/jobdetail/1/", false},
        {"a path without host",      "<link rel=\"canonical\" href=\"/jobdetail/2/\">", "/jobdetail/1/", true},
        {"no canonical address",     "<link rel=\"stylesheet\" href=\"/jobdetail/2/\">", "/jobdetail/1/", false},
        {"a canonical without number", "<link rel=\"canonical\" href=\"https://site.test/maintenance/\">", "/jobdetail/1/", false},
        {"an unclosed tag",          "<link rel=\"canonical\" href=\"https://site.test/jobdetail/2/", "/jobdetail/1/", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The head always lands before the body's "</head>", so each case's link is inside the
        // head.
        const std::string page = "<html><head>\n" + c.head + "\n" + body;
        // Only emptiness is checked, so the wording of the returned reason is left open. Example:
        // the canonical ".../jobdetail/1?from=list", asked as "/jobdetail/1/", counts as the same
        // posting, so neither the query nor the missing last slash matters.
        EXPECT_EQ(!AnotherPostingsPage(page, c.asked).empty(), c.another);
    }
    // Only the head counts: a canonical link in the body (a related posting's card) does not.
    EXPECT_EQ(CanonicalAddress("<head></head><link rel=\"canonical\" href=\"/jobdetail/2/\">"), "");
}

} // namespace
} // namespace tovaro
