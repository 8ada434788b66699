#pragma once
// Whether a detail page is the posting asked for, where the page says which posting it is.

#include <string>
#include <string_view>

namespace tovaro {

// The address a page's head names as its own (`<link rel="canonical" href="...">`); empty when it
// names none.
std::string_view CanonicalAddress(std::string_view page);

// Why `page` (UTF-8, as the site sent it) is not the posting at `askedPath` ("/jobdetail/12345/"):
// its canonical address is of another kind of posting or carries another number. Empty when it is
// the posting, or when the page does not say (no canonical address, or one without a number).
std::string AnotherPostingsPage(std::string_view page, std::string_view askedPath);

} // namespace tovaro
