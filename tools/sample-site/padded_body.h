#pragma once
// A body too large to hold in memory, or without end: a page with padding lines inserted in its
// head, produced piece by piece from any offset. Nothing here fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

// The most of a body a correct reader keeps (the program's cap). A padded body longer than this has
// all of its page content past its first kReaderBodyCap bytes.
inline constexpr std::uint64_t kReaderBodyCap = 32u << 20;

// The padding that makes a page of `pageBytes` a body of `bodyBytes`: none when the page is that long
// already. A body past kReaderBodyCap gets at least kReaderBodyCap bytes of padding, so that none of
// the page content lies within the part a reader keeps; it may then be a little longer than asked.
std::uint64_t PaddingFor(std::size_t pageBytes, std::uint64_t bodyBytes);

class PaddedBody {
public:
    // `page` (its body and the offset inside its head, Page::cutAt) with `padBytes` bytes of padding
    // at the start of the line after that offset; padding without end when `padBytes` is empty.
    PaddedBody(const Page& page, std::optional<std::uint64_t> padBytes);

    // The body's length; empty for a body without end.
    std::optional<std::uint64_t> Size() const;

    // Appends to `out` the body from `offset`, `max` bytes, or fewer where the body ends.
    void Read(std::uint64_t offset, std::size_t max, std::string& out) const;

    // Where the padding begins; the page's bytes before it come first.
    std::size_t PaddingStart() const { return insertAt_; }

private:
    void ReadPadding(std::uint64_t offset, std::size_t count, std::string& out) const;

    std::string page_;
    std::size_t insertAt_;
    std::optional<std::uint64_t> padBytes_;
};

} // namespace tovaro::sample_site
