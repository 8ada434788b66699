#pragma once
// Detail pages after a redesign: the same content, with the class names, headings and page data
// keys a reader looks for spelled differently. Works on a drawn page's frame; nothing here fails.

#include <set>
#include <string>

#include "tools/sample-site/page_frame.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// The layout faults of a drawn detail page of `kind` (Detail or HwDetail), applied to its frame and
// to the row a correct reader writes for it.
//
// `unmarked`: every marker a reader looks for spelled differently (an ordinary page's classes,
// headings and page data keys; a service page's classes and headings, and its title no longer an
// <h1>): a reader takes nothing from it (from a service page only its mark in 応募先).
//
// Otherwise each of `renamed` (names of kRenameableFields) changes the one marker of its field: on
// an ordinary page its page data key, spelled as the redesign spells it; on a service page the
// salary heading is renamed, the company name (which a reader takes by its place before the title)
// moves above the header and leaves an empty paragraph in its place, and there is no fax.
void ApplyLayoutFaults(PageKind kind, bool unmarked, const std::set<std::string>& renamed, Frame& frame, Page& page);

} // namespace tovaro::sample_site
