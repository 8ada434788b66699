/*
 * Reads and writes the Shift-JIS profile file of settings, and the Config, Site and Window
 * settings kept in it. Load accepts only a small regular file of Shift-JIS text, then splits its
 * bytes into lines that keep their own line ends. ReadString and WriteString find a section by its
 * header and scan only up to the next header. Every save goes through UpdateProfileFile: load,
 * edit in memory, save, so lines the edit does not touch are written back unchanged. The loaders
 * read keys through ReadString and ParseProfileInt; Config and Window fall back to defaults, while
 * Site refuses a bad value outright.
 */
#include "common/settings_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/download.h"
#include "common/platform.h"
#include "common/sjis_text.h"
#include "common/utf8_text.h"

namespace tovaro {

namespace {

// Section names as written into new headers; existing headers match them without regard to ASCII
// case.
constexpr std::string_view kConfig = "Config";
constexpr std::string_view kSite = "Site";
constexpr std::string_view kWindow = "Window";

// Only space and TAB are blanks; a CR not directly before an LF stays part of the line's text.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only ASCII A-Z, so bytes of 0x80 and above must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "[Name]" -> "Name"; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = TrimBlanks(line);
    // The line must start with '[' after blanks; text after the first ']' is ignored, so " [ Site
    // ] ;x" gives "Site" and "[]" gives an empty name.
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return TrimBlanks(line.substr(1, close - 1));
}

// The key of a "Key=Value" line, blanks removed; nullopt for comments and lines without "=".
std::optional<std::string_view> KeyOf(std::string_view line)
{
    const std::string_view t = TrimBlanks(line);
    // A line whose first non-blank character is ';' is a comment and has no key, even if it holds
    // '='.
    if (t.empty() || t.front() == ';')
        return std::nullopt;
    // Splits at the first '=', so a value may itself contain '='.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return TrimBlanks(line.substr(0, eq));
}

// Fails on empty input or any character that is not a digit of `base`. The limit is checked after
// every digit, so the running value never exceeds limit * base + 15 and cannot overflow;
// "2147483648" with limit INT_MAX fails on its last digit.
bool ParseDigits(std::string_view digits, int base, long long limit, long long& value)
{
    if (digits.empty())
        return false;
    value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        value = value * base + d;
        if (value > limit)
            return false;
    }
    return true;
}

std::string ReadText(const ProfileFile& file, std::string_view section, std::string_view key)
{
    // An absent key reads as an empty string.
    return file.ReadString(section, key).value_or(std::string{});
}

bool FolderExists(const std::filesystem::path& file)
{
    std::error_code ec;
    // The error_code overload makes a missing or unreachable folder give false instead of
    // throwing.
    return std::filesystem::is_directory(file.parent_path(), ec);
}

int ReadInt(const ProfileFile& file, std::string_view section, std::string_view key, int fallback)
{
    const auto text = file.ReadString(section, key);
    // An absent key and an unparsable value both give `fallback`.
    return text ? ParseProfileInt(*text, fallback) : fallback;
}

Failure Unreadable()
{
    // Reads errno when called, so it must come directly after the call that failed.
    return Fail(Wording{"it cannot be read: %1", "読み込めません: %1", {std::strerror(errno)}});
}

Failure TooLarge()
{
    return Fail(Wording{"it is larger than %1 bytes",
                        "%1 バイトより大きいファイルです",
                        {std::to_string(kLargestSettingsFile)}});
}

// The bytes of a settings file; nullopt when there is none. Refuses anything but a regular file of
// at most kLargestSettingsFile bytes, checked on the open file, which is opened without waiting
// for a FIFO's writer and read no further than one byte past the limit.
Result<std::optional<std::string>> ReadSettingsBytes(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // No file yet is not an error: Ok with no bytes. Other status errors fall through to the open,
    // which reports them.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::optional<std::string>();
    if (std::filesystem::is_directory(status))
        return Fail(Wording{"it is a folder", "フォルダです"});
    // Size and contents are taken from this one descriptor rather than the path, so the checks
    // apply to the file actually opened.
    const FileDescriptor open(OpenFd(file, FileOpen::ReadProbe));
    if (open.fd < 0)
        return errno == ENOENT ? Result<std::optional<std::string>>(std::optional<std::string>()) : Unreadable();
    const long long size = RegularFileSize(open.fd);
    if (size < 0)
        return Fail(Wording{"it is not a regular file", "通常のファイルではありません"});
    if (size > kLargestSettingsFile)
        return TooLarge();
    // One byte more than the limit, so a file that grew after the size check is caught below
    // instead of being cut short.
    std::string bytes(static_cast<std::size_t>(kLargestSettingsFile) + 1, '\0');
    std::size_t got = 0;
    // Reads may return fewer bytes than asked; 0 means end of file.
    while (got < bytes.size()) {
        const long long n = ReadFd(open.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0)
            return Unreadable();
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(kLargestSettingsFile))
        return TooLarge();
    bytes.resize(got);
    return std::optional<std::string>(std::move(bytes));
}

