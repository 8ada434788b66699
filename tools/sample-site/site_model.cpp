#include "tools/sample-site/site_model.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <utility>

namespace tovaro::sample_site {

namespace {

// ---------------------------------------------------------------------------------------------
// Deterministic randomness: every page draws from a generator seeded by (seed, kind, key).

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t HashKey(std::uint64_t seed, std::string_view tag, std::string_view key)
{
    std::uint64_t h = 0xCBF29CE484222325ULL;
    auto feed = [&h](std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001B3ULL;
        }
        h ^= 0xFF;
        h *= 0x100000001B3ULL;
    };
    feed(tag);
    feed(key);
    return Mix(h ^ Mix(seed));
}

struct Rng {
    std::uint64_t state;
    std::uint64_t Next() { return Mix(state += 0x9E3779B97F4A7C15ULL); }
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool Chance(int percent) { return Range(0, 99) < percent; }
    std::string Pick(std::span<const std::string_view> items)
    {
        return std::string(items[static_cast<std::size_t>(Range(0, static_cast<int>(items.size()) - 1))]);
    }
    std::string Digits(int count, char lowest = '1')
    {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += static_cast<char>(Range(lowest, '9'));
        return s;
    }
};

Rng MakeRng(std::uint64_t seed, std::string_view tag, std::string_view key) { return Rng{HashKey(seed, tag, key)}; }

// ---------------------------------------------------------------------------------------------
// Expected values. The reader converts every page line to Shift-JIS and the tests convert the
// CSV back to UTF-8; the generated texts use only characters that survive that round trip
// unchanged, apart from the three handled in RoundTrip.

std::string ReplaceText(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string TrimText(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20)
        --e;
    return std::string(text.substr(b, e - b));
}

// U+301C and U+2212 come back as their code-page look-alikes U+FF5E and U+FF0D; a character
// beyond U+FFFF (an emoji) has no code-page form and becomes "?".
std::string RoundTrip(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0 && c <= 0xF4 && i + 4 <= text.size()) {
            out += '?';
            i += 4;
        } else {
            out += text[i];
            ++i;
        }
    }
    return ReplaceText(ReplaceText(out, "\u301C", "\uFF5E"), "\u2212", "\uFF0D");
}

// The reader's number normalisation, on the round-tripped UTF-8 text.
std::string NormalizeNumber(std::string text)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> steps{{
        {"\u3000", " "}, {"?", "-"}, {"\u2010", "-"}, {"\uFF0D", "-"}, {"\u2015", "-"},
        {"\uFF11", "1"}, {"\uFF12", "2"}, {"\uFF13", "3"}, {"\uFF14", "4"}, {"\uFF15", "5"},
        {"\uFF16", "6"}, {"\uFF17", "7"}, {"\uFF18", "8"}, {"\uFF19", "9"}, {"\uFF10", "0"},
    }};
    for (const auto& [from, to] : steps)
        text = ReplaceText(std::move(text), from, to);
    return text;
}

// What the row writer does to every value.
std::string CsvValue(std::string text)
{
    text = ReplaceText(std::move(text), "\u3000", " ");
    text = ReplaceText(std::move(text), "\\u0026", "&");
    text = ReplaceText(std::move(text), "\\u003c", "<");
    text = ReplaceText(std::move(text), "\\u003e", ">");
    text = ReplaceText(std::move(text), "\\\\r\\\\n", " ");
    return TrimText(text);
}

std::string PhoneRule(std::string text)
{
    if (text.find("0000-0000") != std::string::npos || text.find("00000") != std::string::npos || text == "0")
        return {};
    return text;
}

std::string Join(const std::vector<std::string>& items, std::string_view joiner)
{
    std::string out;
    for (const auto& item : items) {
        if (!out.empty())
            out += joiner;
        out += item;
    }
    return out;
}

