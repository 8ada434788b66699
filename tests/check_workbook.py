#!/usr/bin/python3
"""Checks a workbook of a run with a real reader (openpyxl) against the CSV of the same run.

usage: check_workbook.py WORKBOOK.xlsx [RUN.csv]   (an empty RUN.csv: none)

Checks the layout (two sheets: 求人一覧 with our 29 headers in row 1 (a book's export: three more),
the header row frozen, a filter over every row, fitted column widths, every value a text, page
addresses as HYPERLINK formulas that show the address; 会社一覧, the company list: its 9 headers,
frozen and filtered the same way, 求人数 a number adding up to the rows of the first sheet, its links
HYPERLINK formulas that show the address, each newest posting one of the first sheet's) and, given
the CSV, that the workbook's rows equal the CSV's row for row: the same texts, except that where the
CSV holds a "?" for a character without a Shift-JIS form the workbook holds the character. Prints
one line, "rows=N kept=K links=L", and exits 0; on a fault prints it and exits 1.
"""
import csv
import io
import re
import sys

import openpyxl


def fail(message):
    print("workbook check failed: " + message)
    sys.exit(1)


def csv_rows(path):
    with open(path, "rb") as f:
        text = f.read().decode("cp932", errors="replace")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    return rows[0], [[v.replace("\r\n", "\n") for v in row] for row in rows[1:]]


def same_but_kept(kept, csv_value):
    """The number of characters kept where the CSV has "?", or None when the texts differ."""
    if len(kept) != len(csv_value):
        return None
    count = 0
    for k, c in zip(kept, csv_value):
        if k == c:
            continue
        if c != "?":
            return None
        count += 1
    return count


def link_target(formula):
    """The address a =HYPERLINK("..."&"...") formula links to; None for anything else."""
    match = re.fullmatch(r'=HYPERLINK\(("[^"]*"(?:&"[^"]*")*)\)', formula or "")
    return "".join(re.findall(r'"([^"]*)"', match.group(1))) if match else None


COMPANY_HEADER = ["会社名", "電話番号", "会社住所", "会社ホームページURL", "求人数", "職種", "エリア",
                  "最新の掲載開始日", "求人ページ"]


def check_companies(sheet, formulas, page_addresses):
    """The company sheet against the postings of the first sheet (their page addresses)."""
    rows = [list(row) for row in sheet.iter_rows()]
    if not rows or [c.value for c in rows[0]] != COMPANY_HEADER:
        fail("company sheet header %r" % ([c.value for c in rows[0]] if rows else None))
    if sheet.freeze_panes != "A2":
        fail("company sheet header not frozen (freeze_panes %r)" % sheet.freeze_panes)
    if sheet.auto_filter.ref != "A1:I%d" % len(rows):
        fail("company sheet filter over %r, not the %d rows" % (sheet.auto_filter.ref, len(rows)))
    total = 0
    addresses = set(page_addresses)
    for row in rows[1:]:
        count = row[4]
        if count.data_type != "n" or not isinstance(count.value, (int, float)) or count.value < 1:
            fail("%s: 求人数 %r is not a count" % (count.coordinate, count.value))
        total += count.value
        for cell in (row[3], row[8]):  # a web address is a link; other text stays text
            address = re.fullmatch(r'https?://[^ \t\r\n"<>]*', cell.value or "")
            if address and link_target(formulas[cell.coordinate].value) != cell.value:
                fail("%s: %r is not a link to itself" % (cell.coordinate, cell.value))
        if row[8].value not in addresses:
            fail("%s: newest posting %r is not on the first sheet" % (row[8].coordinate, row[8].value))
    if total != len(page_addresses):
        fail("company sheet counts %d postings, the first sheet has %d" % (total, len(page_addresses)))


def main():
    if len(sys.argv) not in (2, 3):
        fail(__doc__)
    book = openpyxl.load_workbook(sys.argv[1], data_only=True)  # a formula's cached value
    formulas = openpyxl.load_workbook(sys.argv[1])  # the formulas themselves
    if book.sheetnames != ["求人一覧", "会社一覧"]:
        fail("sheets %r" % book.sheetnames)
    sheet = book.worksheets[0]
    rows = [[cell for cell in row] for row in sheet.iter_rows()]
    if not rows:
        fail("an empty sheet")
    header = [c.value for c in rows[0]]
    # A book's export adds three columns after the run's 29.
    if len(header) != 29 and header[29:] != ["初回確認日", "最終確認日", "掲載終了"]:
        fail("%d columns" % len(header))
    last = "AC" if len(header) == 29 else "AF"
    if sheet.freeze_panes != "A2":
        fail("header row not frozen (freeze_panes %r)" % sheet.freeze_panes)
    if sheet.auto_filter.ref != "A1:%s%d" % (last, len(rows)):
        fail("filter over %r, not the %d rows" % (sheet.auto_filter.ref, len(rows)))
    for letter in ("A", "D", "S", "AC"):
        width = sheet.column_dimensions[letter].width
        if not width or width < 8:
            fail("column %s not fitted (width %r)" % (letter, width))
    links = 0
    for row in rows[1:]:
        for cell in row:
            if cell.value is not None and cell.data_type != "s":
                fail("%s holds %r as %s, not text" % (cell.coordinate, cell.value, cell.data_type))
        address = row[28]
        if address.value:
            formula = formulas.worksheets[0][address.coordinate].value
            if link_target(formula) != address.value:
                fail("%s: page address %r is not a link to itself (%r)" % (address.coordinate, address.value, formula))
            links += 1
    check_companies(book.worksheets[1], formulas.worksheets[1], [row[28].value for row in rows[1:]])
    kept = 0
    if len(sys.argv) == 3 and sys.argv[2]:
        csv_header, csv_body = csv_rows(sys.argv[2])
        if header != csv_header:
            fail("headers differ from the CSV's: %r" % header)
        if len(csv_body) != len(rows) - 1:
            fail("%d rows, the CSV has %d" % (len(rows) - 1, len(csv_body)))
        for n, (row, csv_row) in enumerate(zip(rows[1:], csv_body), start=2):
            for cell, csv_value in zip(row, csv_row):
                value = cell.value if cell.value is not None else ""
                count = same_but_kept(value, csv_value)
                if count is None:
                    fail("%s: %r, the CSV has %r" % (cell.coordinate, value, csv_value))
                kept += count
    print("rows=%d kept=%d links=%d" % (len(rows) - 1, kept, links))


main()