// Whether `text` is UTF-8 with at least one character of three bytes or more (every Japanese
// character is): Shift-JIS text of any length is almost never that.
bool LooksLikeUtf8(std::string_view text)
{
    bool wide = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte gives the sequence length; a stray continuation byte or 0xF8 and above gives
        // 0 and ends the test. For E3 81 82 the length is 3, which sets `wide`; pure ASCII text
        // returns false and passes on as Shift-JIS.
        const std::size_t length = c < 0x80             ? 1
                                   : (c & 0xE0) == 0xC0 ? 2
                                   : (c & 0xF0) == 0xE0 ? 3
                                   : (c & 0xF8) == 0xF0 ? 4
                                                        : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if (!IsUtf8Continuation(static_cast<unsigned char>(text[i + k])))
                return false;
        wide = wide || length >= 3;
        i += length;
    }
    return wide;
}

// Why `text` is not Shift-JIS text of lines; Ok when it is: single bytes that are printable ASCII,
// TAB, CR, LF or half-width katakana, and two-byte characters.
Status CheckShiftJisText(std::string_view text)
{
    // A UTF-16 byte order mark in either order.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return Fail(Wording{"it is UTF-16 text, not Shift-JIS", "Shift-JIS ではなく UTF-16 のテキストです"});
    // Tested before the byte scan, so UTF-8 files get this specific reason instead of a byte
    // offset.
    if (text.starts_with("\xEF\xBB\xBF") || LooksLikeUtf8(text))
        return Fail(Wording{"it is UTF-8 text, not Shift-JIS", "Shift-JIS ではなく UTF-8 のテキストです"});
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = CharLength(text, i);
        // Printable ASCII, TAB, CR, LF and 0xA1-0xDF; any other control byte, 0x7F or a lone byte
        // in 0x80-0xFF counts as not text. Characters of length 2 are not checked here.
        const bool single = (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n' || (c >= 0xA1 && c <= 0xDF);
        if (length == 1 && !single) {
            // Room for "0x", two hex digits and the terminating NUL.
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", c);
            return Fail(Wording{"it is not Shift-JIS text (byte %1 at offset %2)",
                                "Shift-JIS のテキストではありません（位置 %2 のバイト %1）",
                                {byte, std::to_string(i)}});
        }
        i += length;
    }
    return {};
}

} // namespace

