#pragma once
// A table of cells for a sheet or a CSV of its own (e.g. the company list): the header texts and
// rows of UTF-8 cells, each marked as text, a link or a count, so that one writer lays it out.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tovaro {

// How a writer writes a cell: as text, as a link (where the text is a web address) or as a count.
enum class CellKind { Text, Link, Count };

struct TableCell {
    std::string text; // UTF-8
    CellKind kind = CellKind::Text;
    bool operator==(const TableCell&) const = default;
};

// A sheet of cells: the header texts and the rows, each row as many cells as the header.
struct CellTable {
    std::vector<std::string> header;
    std::vector<std::vector<TableCell>> rows;
};

// Rows to write, walked by calling the function given for each row in turn (values in UTF-8); the
// walk may be made more than once and says whether it could be made.
using RowWalk = std::function<Status(const std::function<void(std::span<const std::string>)>&)>;

// A sheet of its own that a workbook adds after its rows, built from them (e.g. the company list):
// its name and how the table is made from a walk over the rows. No `build`: no such sheet.
struct TableSheet {
    std::string name;
    std::function<Result<CellTable>(const RowWalk& rows)> build;
};

} // namespace tovaro
