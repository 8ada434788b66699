#pragma once
// Reading the page addresses back out of a workbook of ours, also after a spreadsheet program saved
// it again: the zip through minizip (zip64, every entry's CRC and length checked), the XML through
// expat (streamed, namespace prefixes, CDATA and comments; a document type, and so any entity, is
// refused).

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "output/known_postings.h"

namespace tovaro {

// Reads the page address (the last column) of every row of the sheet whose first row is this
// program's header into `into`: the workbook's sheets are tried in their order, so a sheet inserted
// before ours is passed over. Texts inline or in the shared strings (rich-text runs joined, phonetic
// readings left out), numbers and a formula's cached value as written. The sheet and then the shared
// strings are streamed; beside the set, memory holds a row and a bit for each shared string up to
// the largest index an address uses (at most 2^28).
// Refused, with a reason that names the file: a file that is not a zip (or a damaged one: an entry
// whose data ends early or whose CRC differs), no sheet of ours, a cell that refers to a shared string
// the workbook does not hold, a text beyond 1 MiB in a cell read, XML that is not well formed, nested
// deeper than 64 or with a document type, or a part that inflates beyond 200 times its packed size
// (and 16 MiB). On a refusal `into` may keep addresses read before it was found.
// `watch` is told of the zip's bytes read; a stop request ends the reading (ReadingStopped).
Status ReadWorkbookPostings(const std::filesystem::path& workbook, KnownPostings& into, const ReadWatch& watch = {});

// The same from a workbook's bytes in memory; the reason does not name a file.
Status ReadWorkbookBytes(std::string_view bytes, KnownPostings& into);

} // namespace tovaro