Status ProfileFile::Load(const std::filesystem::path& file)
{
    // Cleared first, so a refused file leaves no lines and Found() false.
    lines_.clear();
    found_ = false;
    Result<std::optional<std::string>> read = ReadSettingsBytes(file);
    if (read && *read) {
        // A text check failure replaces the read result, so both kinds of failure leave through
        // the one path that prefixes the file name.
        if (Status text = CheckShiftJisText(**read); !text)
            read = text.Failed();
    }
    if (!read)
        return Fail(Wording{"%2: %1", "%2: %1", {PathToUtf8(file)}}, read.Failed());
    // No file: Ok with Found() still false.
    if (!*read)
        return {};
    found_ = true;
    const std::string& data = **read;
    std::size_t start = 0;
    while (start < data.size()) {
        // For "a\r\nb" this gives {"a", "\r\n"} and {"b", ""}; for "a\n" a single line with no
        // empty line after it.
        const std::size_t nl = data.find('\n', start);
        if (nl == std::string::npos) {
            lines_.push_back({data.substr(start), ""});
            break;
        }
        // The nl > start test keeps an empty "\n" line from looking at the previous line's last
        // byte.
        const bool cr = nl > start && data[nl - 1] == '\r';
        lines_.push_back({data.substr(start, nl - start - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        start = nl + 1;
    }
    return {};
}

Status ProfileFile::Save(const std::filesystem::path& file) const
{
    // Binary mode writes "\r\n" and "\n" as stored; trunc replaces the whole file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) {
        for (const Line& line : lines_)
            out << line.text << line.end;
    }
    // Flushing surfaces write errors still in the buffer; a stream that failed to open also fails
    // here.
    if (!out || !out.flush())
        return Fail(Wording{"cannot write %1", "%1 に書き込めません", {PathToUtf8(file)}});
    return {};
}

Status UpdateProfileFile(const std::filesystem::path& file, const std::function<void(ProfileFile&)>& edit)
{
    // Checked first so that nothing is loaded or written for a path whose folder is missing.
    if (!FolderExists(file))
        return Fail(Wording{"no folder for %1", "%1 のフォルダがありません", {PathToUtf8(file)}});
    ProfileFile ini;
    if (Status loaded = ini.Load(file); !loaded)
        return loaded; // a file that is not ours to read is not ours to replace
    // Runs only on a file that loaded; for an absent file it starts from no lines.
    edit(ini);
    return ini.Save(file);
}

std::size_t ProfileFile::FindSection(std::string_view section) const
{
    // The first matching header wins; a later section of the same name is never read or written.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && EqualsIgnoringCase(*name, section))
            return i;
    }
    return std::string::npos;
}

std::size_t ProfileFile::SectionEnd(std::size_t header) const
{
    std::size_t i = header + 1;
    // Blank and comment lines up to the next header belong to the section.
    while (i < lines_.size() && !SectionName(lines_[i].text))
        ++i;
    return i;
}

std::optional<std::string> ProfileFile::ReadString(std::string_view section, std::string_view key) const
{
    const std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    const std::size_t end = SectionEnd(header);
    // The first matching key in the section wins.
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto k = KeyOf(lines_[i].text);
        if (k && EqualsIgnoringCase(*k, key)) {
            const std::string_view text = lines_[i].text;
            // KeyOf found an '=' in this line, so find cannot return npos here.
            return std::string(TrimBlanks(text.substr(text.find('=') + 1)));
        }
    }
    return std::nullopt;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line = std::string(key) + "=" + std::string(value);
    std::size_t header = FindSection(section);
    if (header == std::string::npos) {
        // Gives a last line without a line end one, so the new header starts on its own line.
        if (!lines_.empty() && lines_.back().end.empty())
            lines_.back().end = "\r\n";
        lines_.push_back({"[" + std::string(section) + "]", "\r\n"});
        lines_.push_back({std::move(line), "\r\n"});
        return;
    }
    const std::size_t end = SectionEnd(header);
    // Starts at the header so a section with only blank lines gets the key right under its header.
    std::size_t after = header + 1; // one past the section's last non-empty line
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto k = KeyOf(lines_[i].text);
        if (k && EqualsIgnoringCase(*k, key)) {
            // Keeps the line's own line end; the key takes the caller's spelling and the value is
            // not trimmed.
            lines_[i].text = std::move(line);
            return;
        }
        // Tracks the last non-empty line so the new key goes before blank lines that separate
        // sections: for "[Config]", "A=1", "", "[Site]" it is inserted at index 2, ahead of the
        // blank line.
        if (!TrimBlanks(lines_[i].text).empty())
            after = i + 1;
    }
    // `after` - 1 is at least the header; only a line at the end of the file can lack a line end.
    if (lines_[after - 1].end.empty())
        lines_[after - 1].end = "\r\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after), Line{std::move(line), "\r\n"});
}

int ParseProfileInt(std::string_view text, int fallback)
{
    text = TrimBlanks(text);
    long long value = 0;
    // Hex needs at least one digit after the prefix; more than eight digits fall back.
    // "0xFFFFFFFF" gives -1 and "0x80000000" gives INT_MIN.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Eight hex digits at most; the value wraps to a signed 32-bit integer like the Windows reader.
        if (text.size() > 10 || !ParseDigits(text.substr(2), 16, 0xFFFFFFFFLL, value))
            return fallback;
        return static_cast<int>(static_cast<unsigned int>(value));
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The negative limit is 2147483648, so "-2147483648" gives INT_MIN; a lone sign leaves no
    // digits and falls back, and "-0x10" falls back because 'x' is not a decimal digit.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    if (!ParseDigits(text, 10, limit, value))
        return fallback;
    return static_cast<int>(negative ? -value : value);
}

