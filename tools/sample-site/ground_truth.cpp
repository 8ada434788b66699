/*
 * Builds the JSON line the ground-truth file holds for each served page. TruthLine first asks
 * ContentArrives whether the fault lets a reader get the content. It then appends the fields of
 * the page's kind: the search total, visits and matches, or the detail row. That row is reduced to
 * the not-arrived form when nothing arrived. Every text value passes through JsonString.
 */
#include "tools/sample-site/ground_truth.h"

#include <cstdio>

#include "tools/sample-site/hw_detail_page.h"
#include "tools/sample-site/padded_body.h"

namespace tovaro::sample_site {

namespace {

// `s` as a JSON string, quotes included.
std::string JsonString(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        // Only quote, backslash and bytes below 0x20 are escaped; bytes of 0x80 and above pass
        // through, so UTF-8 text stays as it is.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string_view KindName(PageKind k)
{
    switch (k) {
    case PageKind::Search:
        return "search";
    case PageKind::Detail:
        return "detail";
    case PageKind::HwDetail:
        return "hw-detail";
    case PageKind::NotFound:
        return "not-found";
    }
    return "not-found";
}

// ,"total":N,"visits":[...]
std::string SearchFields(const SearchTruth& search, bool arrived)
{
    // A result page that did not arrive reports total 0, an empty visits list and no matches
    // field.
    std::string fields = ",\"total\":" + std::to_string(arrived ? search.total : 0) + ",\"visits\":[";
    if (arrived)
        for (std::size_t i = 0; i < search.visits.size(); ++i)
            fields += (i ? "," : "") + JsonString(search.visits[i]);
    fields += "]";
    if (arrived && search.matches) {
        fields += ",\"matches\":[";
        for (std::size_t i = 0; i < search.matches->size(); ++i)
            fields += (i ? "," : "") + JsonString((*search.matches)[i]);
        fields += "]";
    }
    return fields;
}

std::string JsonRow(const Utf8Row& row)
{
    std::string list = "[";
    for (std::size_t i = 0; i < row.fields.size(); ++i)
        list += (i ? "," : "") + JsonString(row.fields[i]);
    return list + "]";
}

// ,"utf8":[...] when the page arrived and has one, then ,"row":[...]
std::string RowField(const Page& page, bool arrived, std::string_view baseUrl)
{
    Utf8Row row = page.row;
    if (!arrived) {
        // The not-arrived row keeps only the base address plus path, and kServiceApplyTo for an
        // HwDetail page.
        row.Clear();
        row[Col::PageUrl] = std::string(baseUrl) + page.path;
        if (page.kind == PageKind::HwDetail)
            row[Col::ApplyTo] = std::string(kServiceApplyTo);
    }
    std::string fields = arrived && page.utf8Row ? ",\"utf8\":" + JsonRow(*page.utf8Row) : std::string();
    return fields + ",\"row\":" + JsonRow(row);
}

} // namespace

bool ContentArrives(Fault fault, std::uint64_t bodyBytes)
{
    // A response sent twice, or followed by another, is itself whole; so is a body compressed unasked.
    return fault == Fault::None || fault == Fault::Stall || fault == Fault::Twice || fault == Fault::Extra ||
           fault == Fault::UnaskedGzip || (fault == Fault::Big && bodyBytes <= kReaderBodyCap);
}

std::string TruthLine(const Page& page, Fault fault, std::string_view baseUrl, std::uint64_t bodyBytes)
{
    const bool arrived = ContentArrives(fault, bodyBytes);
    std::string line = "{\"kind\":" + JsonString(KindName(page.kind)) + ",\"path\":" + JsonString(page.path) +
                       ",\"fault\":" +
                       JsonString(fault == Fault::None && page.unmarked ? "unmarked" : FaultName(fault));
    if (page.kind == PageKind::Search)
        line += SearchFields(page.search, arrived);
    else if (page.kind == PageKind::Detail || page.kind == PageKind::HwDetail)
        line += RowField(page, arrived, baseUrl);
    return line + "}";
}

} // namespace tovaro::sample_site
