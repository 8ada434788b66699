#pragma once
// The search address of one place and category: area path, job path and option part.

#include <array>
#include <string>
#include <string_view>

#include "crawl/search_snapshot.h"
#include "refdata/reference_database.h"

namespace tovaro {

// Employment types, free word and sort order as address segments, e.g. "btp1-btp3/wrd%e6%9d%b1/srt2/".
std::string BuildOptionPart(const SearchSnapshot& snapshot);
// The same for types, a free word and a sort order (0..5) of their own.
std::string BuildOptionPart(const std::array<bool, 7>& employmentTypes, const SjisText& freeWord, int sortOrder);

// Form encoding of a UTF-8 text: letters, digits and !$'()*-.@_ stay, a space becomes "+", every
// other byte "%xx" in lower-case hexadecimal.
std::string UrlFormEncode(std::string_view utf8);

// The area path of a prefecture's or a city's row: "<areaCtgr>/jlist/<areaAlpha>/", then "<cityAlpha>/"
// for a city.
std::string AreaPath(const AreaPartRow& row);

// The search path below the site's root: area path, job path ("code/") and option part.
std::string SearchPath(std::string_view areaPath, std::string_view jobCode, std::string_view optionPart);

// The caption of one search: [prefecture] place " : " [parent " > "] category.
SjisText BuildConditionText(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place,
                            const SearchSnapshot::Category& category);

} // namespace tovaro