std::optional<ConfigSettings> LoadConfigSettings(const std::filesystem::path& file)
{
    ProfileFile ini;
    // A refused file and a missing file both give nullopt.
    if (!ini.Load(file) || !ini.Found())
        return std::nullopt;
    ConfigSettings s;
    s.word = SjisText(ReadText(ini, kConfig, "Word"));
    s.sort = ReadInt(ini, kConfig, "Sort", 0);
    for (std::size_t i = 0; i < s.options.size(); ++i)
        s.options[i] = ReadInt(ini, kConfig, "Option" + std::to_string(i + 1), 0) != 0;
    s.area = ReadInt(ini, kConfig, "Area", 0);
    s.selArea = ReadText(ini, kConfig, "SelArea");
    s.category = ReadText(ini, kConfig, "Category");
    return s;
}

Status SaveConfigSettings(const std::filesystem::path& file, const ConfigSettings& settings)
{
    return UpdateProfileFile(file, [&](ProfileFile& ini) {
        // Only the Word value is trimmed before writing; the other values go out as stored.
        ini.WriteString(kConfig, "Word", Trim(settings.word).Bytes());
        ini.WriteString(kConfig, "Sort", std::to_string(settings.sort));
        for (std::size_t i = 0; i < settings.options.size(); ++i)
            ini.WriteString(kConfig, "Option" + std::to_string(i + 1), settings.options[i] ? "1" : "0");
        ini.WriteString(kConfig, "Area", std::to_string(settings.area));
        ini.WriteString(kConfig, "SelArea", settings.selArea);
        ini.WriteString(kConfig, "Category", settings.category);
    });
}

Result<SiteSettings> LoadSiteSettings(const std::filesystem::path& file)
{
    SiteSettings site;
    ProfileFile ini;
    // A refused file fails; a missing file loads empty, so every key below is absent and the
    // defaults stand.
    if (Status loaded = ini.Load(file); !loaded)
        return loaded.Failed();
    const auto refused = [&](const Failure& why) {
        return Fail(Wording{"%2: [Site] %1", "%2: [Site] %1", {PathToUtf8(file)}}, why);
    };
    // An absent BaseUrl keeps the default; one present but empty is refused.
    if (auto url = ini.ReadString(kSite, "BaseUrl")) {
        // The value is not repeated: it may be long, or carry a password.
        if (url->empty())
            return refused(Fail(Wording{"BaseUrl is empty", "BaseUrl が空です"}));
        if (Status address = CheckSiteAddress(*url); !address)
            return refused(Fail(Wording{"BaseUrl: %1", "BaseUrl: %1"}, address.Failed()));
        site.baseUrl = *url;
    }
    // Pairs each key with the field it fills, so both keys share one range check.
    for (auto [key, value] : {std::pair{"PaceMs", &site.paceMs}, std::pair{"RetryDelayMs", &site.retryDelayMs}}) {
        if (auto text = ini.ReadString(kSite, key)) {
            // The fallback -1 turns non-numbers into the out-of-range case.
            const int ms = ParseProfileInt(*text, -1);
            if (ms < 0 || ms > kLongestSiteWaitMs)
                return refused(Fail(Wording{"%1 is not a number from 0 to %2",
                                            "%1 が 0～%2 の数ではありません",
                                            {key, std::to_string(kLongestSiteWaitMs)}}));
            *value = ms;
        }
    }
    if (auto text = ini.ReadString(kSite, "Compressed")) {
        // The fallback -1 makes any non-number neither 0 nor 1.
        const int value = ParseProfileInt(*text, -1);
        if (value != 0 && value != 1)
            return refused(Fail(Wording{"Compressed is neither 0 nor 1", "Compressed が 0 でも 1 でもありません"}));
        site.compressed = value == 1;
    }
    // An empty CaFile counts as absent. The Shift-JIS value becomes UTF-8 before it is checked and
    // stored.
    if (auto text = ini.ReadString(kSite, "CaFile"); text && !text->empty()) {
        std::string authorities = SjisToUtf8(SjisText(*text));
        if (Status usable = CheckCertificateAuthorities(authorities); !usable)
            return refused(Fail(Wording{"CaFile: %1", "CaFile: %1"}, usable.Failed()));
        site.caFile = std::move(authorities);
    }
    return site;
}