std::string Yen(int value)
{
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string TwoDigits(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// ---------------------------------------------------------------------------------------------
// Vocabulary.

struct Location {
    std::string_view prefecture, city, street;
};
constexpr std::array<Location, 6> kLocations{{
    {"東京都", "新宿区", "西新宿２−８−１"},
    {"大阪府", "大阪市北区", "梅田１−１−３"},
    {"愛知県", "名古屋市中村区", "名駅３−２８−１２"},
    {"福岡県", "福岡市博多区", "博多駅前２−１−１"},
    {"北海道", "札幌市中央区", "北五条西２−５"},
    {"宮城県", "仙台市青葉区", "中央１−３−１"},
}};

struct Company {
    std::string_view name; // after "（株）"; may hold the page data's escape of "&"
    std::string_view slug;
    std::string_view business;
};
constexpr std::array<Company, 6> kCompanies{{
    {"サンプル商事", "sample-shoji", "①飲食店の経営\\\\r\\\\n②ケータリング事業"},
    {"みなと食品", "minato-foods", "①食品の製造・販売\\\\r\\\\n②飲食店の経営"},
    {"青葉ロジスティクス", "aoba-logi", "①物流センターの運営\\\\r\\\\n②倉庫管理"},
    {"ひかり工業", "hikari-kogyo", "①自動車部品の製造"},
    {"A\\u0026Bフーズ", "ab-foods", "①カフェの運営\\\\r\\\\n②洋菓子の製造"},
    {"つばめサービス", "tsubame", "①介護サービス事業\\\\r\\\\n②福祉用具の貸与"},
}};

constexpr std::array<std::string_view, 4> kStores{"新宿店", "駅前店", "本社", "中央店"};
constexpr std::array<std::string_view, 7> kJobTypes{"ホールスタッフ", "キッチンスタッフ", "倉庫内軽作業", "介護職員",
                                                   "一般事務",       "販売スタッフ",     "配送ドライバー"};
constexpr std::array<std::string_view, 4> kTags{"未経験歓迎", "週2日〜OK", "高収入", "主婦（夫）活躍中"};
constexpr std::array<std::string_view, 3> kCatches{"駅チカで働きやすい！", "シフト自由！", "研修充実で安心の"};
constexpr std::array<std::string_view, 4> kEmployment{"アルバイト・パート", "正社員", "契約社員", "派遣社員"};
constexpr std::array<std::string_view, 3> kSalaryNotes{"交通費支給", "昇給あり", "日払いOK"};
constexpr std::array<std::string_view, 4> kTimes{"9:00〜18:00", "10:00〜22:00の間で4h以上", "17:00〜翌2:00",
                                                "🕘8:30〜17:30"};
constexpr std::array<std::string_view, 3> kTimeNotes{"週2日😊OK", "残業なし", "休憩60分"};
constexpr std::array<std::string_view, 3> kDays{"週3日以上", "土日のみOK", "週1日からOK"};
constexpr std::array<std::string_view, 8> kFeatures{"未経験OK", "交通費支給", "シフト制", "駅チカ",
                                                   "髪型自由", "まかない有", "週1日〜OK", "①日４h〜OK"};
constexpr std::array<std::string_view, 5> kAges{"10代", "20代", "30代", "40代", "50代以上"};
constexpr std::array<std::string_view, 3> kBarometer{"応募が少なめ！今がチャンス", "応募が集中しています",
                                                    "平均的な応募数です"};
constexpr std::array<std::string_view, 4> kPeople{"山田太郎", "佐藤花子", "鈴木一郎", "高橋誠"};
constexpr std::array<std::string_view, 4> kAddressExtras{"サンプルビル３Ｆ", "（駅から徒歩５分）",
                                                        "🏢サンプルタワー１２Ｆ", "第２ビル"};

struct Widget {
    std::string_view title; // as the page shows it
    std::string_view left, right;
    std::array<std::string_view, 5> steps;
};
constexpr std::array<Widget, 3> kStepWidgets{{
    {"男女の割合", "男性", "女性",
     {"男性:100%、女性:0%", "男性:75%、女性:25%", "男性:50%、女性:50%", "男性:25%、女性:75%", "男性:0%、女性:100%"}},
    {"仕事スタイル", "一人で", "大勢で",
     {"一人で:100%、大勢で:0%", "一人で:75%、大勢で:25%", "一人で:50%、大勢で:50%", "一人で:25%、大勢で:75%",
      "一人で:0%、大勢で:100%"}},
    {"職場雰囲気", "しずか", "にぎやか",
     {"しずか:100%、にぎやか:0%", "しずか:75%、にぎやか:25%", "しずか:50%、にぎやか:50%",
      "しずか:25%、にぎやか:75%", "しずか:0%、にぎやか:100%"}},
}};
constexpr std::array<Col, 3> kStepColumns{Col::GenderRatio, Col::WorkStyle, Col::Atmosphere};

// ---------------------------------------------------------------------------------------------
// Page frame: head (with padding and, on request, broken bytes), body, last line.

struct Frame {
    std::string head; // from <!DOCTYPE to the line before </head>
    std::string body; // from </head> up to, not including, the last line
    std::string lastLine;
};

std::string PaddingLines(std::size_t bytes, Rng& rng)
{
    std::string out;
    out.reserve(bytes + 128);
    char line[128];
    while (out.size() < bytes) {
        const int n = std::snprintf(line, sizeof line,
                                    "<link rel=\"prefetch\" href=\"/_next/static/chunks/%08llx.js\" as=\"script\">\n",
                                    static_cast<unsigned long long>(rng.Next() & 0xFFFFFFFFULL));
        out.append(line, static_cast<std::size_t>(n));
    }
    return out;
}

std::string BrokenBytesLines()
{
    std::string out = "<meta name=\"build-id\" content=\"";
    out += "\xC3\x28\xFF\xFE\xE2\x82 \xF0\x9F\x98 \x80\xBF";
    out += "\">\n<!-- ";
    // Each NUL is followed by more than a download chunk of filler, so whatever a reader drops
    // after it stays inside this comment.
    for (int i = 0; i < 2; ++i) {
        out += '\0';
        out.append(1500, 'x');
    }
    out += " -->\n";
    return out;
}

std::string Assemble(const Frame& frame, const SiteOptions& options, std::size_t minBytes, Rng& rng,
                     std::size_t& cutAt)
{
    std::string extra = options.badUtf8 ? BrokenBytesLines() : std::string();
    const std::size_t bare = frame.head.size() + extra.size() + frame.body.size() + frame.lastLine.size() + 1;
    const std::size_t target = std::max(options.pageKb * 1024, minBytes);
    std::string padding = target > bare ? PaddingLines(target - bare, rng) : std::string();

    std::string page;
    page.reserve(bare + padding.size());
    page += frame.head;
    cutAt = page.size() / 2; // inside the head, which holds no marker
    page += padding;
    page += extra;
    page += frame.body;
    page += frame.lastLine;
    page += '\n';
    return page;
}

std::string HeadLines(std::string_view title)
{
    std::string h = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    h += title;
    h += " | トヴァロ</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<link rel=\"stylesheet\" href=\"/_next/static/css/4c1d2e.css\">\n";
    return h;
}

constexpr std::string_view kBodyOpen = "</head>\n<body>\n<div id=\"__next\">\n"
                                       "<header class=\"_header_k2j9\"><a class=\"_logo_m3n4\" href=\"/\">トヴァロ</a>"
                                       "</header>\n<main class=\"_main_p5q6\">\n";
constexpr std::string_view kBodyClose = "</main>\n<footer class=\"_footer_q7r8\"><p class=\"_copy_s9t0\">"
                                        "© Tovaro</p></footer>\n</div>\n";

// The page data line: items joined by commas, in a script element.
std::string DataLine(const std::vector<std::string>& items)
{
    std::string line = "<script>self.__next_f.push([1,";
    line += Join(items, ",");
    line += ",\\\"]\\n\"])</script></body></html>";
    return line;
}

std::string Q(std::string_view text) { return "\\\"" + std::string(text) + "\\\""; }

// ---------------------------------------------------------------------------------------------
// Result pages.

struct Listing {
    enum Kind { Ordinary, Service, FarMark, OtherMark, Embedded } kind;
    std::string id;
};

void AppendListing(std::vector<std::string>& items, const Listing& l, const std::string& title,
                   const std::string& area)
{
    const std::string link = l.kind == Listing::Service ? "/hw-jobdetail/" + l.id + "/" : "/jobdetail/" + l.id + "/";
    switch (l.kind) {
    case Listing::Ordinary:
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("D"), Q("area"), Q(area)});
        break;
    case Listing::Service:
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("H"), Q("area"), Q(area)});
        break;
    case Listing::FarMark: // the kind mark stands five items after the link
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("area"), Q(area), Q("D")});
        break;
    case Listing::OtherMark:
        items.insert(items.end(), {Q(link), Q("title"), Q(title), Q("P"), Q("area"), Q(area)});
        break;
    case Listing::Embedded: // the link does not open its item
        items.insert(items.end(), {"{\\\"href\\\":" + Q(link) + "}", Q("title"), Q(title), Q("D")});
        break;
    }
}

