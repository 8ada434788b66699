#pragma once
// The settings file db/tvo.ini: a small profile-string layer for "[Section]" / "Key=Value" files
// kept in Shift-JIS, and the window's search conditions in its section "Config".

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/sjis_text.h"

namespace tovaro {

// The site address used when db/tvo.ini names none.
inline constexpr std::string_view kDefaultBaseUrl = "https://tovaro.jp";

// The largest settings file read: far more than the program ever writes.
inline constexpr long long kLargestSettingsFile = 1 << 20;

// A profile file held in memory line by line. Lines that are not changed are written back
// byte for byte, with their own line ends; new lines end with CR LF. Section and key names
// compare without regard to ASCII case.
class ProfileFile {
public:
    // Reads `file`: Ok, with no lines, when there is none (Found() then says false). Fails, the
    // contents empty, naming the path and the reason, for what is not a regular file of at most
    // kLargestSettingsFile bytes of Shift-JIS text (a folder, a device, a FIFO, UTF-16 or UTF-8
    // text) or cannot be read. A link is followed; a FIFO is never waited on.
    Status Load(const std::filesystem::path& file);
    // Whether the last Load found a file.
    bool Found() const { return found_; }
    // Writes the whole file; fails naming it when it cannot be written.
    Status Save(const std::filesystem::path& file) const;

    // The value of `key` in `section`, blanks around it removed; nullopt when absent.
    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    // Replaces the key's value, or adds the key at the end of its section (the section at the end
    // of the file when it is missing).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string text; // without the line end
        std::string end;  // "\r\n", "\n" or "" (last line without one)
    };
    // Index of the section's header line, or npos.
    std::size_t FindSection(std::string_view section) const;
    // One past the last line belonging to the section that starts at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    std::vector<Line> lines_;
    bool found_ = false;
};

// Reads an integer value: decimal with an optional sign, or hexadecimal after "0x" / "0X";
// anything else (empty, other text, out of range) gives `fallback`.
int ParseProfileInt(std::string_view text, int fallback);

// The search conditions kept in section "Config".
struct ConfigSettings {
    SjisText word;
    int sort = 0;
    std::array<bool, 7> options{};
    int area = 0;
    std::string selArea;  // one "1"/"0" per place-list entry
    std::string category; // one "1"/"0" per category-tree node
    bool operator==(const ConfigSettings&) const = default;
};

// Loads `file` (empty when it is not there yet), lets `edit` change it, and writes it back. Writes
// nothing and fails when the file's folder does not exist or Load refuses the file; fails when the
// file cannot be written.
Status UpdateProfileFile(const std::filesystem::path& file, const std::function<void(ProfileFile&)>& edit);

// nullopt when the file does not exist or Load refuses it; absent or unreadable keys give their
// defaults.
std::optional<ConfigSettings> LoadConfigSettings(const std::filesystem::path& file);
// Writes the keys in order into section "Config", leaving the rest of the file as it is. Writes
// nothing and fails when the file's folder does not exist.
Status SaveConfigSettings(const std::filesystem::path& file, const ConfigSettings& settings);

// Section "Site": where the pages come from, the pause after each download, and the first wait
// before a failed page is tried again. Pause and wait are only honoured for a loopback address (a
// local test site); the real site always gets 1000 ms and 2 s (then 6 s). Compressed=1 asks the
// site for compressed pages (0 or absent: not).
struct SiteSettings {
    std::string baseUrl{kDefaultBaseUrl};
    std::optional<int> paceMs;
    std::optional<int> retryDelayMs;
    bool compressed = false;
    // [Site] CaFile: the certificate authorities (PEM) https is verified against in place of the
    // system's, as a UTF-8 path; empty: the system's.
    std::string caFile;
};
// The longest pause or first retry wait that settings may ask for.
inline constexpr int kLongestSiteWaitMs = 60000;
// The settings of `file`, the defaults for keys that are absent (all of them when there is no
// file). Fails naming the path and the reason when Load refuses the file, or naming the key when a
// value is out of range: BaseUrl empty or not an address CheckSiteAddress accepts, PaceMs or
// RetryDelayMs not a number from 0 to kLongestSiteWaitMs, Compressed neither 0 nor 1, CaFile not a
// file of certificate authorities (CheckCertificateAuthorities). A refused
// value is never replaced by its default.
Result<SiteSettings> LoadSiteSettings(const std::filesystem::path& file);
// Sets [Site] BaseUrl to `url` (the key added when missing), leaving every other line of the file
// as it is. Writes nothing and fails when the file's folder does not exist; fails when the file
// cannot be written.
Status SaveSiteBaseUrl(const std::filesystem::path& file, std::string_view url);
// Sets [Site] Compressed to 1 or 0, as SaveSiteBaseUrl does its key.
Status SaveSiteCompressed(const std::filesystem::path& file, bool compressed);
// The pause after every download for these settings: 1000 ms, or paceMs (0 or more) for a
// loopback base address.
std::chrono::milliseconds DownloadPause(const SiteSettings& site);

// Section "Window": where the window stood when it was last closed, and the folder of the last
// save dialog. Kept apart from "Config", whose keys stay exactly as they are.
struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowGeometry&) const = default;
};
struct WindowSettings {
    std::optional<WindowGeometry> geometry; // the normal (not maximised) geometry
    bool maximized = false;
    SjisText saveFolder;       // empty when none was chosen yet
    bool saveWorkbook = false; // the last output chosen was an Excel workbook (key SaveType=xlsx)
    bool recordBook = true;    // runs record in the posting book (key RecordBook)
    bool onlyNew = false;      // runs fetch only the postings the book does not hold (key OnlyNew)
    SjisText bookFile;         // the posting book; empty: db/tovaro_book.db beside the program (key BookFile)
    bool operator==(const WindowSettings&) const = default;
};
// Geometry is nullopt unless all four keys hold numbers and the size is positive; absent keys
// give the defaults (also when the file does not exist or Load refuses it).
WindowSettings LoadWindowSettings(const std::filesystem::path& file);
// Writes the keys into section "Window" (geometry keys only when there is a geometry), leaving the
// rest of the file as it is. Writes nothing and fails when the file's folder does not exist;
// fails when the file cannot be written.
Status SaveWindowSettings(const std::filesystem::path& file, const WindowSettings& settings);

} // namespace tovaro