Status SaveSiteBaseUrl(const std::filesystem::path& file, std::string_view url)
{
    return UpdateProfileFile(file, [&](ProfileFile& ini) { ini.WriteString(kSite, "BaseUrl", url); });
}

Status SaveSiteCompressed(const std::filesystem::path& file, bool compressed)
{
    return UpdateProfileFile(file,
                             [&](ProfileFile& ini) { ini.WriteString(kSite, "Compressed", compressed ? "1" : "0"); });
}

std::chrono::milliseconds DownloadPause(const SiteSettings& site)
{
    // A pace is honoured only for a loopback base address; every other site gets 1000 ms.
    if (site.paceMs && IsLoopbackUrl(site.baseUrl))
        return std::chrono::milliseconds(*site.paceMs);
    return std::chrono::milliseconds(1000);
}

WindowSettings LoadWindowSettings(const std::filesystem::path& file)
{
    WindowSettings settings;
    ProfileFile ini;
    if (!ini.Load(file) || !ini.Found())
        return settings;
    // INT_MIN marks an absent or unparsable key, so a stored Left or Top of exactly INT_MIN also
    // reads as missing.
    constexpr int kMissing = INT_MIN;
    const WindowGeometry g{ReadInt(ini, kWindow, "Left", kMissing), ReadInt(ini, kWindow, "Top", kMissing),
                           ReadInt(ini, kWindow, "Width", kMissing), ReadInt(ini, kWindow, "Height", kMissing)};
    // Left and Top may be any other value, negative included; Width and Height must be positive.
    if (g.left != kMissing && g.top != kMissing && g.width > 0 && g.height > 0)
        settings.geometry = g;
    settings.maximized = ReadInt(ini, kWindow, "Maximized", 0) != 0;
    settings.saveFolder = SjisText(ReadText(ini, kWindow, "SaveFolder"));
    // Only the exact text "xlsx" selects a workbook; any other value, "XLSX" included, means CSV.
    settings.saveWorkbook = ReadText(ini, kWindow, "SaveType") == "xlsx";
    // RecordBook defaults to on; the other flags default to off.
    settings.recordBook = ReadInt(ini, kWindow, "RecordBook", 1) != 0;
    settings.onlyNew = ReadInt(ini, kWindow, "OnlyNew", 0) != 0;
    settings.bookFile = SjisText(ReadText(ini, kWindow, "BookFile"));
    return settings;
}

Status SaveWindowSettings(const std::filesystem::path& file, const WindowSettings& settings)
{
    return UpdateProfileFile(file, [&](ProfileFile& ini) {
        // Without a geometry the file's existing position keys are left as they are.
        if (const auto& g = settings.geometry) {
            ini.WriteString(kWindow, "Left", std::to_string(g->left));
            ini.WriteString(kWindow, "Top", std::to_string(g->top));
            ini.WriteString(kWindow, "Width", std::to_string(g->width));
            ini.WriteString(kWindow, "Height", std::to_string(g->height));
        }
        ini.WriteString(kWindow, "Maximized", settings.maximized ? "1" : "0");
        ini.WriteString(kWindow, "SaveFolder", settings.saveFolder.Bytes());
        // Written once a workbook was chosen, so that a file of CSV users keeps its keys.
        if (settings.saveWorkbook || ini.ReadString(kWindow, "SaveType"))
            ini.WriteString(kWindow, "SaveType", settings.saveWorkbook ? "xlsx" : "csv");
        // The posting book's keys likewise once they differ from the defaults.
        if (!settings.recordBook || ini.ReadString(kWindow, "RecordBook"))
            ini.WriteString(kWindow, "RecordBook", settings.recordBook ? "1" : "0");
        // As with RecordBook: written only when set or already in the file.
        if (settings.onlyNew || ini.ReadString(kWindow, "OnlyNew"))
            ini.WriteString(kWindow, "OnlyNew", settings.onlyNew ? "1" : "0");
        // Written only once a book file was chosen, or when the key is already there, so it can be
        // cleared.
        if (!settings.bookFile.empty() || ini.ReadString(kWindow, "BookFile"))
            ini.WriteString(kWindow, "BookFile", settings.bookFile.Bytes());
    });
}

} // namespace tovaro
