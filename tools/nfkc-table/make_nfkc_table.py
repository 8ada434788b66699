#!/usr/bin/env python3
"""Writes leads/company_nfkc.inc and tests/unit/leads/company_nfkc_sample.inc from Python's unicodedata.

The company key normalises names with NFKC without a Unicode library in the core. What it needs of NFKC
is small: every character of the Basic Multilingual Plane that NFKC changes, with what it becomes, and
the composition of a kana with a following voiced or semi-voiced sound mark (half-width ｶﾞ is カ and a
combining mark after NFKC; it must become ガ). leads/company_names.cpp reads both tables.

The sample file holds characters and strings with Python's own NFKC of them, for the test that holds
the tables to it.

Run by hand when the table is to be made anew (the build never runs it), from the repository root:
    python3 tools/nfkc-table/make_nfkc_table.py
"""

import pathlib
import random
import sys
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLE = ROOT / "leads" / "company_nfkc.inc"
SAMPLE = ROOT / "tests" / "unit" / "leads" / "company_nfkc_sample.inc"

VOICED, SEMI_VOICED = 0x3099, 0x309A


def bmp_characters():
    return (c for c in range(0x10000) if not 0xD800 <= c <= 0xDFFF)


def mappings():
    """(code point, NFKC of it) for every BMP character that NFKC changes, in code point order."""
    for c in bmp_characters():
        mapped = unicodedata.normalize("NFKC", chr(c))
        if mapped != chr(c):
            yield c, mapped


def kana_compositions():
    """(base, mark, composed) for every character that is canonically a kana and a sound mark."""
    for c in bmp_characters():
        parts = unicodedata.decomposition(chr(c)).split()
        if len(parts) == 2 and not parts[0].startswith("<") and int(parts[1], 16) in (VOICED, SEMI_VOICED):
            yield int(parts[0], 16), int(parts[1], 16), c


def c_bytes(text):
    """`text` as UTF-8 in a C string literal, every byte escaped."""
    return "".join(f"\\x{b:02X}" for b in text.encode("utf-8"))


def write_table():
    entries, pool, blocks = [], [], set()
    offset = 0
    for code, mapped in mappings():
        data = mapped.encode("utf-8")
        entries.append((code, offset, len(data)))
        pool.append(mapped)
        offset += len(data)
        blocks.add(code >> 8)
    if offset > 0xFFFF:
        sys.exit("the mapped texts no longer fit 16-bit offsets")
    mask = [0] * 8
    for b in blocks:
        mask[b >> 5] |= 1 << (b & 31)

    out = [
        f"// NFKC of the Basic Multilingual Plane (Unicode {unicodedata.unidata_version}), written by",
        "// tools/nfkc-table/make_nfkc_table.py; do not edit. Included by leads/company_names.cpp inside its own",
        "// namespace.",
        "// clang-format off",
        "",
        "// Bit b of word b / 32: whether block b (code points b * 256 to b * 256 + 255) holds a mapped character.",
        "constexpr std::uint32_t kNfkcBlocks[8] = {" + ", ".join(f"0x{m:08X}" for m in mask) + "};",
        "",
        "// Every character that NFKC changes, in code point order: where its UTF-8 form starts in",
        "// kNfkcTexts and how many bytes it has.",
        "struct NfkcEntry {",
        "    char16_t code;",
        "    std::uint16_t offset;",
        "    std::uint8_t length;",
        "};",
        f"constexpr NfkcEntry kNfkcEntries[{len(entries)}] = {{",
    ]
    for i in range(0, len(entries), 6):
        out.append("    " + " ".join(f"{{0x{c:04X}, {o}, {n}}}," for c, o, n in entries[i:i + 6]))
    out.append("};")
    out.append("")
    out.append("// The UTF-8 forms, one after the other.")
    out.append("constexpr char kNfkcTexts[] =")
    line = ""
    for text in pool:
        piece = c_bytes(text)
        if len(line) + len(piece) > 112:
            out.append(f'    "{line}"')
            line = ""
        line += piece
    out.append(f'    "{line}";')
    out.append("")
    out.append("// A kana followed by the combining voiced (U+3099) or semi-voiced (U+309A) sound mark, and the")
    out.append("// character the two compose to; in order of kana, then mark.")
    out.append("struct KanaComposition {")
    out.append("    char16_t kana;")
    out.append("    char16_t mark;")
    out.append("    char16_t composed;")
    out.append("};")
    compositions = sorted(kana_compositions())
    out.append(f"constexpr KanaComposition kKanaCompositions[{len(compositions)}] = {{")
    for i in range(0, len(compositions), 4):
        out.append("    " + " ".join(f"{{0x{k:04X}, 0x{m:04X}, 0x{c:04X}}}," for k, m, c in compositions[i:i + 4]))
    out.append("};")
    TABLE.write_text("\n".join(out) + "\n", encoding="utf-8")


def write_sample():
    rng = random.Random(20261214)
    mapped = [code for code, _ in mappings()]
    singles = sorted(set(rng.sample(mapped, 300) + rng.sample(list(bmp_characters()), 100)))
    texts = [chr(c) for c in singles]
    texts += [
        "ｶﾞｷﾞｸﾞｹﾞｺﾞ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ｳﾞﾜﾞ",
        "か\u3099は\u309Aウ\u3099ヽ\u3099",
        "ｻﾝﾌﾟﾙ商事（株）　ＡＢＣ１２３",
        "㈱みなと食品 ㈲青葉 ㍿",
        "ﾞｶﾞﾞ ゛ｱﾟ",
        "①②③ ㌔㍍ ＦＡＸ：０３−１２３４−５６７８",
    ]
    out = [
        f"// Texts and Python's NFKC of them (Unicode {unicodedata.unidata_version}), written by",
        "// tools/nfkc-table/make_nfkc_table.py; do not edit. Each pair is {text, its NFKC}, in UTF-8.",
        "// clang-format off",
    ]
    for text in texts:
        out.append(f'{{"{c_bytes(text)}", "{c_bytes(unicodedata.normalize("NFKC", text))}"}},')
    SAMPLE.write_text("\n".join(out) + "\n", encoding="utf-8")


if __name__ == "__main__":
    write_table()
    write_sample()