std::string EightDigits(Rng& rng) { return std::to_string(rng.Range(10000000, 99999999)); }

// ---------------------------------------------------------------------------------------------
// Address grammar.

std::vector<std::string> SplitPath(std::string_view path)
{
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        segments.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

bool IsFormSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string FormEncode(std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : utf8) {
        if (IsFormSafe(c))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> FormDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const std::string hex(text.substr(i + 1, 2));
            if (hex.size() != 2 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                return std::nullopt;
            out += static_cast<char>(std::stoi(hex, nullptr, 16));
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

bool IsWellFormedUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The employment-type codes in check-box order.
constexpr std::array<std::string_view, 7> kTypeCodes{"btp1", "btp3", "btp4", "btp5", "btp8", "btp9", "btp7"};
constexpr std::array<std::string_view, 5> kSortSegments{"srt2", "srt6", "srt7", "srt8", "srt9"};

bool IsTypeSegment(const std::string& segment)
{
    int last = -1;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = segment.find('-', start);
        const std::string code = segment.substr(start, dash - start);
        const auto it = std::find(kTypeCodes.begin(), kTypeCodes.end(), code);
        if (it == kTypeCodes.end() || it - kTypeCodes.begin() <= last)
            return false;
        last = static_cast<int>(it - kTypeCodes.begin());
        if (dash == std::string::npos)
            return true;
        start = dash + 1;
    }
}

bool IsWordSegment(const std::string& segment)
{
    if (segment.size() <= 3 || segment.compare(0, 3, "wrd") != 0)
        return false;
    const std::string encoded = segment.substr(3);
    const auto word = FormDecode(encoded);
    return word && IsWellFormedUtf8(*word) && !TrimText(*word).empty() && FormEncode(*word) == encoded;
}

// The option part from segment `i` on: types, free word, sort order, each optional, in this order.
bool IsOptionPart(const std::vector<std::string>& segments, std::size_t i)
{
    if (i < segments.size() && segments[i].compare(0, 3, "btp") == 0) {
        if (!IsTypeSegment(segments[i]))
            return false;
        ++i;
    }
    if (i < segments.size() && segments[i].compare(0, 3, "wrd") == 0) {
        if (!IsWordSegment(segments[i]))
            return false;
        ++i;
    }
    if (i < segments.size() && std::find(kSortSegments.begin(), kSortSegments.end(), segments[i]) != kSortSegments.end())
        ++i;
    return i == segments.size();
}

bool IsDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// ---------------------------------------------------------------------------------------------
// Truth lines.

std::string JsonString(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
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

std::string_view FaultName(Fault f)
{
    switch (f) {
    case Fault::None: return "none";
    case Fault::Fail: return "fail";
    case Fault::Reset: return "reset";
    case Fault::Truncate: return "truncate";
    case Fault::Stall: return "stall";
    }
    return "none";
}

std::string_view KindName(PageKind k)
{
    switch (k) {
    case PageKind::Search: return "search";
    case PageKind::Detail: return "detail";
    case PageKind::HwDetail: return "hw-detail";
    case PageKind::NotFound: return "not-found";
    }
    return "not-found";
}

constexpr std::string_view kServiceApplyTo = "（ハローワーク求人）";

} // namespace

// =============================================================================================

std::optional<SiteCatalog> LoadSiteCatalog(const std::filesystem::path& dbPath, std::string& error)
{
    if (!std::filesystem::exists(dbPath)) {
        error = "no database at " + dbPath.string();
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close(db);
        return std::nullopt;
    }
    auto text = [](sqlite3_stmt* st, int col) {
        const auto* p = sqlite3_column_text(st, col);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    auto each = [&](const char* sql, auto&& onRow) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            return false;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            onRow(st);
        sqlite3_finalize(st);
        return true;
    };

    SiteCatalog catalog;
    std::map<long long, std::size_t> byId;
    const bool ok =
        each("SELECT ID, AreaCtgr, AreaAlpha FROM T01_AREA ORDER BY ID",
             [&](sqlite3_stmt* st) {
                 byId[sqlite3_column_int64(st, 0)] = catalog.prefectures.size();
                 catalog.prefectures.push_back({text(st, 1), text(st, 2), {}});
             }) &&
        each("SELECT AreaCode, CityAlpha FROM T02_CITY ORDER BY ID",
             [&](sqlite3_stmt* st) {
                 const auto it = byId.find(sqlite3_column_int64(st, 0));
                 if (it != byId.end())
                     catalog.prefectures[it->second].cityAlphas.insert(text(st, 1));
             }) &&
        each("SELECT JobAlpha FROM T03_JOB ORDER BY ID",
             [&](sqlite3_stmt* st) { catalog.jobAlphas.insert(TrimText(text(st, 0))); });
    sqlite3_close(db);
    if (!ok)
        return std::nullopt;
    return catalog;
}

SiteModel::SiteModel(SiteCatalog catalog, SiteOptions options)
    : catalog_(std::move(catalog)), options_(std::move(options))
{
    for (const auto& p : catalog_.prefectures)
        byAlpha_[p.areaCtgr + "/" + p.areaAlpha] = &p;
}

bool SiteModel::IsSearchPath(const std::vector<std::string>& s) const
{
    const auto isJob = [&](std::size_t i) { return i < s.size() && catalog_.jobAlphas.count(s[i]) > 0; };
    if (s.size() >= 4 && s[1] == "jlist") {
        const auto it = byAlpha_.find(s[0] + "/" + s[2]);
        if (it != byAlpha_.end()) {
            if (it->second->cityAlphas.count(s[3]) && isJob(4) && IsOptionPart(s, 5))
                return true;
            if (isJob(3) && IsOptionPart(s, 4))
                return true;
        }
    }
    return isJob(0) && IsOptionPart(s, 1); // a place missing in the database: no area path
}

Page SiteModel::Render(std::string_view target, std::string_view baseUrl, std::size_t minBytes) const
{
    Page page;
    page.path = std::string(target.substr(0, target.find('?')));
    const std::string& path = page.path;
    if (path.size() < 2 || path.front() != '/' || path.back() != '/' || path.find("//") != std::string::npos) {
        page.body = NotFoundBody();
        return page;
    }
    const std::vector<std::string> segments = SplitPath(path);
    if (segments.size() == 2 && segments[0] == "jobdetail" && IsDigits(segments[1]))
        return RenderDetail(path, segments[1], baseUrl, minBytes);
    if (segments.size() == 2 && segments[0] == "hw-jobdetail" && IsDigits(segments[1]))
        return RenderHwDetail(path, segments[1], baseUrl, minBytes);
    if (IsSearchPath(segments))
        return RenderSearch(path);
    page.body = NotFoundBody();
    return page;
}

Page SiteModel::RenderSearch(const std::string& path) const
{
    Rng rng = MakeRng(options_.seed, "search", path);
    Page page;
    page.status = 200;
    page.kind = PageKind::Search;
    page.path = path;

    // Most searches list a handful of postings with a larger total; some report fewer than they
    // list; a few find nothing and show recommendations that no reader may visit.
    const int roll = rng.Range(0, 99);
    const bool empty = !options_.pagesTotal && roll < 8;
    int count = empty ? rng.Range(2, 4) : std::min(rng.Range(2, 8), std::max(options_.maxPostings, 0));
    long long total = 0;
    if (!empty)
        total = (roll < 25 && count >= 2) ? count - rng.Range(1, count - 1) : count + rng.Range(0, 480);
    if (options_.pagesTotal)
        total = *options_.pagesTotal;

    std::vector<Listing> listings;
    for (int i = 0; i < count; ++i) {
        if (rng.Chance(20))
            listings.push_back({rng.Chance(50) ? Listing::FarMark : (rng.Chance(50) ? Listing::OtherMark : Listing::Embedded),
                                EightDigits(rng)});
        listings.push_back({rng.Chance(20) ? Listing::Service : Listing::Ordinary, EightDigits(rng)});
    }

    std::vector<std::string> items{Q("6:["), Q("$"), Q("$L2c"), "null", Q("searchResult"), Q("totalCount"),
                                   std::to_string(total), Q("perPage"), "30", Q(empty ? "recommend" : "jobs")};
    std::string cards;
    for (const auto& l : listings) {
        const std::string title = rng.Pick(kJobTypes) + "【" + rng.Pick(kTags) + "】";
        const Location& loc = kLocations[static_cast<std::size_t>(rng.Range(0, kLocations.size() - 1))];
        AppendListing(items, l, title, std::string(loc.prefecture) + std::string(loc.city));
        if (l.kind == Listing::Ordinary || l.kind == Listing::Service) {
            page.search.listed.push_back(l.kind == Listing::Service ? "/hw-jobdetail/" + l.id + "/"
                                                                    : "/jobdetail/" + l.id + "/");
            cards += "<li class=\"_card_a1b2\"><a href=\"" + page.search.listed.back() + "\">" + title + "</a></li>\n";
        }
    }
    items.insert(items.end(), {Q("pagination"), Q("next"), Q("page=2"), Q("footer"), Q("$undefined")});
    if (empty)
        page.search.listed.clear();
    page.search.total = total;
    if (total >= 1)
        page.search.visits.assign(page.search.listed.begin(),
                                  page.search.listed.begin() +
                                      static_cast<long long>(std::min<long long>(total, page.search.listed.size())));

    Frame frame;
    frame.head = HeadLines("求人検索結果");
    frame.body = std::string(kBodyOpen) + "<h1 class=\"_count_c3d4\">" + std::to_string(total) +
                 "件の求人</h1>\n<ul class=\"_list_e5f6\">\n" + cards + "</ul>\n" + std::string(kBodyClose);
    frame.lastLine = DataLine(items);
    page.body = Assemble(frame, options_, 0, rng, page.cutAt);
    return page;
}

Page SiteModel::RenderDetail(const std::string& path, const std::string& id, std::string_view baseUrl,
                             std::size_t minBytes) const
{
    Rng rng = MakeRng(options_.seed, "detail", id);
    Page page;
    page.status = 200;
    page.kind = PageKind::Detail;
    page.path = path;
    JobRecord& row = page.row;

    // The posting.
    const std::string propertyId = rng.Digits(6);
    const Company& company = kCompanies[static_cast<std::size_t>(rng.Range(0, kCompanies.size() - 1))];
    const std::string store = rng.Pick(kStores);
    const std::string jobType = rng.Pick(kJobTypes);
    const std::string tag = rng.Pick(kTags);
    const std::string postingTitle = rng.Chance(80) ? jobType + "【" + tag + "】" : jobType;
    const std::string jobTitle = "【" + tag + "】" + rng.Pick(kCatches) + jobType + (rng.Chance(30) ? "😊" : "");
    const std::string employment = rng.Pick(kEmployment);
    std::string salary;
    switch (rng.Range(0, 3)) {
    case 0: salary = "時給" + Yen(rng.Range(100, 150) * 10) + "円〜"; break;
    case 1: salary = "時給" + Yen(rng.Range(100, 120) * 10) + "円〜" + Yen(rng.Range(130, 160) * 10) + "円"; break;
    case 2: salary = "月給" + Yen(rng.Range(200, 300) * 1000) + "円以上"; break;
    default: salary = "日給" + Yen(rng.Range(80, 120) * 100) + "円"; break;
    }
    const std::string salaryNote = rng.Pick(kSalaryNotes);
    const std::string time = rng.Pick(kTimes);
    const std::string timeNote = rng.Chance(60) ? rng.Pick(kTimeNotes) : std::string();
    const bool hasDays = rng.Chance(75);
    std::vector<std::string> days;
    if (hasDays)
        for (const auto& d : kDays)
            if (rng.Chance(50))
                days.emplace_back(d);
    const Location& work = kLocations[static_cast<std::size_t>(rng.Range(0, kLocations.size() - 1))];
    const std::string workExtra = rng.Chance(50) ? rng.Pick(kAddressExtras) : std::string();
    std::vector<std::string> features;
    for (const auto& f : kFeatures)
        if (rng.Chance(45))
            features.emplace_back(f);
    std::array<bool, 5> ages{};
    for (auto& a : ages)
        a = rng.Chance(25);
    std::array<int, 3> steps{};
    for (auto& s : steps)
        s = rng.Range(0, 5); // 0: no step selected
    const std::string barometer = rng.Pick(kBarometer);

    std::string phone;
    switch (rng.Range(0, 6)) {
    case 0: phone = "0120-" + rng.Digits(3) + "-" + rng.Digits(3); break;
    case 1: phone = "03-" + rng.Digits(4) + "-" + rng.Digits(4); break;
    case 2: phone = "090-" + rng.Digits(4) + "-" + rng.Digits(4); break;
    case 3: phone = "050-" + rng.Digits(4) + "-" + rng.Digits(4); break;
    case 4: phone = "0"; break;
    case 5: phone = "03-0000-0000"; break;
    default: phone = "06-" + rng.Digits(4) + "-" + rng.Digits(4); break;
    }
    const std::string representative = "代表取締役　" + rng.Pick(kPeople);
    const Location& seat = kLocations[static_cast<std::size_t>(rng.Range(0, kLocations.size() - 1))];
    const std::string companyAddress = std::string(seat.prefecture) + std::string(seat.city) + std::string(seat.street);
    const std::string telAddress = companyAddress + "　" + (rng.Chance(50) ? "サンプルビル５Ｆ" : "第２ビル");
    std::string tel; // empty: the tel key has no value of its own
    switch (rng.Range(0, 9)) {
    case 0: tel = "+81-3-" + rng.Digits(4) + "-" + rng.Digits(4); break;
    case 1: tel = "03-0000-0000"; break;
    case 2:
    case 3: break;
    default: tel = "03-" + rng.Digits(4) + "-" + rng.Digits(4); break;
    }
    std::string fax; // empty: the fax key has no value of its own
    switch (rng.Range(0, 9)) {
    case 0: fax = "0"; break;
    case 1:
    case 2:
    case 3: break;
    default: fax = "03-" + rng.Digits(4) + "-" + rng.Digits(4); break;
    }
    std::string sameAs;
    switch (rng.Range(0, 4)) {
    case 0: break;
    case 1: sameAs = "なし"; break;
    default: sameAs = "https://www." + std::string(company.slug) + ".example.jp/"; break;
    }
    const bool companyUrlAfterTel = rng.Chance(50);
    const int month = rng.Range(1, 11);
    const int day = rng.Range(1, 28);
    const std::string datePosted = "2024-" + TwoDigits(month) + "-" + TwoDigits(day);
    const std::string validThrough = "2024-" + TwoDigits(month + 1) + "-" + TwoDigits(day);
    const std::string manager = rng.Chance(70) ? "採用担当　" + rng.Pick(kPeople) : std::string();
    const std::string companyName = "（株）" + std::string(company.name);
    const std::string applyingTo = std::string(company.name) + " " + store;

    // The HTML.
    std::string html = std::string(kBodyOpen);
    html += "<section class=\"_summary_r7s8\">\n<h1 class=\"_jobTitle_t9u0\">" + jobTitle + "</h1>\n"
            "<p class=\"_company_v1w2\">" + companyName + "</p>\n</section>\n"
            "<section class=\"_detail_x3y4\">\n"
            "<h4 class=\"_heading_z5a6\">勤務地</h4>\n<div class=\"_body_b7c8\">\n"
            "<p class=\"_label_d9e0\">勤務先</p>\n<p class=\"_value_f1g2\">" + applyingTo + "</p>\n"
            "<p class=\"_label_d9e0\">住所</p>\n<p class=\"_value_f1g2\">" + std::string(work.prefecture) +
            std::string(work.city) + "<!-- -->" + std::string(work.street) + "</p>\n";
    if (!workExtra.empty())
        html += "<p class=\"_value_f1g2\">" + workExtra + "</p>\n";
    html += "</div>\n<h4 class=\"_heading_z5a6\">給与</h4>\n<div class=\"_body_b7c8\"><span class=\"_value_h3i4\">" +
            salary + "</span><span class=\"_note_j5k6\">" + salaryNote + "</span><span class=\"_icon_l7m8\"></span></div>\n"
            "<h4 class=\"_heading_z5a6\">勤務時間</h4>\n<div class=\"_body_b7c8\"><span class=\"_value_h3i4\">" + time +
            "</span>";
    if (!timeNote.empty())
        html += "<span class=\"_note_j5k6\">" + timeNote + "</span>";
    html += "</div>\n";
    if (hasDays) {
        html += "<h4 class=\"_heading_z5a6\">勤務日数</h4>\n<div class=\"_body_b7c8\">\n";
        for (const auto& d : days)
            html += "<p class=\"_text_n9o0\">" + d + "</p>\n";
        html += "</div>\n";
    }
    html += "<hr class=\"_divider_p1q2\">\n</section>\n"
            "<section class=\"_ratings_r3s4\">\n<h4 class=\"_heading_z5a6\">職場の雰囲気</h4>\n"
            "<div class=\"_rating_t5u6\">\n<p class=\"_title_ef56\">多い年齢層</p>\n"
            "<div class=\"_scaleContainer_x1y2 _choices_v7w8\">\n";
    for (std::size_t i = 0; i < kAges.size(); ++i)
        html += std::string("<div class=\"_choice_x9y0") + (ages[i] ? " _isSelected_cd34" : "") +
                "\"><span class=\"_icon_z1a2\"></span><p class=\"_label_b3c4\">" + std::string(kAges[i]) + "</p></div>\n";
    html += "</div>\n</div>\n";
    for (std::size_t w = 0; w < kStepWidgets.size(); ++w) {
        const Widget& widget = kStepWidgets[w];
        html += "<div class=\"_rating_t5u6\">\n<p class=\"_title_ef56\">" + std::string(widget.title) +
                "</p>\n<div class=\"_scaleContainer_x1y2\">\n<p class=\"_label_b3c4\">" + std::string(widget.left) + "</p>\n";
        for (int dot = 1; dot <= 5; ++dot)
            html += std::string("<div class=\"_dotWrapper_ab12\"><span class=\"_dot_d5e6") +
                    (dot == steps[w] ? " _isSelected_cd34" : "") + "\"></span></div>\n";
        html += "<p class=\"_label_b3c4\">" + std::string(widget.right) + "</p>\n</div>\n</div>\n";
    }
    html += "</section>\n<div class=\"_barometer_f7g8\">\n<p class=\"_text_o0lxj_27\">" + barometer + "</p>\n</div>\n"
            "<section class=\"_features_h9i0\">\n<h4 class=\"_heading_z5a6\">求人の特徴</h4>\n"
            "<span class=\"_count_j1k2\">" + std::to_string(features.size()) + "件</span>\n<ul class=\"_tags_l3m4\">\n";
    for (const auto& f : features)
        html += "<li class=\"_tag_n5o6\"><span class=\"_tagText_p7q8\">" + f + "</span></li>\n";
    html += "<li class=\"_tag_n5o6\"><span class=\"_help_r9s0\">特徴フラグについて</span></li>\n</ul>\n</section>\n"
            // Read by no rule: everything after the features section is out of a reader's reach.
            "<section class=\"_related_t1u2\">\n<h4 class=\"_heading_z5a6\">給与</h4>\n"
            "<div class=\"_body_b7c8\"><span class=\"_value_h3i4\">時給9,999円</span></div>\n"
            "<p class=\"_text_o0lxj_27\">関連する求人</p>\n</section>\n";
    html += std::string(kBodyClose);

    // The data line.
    std::vector<std::string> items{Q("8:["), Q("$"), Q("$L2d"), "null", Q("jobId"), Q(id), Q("propertyId"),
                                   Q(propertyId), Q("jobNumber"), Q(id + "P" + propertyId), Q("applyingTo"),
                                   Q(applyingTo), Q("jobTitle"), Q(jobTitle), Q("#barometer"), Q(employment),
                                   Q("salaryText")};
    {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (std::size_t comma; (comma = salary.find(',', start)) != std::string::npos; start = comma + 1)
            pieces.push_back(salary.substr(start, comma - start));
        pieces.push_back(salary.substr(start));
        pieces.front() = "\\\"" + pieces.front();
        pieces.back() += "\\\"";
        items.insert(items.end(), pieces.begin(), pieces.end());
    }
    items.insert(items.end(), {Q("timeText"), Q(time), Q("phoneNumber"), Q(phone), Q("companyName"), Q(companyName),
                               Q("receptionHours"), Q("9:00〜18:00"), Q("businessOutline"), Q(company.business),
                               Q("representative"), Q(representative), Q("employees"), Q("120")});
    if (!companyUrlAfterTel)
        items.insert(items.end(), {Q("companyUrl"), Q(companyAddress)});
    items.insert(items.end(), {Q("address"), Q(telAddress), Q("tel")});
    if (!tel.empty())
        items.push_back(Q(tel));
    items.push_back(Q("fax"));
    if (!fax.empty())
        items.push_back(Q(fax));
    items.insert(items.end(), {Q("entryMethod"), Q("web")});
    if (companyUrlAfterTel)
        items.insert(items.end(), {Q("companyUrl"), Q(companyAddress)});
    items.insert(items.end(), {Q("sameAs"), Q(sameAs), Q("@context"), Q("https://schema.org"), Q("@type"),
                               Q("JobPosting"), Q("title"), Q(postingTitle), Q("datePosted"), Q(datePosted),
                               Q("validThrough"), Q(validThrough), Q("entryManager")});
    if (!manager.empty())
        items.push_back(Q(manager));
    // Keys after the contact person are never read.
    items.insert(items.end(), {Q("entryTelTimeText"), Q("10:00〜18:00"), Q("jobTitle"), Q("関連求人")});

    Frame frame;
    frame.head = HeadLines(jobType + "の求人");
    frame.body = html;
    frame.lastLine = DataLine(items);
    page.body = Assemble(frame, options_, minBytes, rng, page.cutAt);

    // The row a correct reader writes.
    row[Col::JobNo] = ReplaceText(id + "P" + propertyId, id, "");
    row[Col::ApplyTo] = applyingTo;
    row[Col::JobContent] = RoundTrip(jobTitle);
    row[Col::EmploymentTerms] = employment;
    row[Col::JobType] = jobType;
    row[Col::Salary] = RoundTrip(salary);
    row[Col::WorkHours] = ReplaceText(RoundTrip(time), "?", "\uFF5E");
    row[Col::WorkPlace] = TrimText(NormalizeNumber(RoundTrip(std::string(work.prefecture) + std::string(work.city) +
                                                             std::string(work.street) + workExtra)));
    {
        std::vector<std::string> spans{time};
        if (!timeNote.empty())
            spans.push_back(timeNote);
        for (auto& s : spans)
            s = ReplaceText(RoundTrip(s), "?", "\uFF5E");
        std::string conditions = Join(spans, "、");
        if (hasDays) {
            if (!conditions.empty())
                conditions += "、";
            conditions += Join(days, "、");
        }
        row[Col::WorkConditions] = conditions;
    }
    {
        std::vector<std::string> shown;
        for (const auto& f : features)
            shown.push_back(RoundTrip(f));
        row[Col::Features] = Join(shown, "、");
        std::vector<std::string> chosen;
        for (std::size_t i = 0; i < kAges.size(); ++i)
            if (ages[i])
                chosen.emplace_back(kAges[i]);
        row[Col::AgeGroup] = Join(chosen, "、");
        for (std::size_t w = 0; w < kStepWidgets.size(); ++w)
            row[kStepColumns[w]] =
                steps[w] >= 1 ? std::string(kStepWidgets[w].steps[static_cast<std::size_t>(steps[w] - 1)]) : std::string();
    }
    row[Col::ApplyParameter] = barometer;
    row[Col::DedicatedPhone] = PhoneRule(phone);
    row[Col::CompanyName] = "株式会社" + std::string(company.name);
    row[Col::CompanyBusiness] = ReplaceText(std::string(company.business), "\\\\r\\\\n", " ");
    row[Col::CompanyRepresentative] = representative;
    const std::string fromCompanyUrl = TrimText(NormalizeNumber(RoundTrip(companyAddress)));
    const std::string fromTel = TrimText(NormalizeNumber(RoundTrip(telAddress)));
    row[Col::CompanyAddress] = companyUrlAfterTel ? fromCompanyUrl : fromTel;
    if (const std::string t = PhoneRule(tel); !t.empty() && t[0] == '0')
        row[Col::CompanyPhone] = t;
    if (const std::string f = PhoneRule(fax); !f.empty() && f[0] == '0')
        row[Col::CompanyFax] = f;
    if (sameAs.find("http") != std::string::npos)
        row[Col::CompanyUrl] = sameAs;
    row[Col::ApplyContact] = manager;
    row[Col::PostedFrom] = ReplaceText(datePosted, "-", "/");
    row[Col::PostedUntil] = ReplaceText(validThrough, "-", "/");
    const std::string& dedicated = row[Col::DedicatedPhone];
    if (row[Col::CompanyPhone].empty() && !dedicated.empty()) {
        const std::string head = dedicated.substr(0, 3);
        if (head != "050" && head != "070" && head != "080" && head != "090")
            row[Col::CompanyPhone] = dedicated;
    }
    row[Col::PageUrl] = std::string(baseUrl) + path;
    for (auto& field : row.fields)
        field = CsvValue(field);
    return page;
}

Page SiteModel::RenderHwDetail(const std::string& path, const std::string& id, std::string_view baseUrl,
                               std::size_t minBytes) const
{
    Rng rng = MakeRng(options_.seed, "hw-detail", id);
    Page page;
    page.status = 200;
    page.kind = PageKind::HwDetail;
    page.path = path;
    JobRecord& row = page.row;

    static constexpr std::array<std::string_view, 3> employments{"正社員", "パート労働者", "正社員以外"};
    static constexpr std::array<std::string_view, 3> experience{"不問", "経験者優遇", "実務経験1年以上"};
    static constexpr std::array<std::string_view, 3> licences{"普通自動車免許", "不問", "介護福祉士"};
    static constexpr std::array<std::string_view, 3> hwSalaries{"月給200,000円〜250,000円", "時給1,050円〜1,200円",
                                                                "月給180,000円〜😊"};
    static constexpr std::array<std::string_view, 3> hwTimes{"8:30〜17:30", "9:00😊18:00", "交替制（１）7:00〜16:00"};
    static constexpr std::array<std::string_view, 3> hwPlaces{"東京都港区芝５丁目", "大阪府大阪市中央区本町２丁目",
                                                              "愛知県名古屋市東区泉１丁目🏢"};
    static constexpr std::array<std::string_view, 3> hwBusiness{"①介護サービス事業 ②福祉用具の貸与",
                                                                "創業１９８０年の食品製造業", "物流倉庫の運営－関東に５拠点"};
    static constexpr std::array<std::string_view, 3> hwAddresses{"東京都港区芝５−１−２", "大阪府大阪市中央区本町２−３−４",
                                                                 "愛知県名古屋市東区泉１−２−３🏢"};

    const std::string employment = rng.Pick(employments);
    const Company& company = kCompanies[static_cast<std::size_t>(rng.Range(0, 3))]; // names without escapes
    const std::string companyName = "（株）" + std::string(company.name);
    const std::string title = rng.Pick(kJobTypes) + (rng.Chance(30) ? "😊" : "");
    const std::string jobNo = "13010-" + rng.Digits(8, '0');
    const bool experienceFirst = rng.Chance(50);
    const bool hasExperience = rng.Chance(85);
    const bool hasLicence = rng.Chance(85);
    const std::string experienceValue = rng.Pick(experience);
    const std::string licenceValue = rng.Pick(licences);
    const std::string salary = rng.Pick(hwSalaries);
    const std::string time = rng.Pick(hwTimes);
    const std::string place = rng.Pick(hwPlaces);
    const std::string business = rng.Pick(hwBusiness);
    const std::string address = rng.Pick(hwAddresses);

    auto infoRow = [](std::string_view label, std::string_view value) {
        return "<div class=\"_infoRow_o5p6\"><p class=\"_infoLabel_q7r8\">" + std::string(label) +
               "</p><p class=\"_infoValue_s9t0\">" + std::string(value) + "</p></div>\n";
    };
    auto section = [](std::string_view heading, std::string_view valueClass, std::string_view value) {
        return "<h4 class=\"_heading_w3x4\">" + std::string(heading) + "</h4>\n<div class=\"_content_y5z6\"><p class=\"" +
               std::string(valueClass) + "\">" + std::string(value) + "</p></div>\n";
    };

    std::string html = std::string(kBodyOpen);
    html += "<div class=\"_hwHeader_a1b2\">\n<span class=\"_badge_c3d4\">ハローワーク求人</span>\n"
            "<span class=\"_employmentType_e5f6\">" + employment + "</span>\n</div>\n"
            "<p class=\"_companyName_g7h8\">" + companyName + "</p>\n"
            "<h1 class=\"_jobTitle_i9j0\">" + title + "</h1>\n"
            "<p class=\"_jobNo_k1l2\">求人番号：<!-- -->" + jobNo + "</p>\n"
            "<section class=\"_info_m3n4\">\n" + infoRow("雇用形態", employment);
    std::vector<std::pair<std::string_view, std::string>> labelled;
    if (hasExperience)
        labelled.emplace_back("必要な経験等", experienceValue);
    if (hasLicence)
        labelled.emplace(experienceFirst ? labelled.end() : labelled.begin(), "必要な免許・資格等", licenceValue);
    for (const auto& [label, value] : labelled)
        html += infoRow(label, value);
    html += infoRow("休日", "土日祝");
    html += "</section>\n<section class=\"_detail_u1v2\">\n" + section("給与", "_contentText_a7b8", salary) +
            section("勤務時間", "_infoValue_s9t0", time) + section("勤務地", "_infoValue_s9t0", place) +
            section("事業内容", "_contentText_a7b8", business) + section("所在地", "_contentText_a7b8", address) +
            "</section>\n" + std::string(kBodyClose);

    Frame frame;
    frame.head = HeadLines(title + "の求人（ハローワーク）");
    frame.body = html;
    frame.lastLine = "<script>self.__next_f.push([1,\\\"9:[\\\",\\\"hwJob\\\",\\\"" + jobNo + "\\\"])</script></body></html>";
    page.body = Assemble(frame, options_, minBytes, rng, page.cutAt);

    auto headingValue = [](const std::string& text) { return TrimText(ReplaceText(RoundTrip(text), "?", "\uFF5E")); };
    row[Col::JobNo] = jobNo;
    row[Col::ApplyTo] = std::string(kServiceApplyTo);
    row[Col::JobContent] = RoundTrip(title);
    row[Col::EmploymentTerms] = employment;
    row[Col::Salary] = headingValue(salary);
    row[Col::WorkHours] = headingValue(time);
    row[Col::WorkPlace] = headingValue(place);
    std::string conditions;
    for (const auto& entry : labelled)
        conditions += entry.second;
    row[Col::WorkConditions] = conditions;
    row[Col::CompanyName] = companyName;
    row[Col::CompanyBusiness] = TrimText(NormalizeNumber(headingValue(business)));
    row[Col::CompanyAddress] = TrimText(NormalizeNumber(headingValue(address)));
    row[Col::PageUrl] = std::string(baseUrl) + path;
    for (auto& field : row.fields)
        field = CsvValue(field);
    return page;
}

Fault SiteModel::DecideFault(std::string_view path, const FaultSwitches& switches) const
{
    auto draw = [&](std::string_view tag) {
        return static_cast<double>(HashKey(options_.seed, tag, path) >> 11) / 9007199254740992.0;
    };
    if (!switches.stallPath.empty() && path.find(switches.stallPath) != std::string_view::npos)
        return Fault::Stall;
    if (draw("fail") < switches.failRate)
        return Fault::Fail;
    if (draw("reset") < switches.resetRate)
        return Fault::Reset;
    if (draw("truncate") < switches.truncateRate)
        return Fault::Truncate;
    return Fault::None;
}

std::string ServerErrorBody()
{
    return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>500 | トヴァロ</title>\n"
           "</head>\n<body>\n<p>ただいまアクセスが集中しています。しばらくしてから再度お試しください。</p>\n</body>\n</html>\n";
}

std::string NotFoundBody()
{
    return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>404 | トヴァロ</title>\n"
           "</head>\n<body>\n<p>お探しのページは見つかりませんでした。</p>\n</body>\n</html>\n";
}

std::string TruthLine(const Page& page, Fault fault, std::string_view baseUrl)
{
    const bool arrived = fault == Fault::None || fault == Fault::Stall;
    std::string line = "{\"kind\":" + JsonString(KindName(page.kind)) + ",\"path\":" + JsonString(page.path) +
                       ",\"fault\":" + JsonString(FaultName(fault));
    if (page.kind == PageKind::Search) {
        line += ",\"total\":" + std::to_string(arrived ? page.search.total : 0) + ",\"visits\":[";
        if (arrived)
            for (std::size_t i = 0; i < page.search.visits.size(); ++i)
                line += (i ? "," : "") + JsonString(page.search.visits[i]);
        line += "]";
    } else if (page.kind == PageKind::Detail || page.kind == PageKind::HwDetail) {
        JobRecord row = page.row;
        if (!arrived) {
            row.Clear();
            row[Col::PageUrl] = std::string(baseUrl) + page.path;
            if (page.kind == PageKind::HwDetail)
                row[Col::ApplyTo] = std::string(kServiceApplyTo);
        }
        line += ",\"row\":[";
        for (std::size_t i = 0; i < row.fields.size(); ++i)
            line += (i ? "," : "") + JsonString(row.fields[i]);
        line += "]";
    }
    return line + "}";
}

} // namespace tovaro::sample_site
