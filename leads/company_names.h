#pragma once
// Which postings are one company. Two postings are one company when their company names agree once
// normalised (CompanyNameKey) and, when both carry a telephone number, its digits agree too
// (TelephoneDigits). Postings without a company name are grouped by telephone number alone; postings
// with neither stay companies of their own. All texts are UTF-8.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

// NFKC of the text for the characters of the Basic Multilingual Plane (full-width letters and digits,
// half-width katakana, enclosed and squared forms, compatibility ideographs ...), with a kana and a
// following voiced or semi-voiced sound mark composed into one character (half-width ｶﾞ is ガ).
// Other combining sequences, and characters beyond the plane, stay as they are; a malformed byte is
// kept as it is.
std::string NormalizeNfkc(std::string_view utf8);

// The name that company names are compared by: NFKC, then every kind of space removed, then every
// legal-form mark removed wherever it stands: 株式会社 and 有限会社, and (株) and (有) in any
// width (（株）, ㈱, ㈲ and ㍿ become these under NFKC). Empty when nothing else is left.
std::string CompanyNameKey(std::string_view companyName);

// The digits of a telephone number after NFKC: "03-1234-5678" and "０３（１２３４）５６７８" are both
// "0312345678". Empty when it has none.
std::string TelephoneDigits(std::string_view phone);

// What a posting shows of its company: its name and its telephone number (UTF-8, as written).
struct CompanyIdentity {
    std::string_view name;
    std::string_view phone;
};

// The company of each posting, as an index into the companies numbered in the order of their first
// posting: one index per posting, in the postings' order.
//
// Postings whose names agree form one company per telephone number among them. A posting of that
// name without a telephone number joins the one of those companies with the most postings (ties:
// the one seen first); when none of them carries a number, they are all one company. Postings
// without a name form one company per telephone number; postings with neither are each alone.
std::vector<std::size_t> GroupByCompany(std::span<const CompanyIdentity> postings);
// The same for `count` postings whose identities `identityOf` gives by their index (each asked for
// once, in order; the texts must outlive the call), so that a caller need not hold them all.
std::vector<std::size_t> GroupByCompany(std::size_t count,
                                        const std::function<CompanyIdentity(std::size_t)>& identityOf);

} // namespace tovaro
