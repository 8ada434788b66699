// The settings file: any bytes as db/tvo.ini, read as search conditions and site settings, written
// back and read again; the integer reader against a reference.

#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/settings_file.h"
#include "common/sjis_text.h"
#include "fuzz_checks.h"

namespace {

using namespace tovaro;
using namespace tovaro::fuzz;

// A file of this process's own in the temporary folder, removed at exit.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& suffix)
        : path_(std::filesystem::temp_directory_path() /
                ("tovaro-fuzz-" + std::to_string(getpid()) + "-" + suffix + ".ini"))
    {
    }
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Write(std::string_view bytes) const
    {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Read() const
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Decimal with an optional sign within int, or "0x" and one to eight hex digits (wrapping to a
// signed 32-bit value); nullopt for anything else.
std::optional<int> ReferenceInt(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    const auto onlyDigits = [](std::string_view s, bool hex) {
        for (char c : s) {
            const bool digit = c >= '0' && c <= '9';
            const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!digit && !(hex && letter))
                return false;
        }
        return !s.empty();
    };
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view hex = text.substr(2);
        std::uint32_t value = 0;
        if (hex.size() > 8 || !onlyDigits(hex, true))
            return std::nullopt;
        std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        return static_cast<int>(value);
    }
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    long long value = 0;
    if (!onlyDigits(text, false))
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

void CheckProfileInt(std::string_view text)
{
    const std::optional<int> expected = ReferenceInt(text);
    FUZZ_CHECK(ParseProfileInt(text, 11) == expected.value_or(11));
    FUZZ_CHECK(ParseProfileInt(text, -7) == expected.value_or(-7));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile settings("settings");
    static const ScratchFile copy("copy");
    const std::string_view input = AsText(data, size);
    CheckProfileInt(input);

    // Text that is not Shift-JIS is refused by every reader and never replaced; lines that are not
    // changed are written back byte for byte.
    settings.Write(input);
    ProfileFile profile;
    if (!profile.Load(settings.Path())) {
        FUZZ_CHECK(!LoadSiteSettings(settings.Path()));
        FUZZ_CHECK(!LoadConfigSettings(settings.Path()));
        FUZZ_CHECK(!SaveConfigSettings(settings.Path(), ConfigSettings{}));
        FUZZ_CHECK(settings.Read() == input);
        return 0;
    }
    FUZZ_CHECK(profile.Save(copy.Path()));
    FUZZ_CHECK(copy.Read() == input);

    // A value out of range is refused, never replaced by its default.
    if (const Result<SiteSettings> site = LoadSiteSettings(settings.Path())) {
        FUZZ_CHECK(!site->baseUrl.empty());
        FUZZ_CHECK(!site->paceMs || (*site->paceMs >= 0 && *site->paceMs <= kLongestSiteWaitMs));
        FUZZ_CHECK(DownloadPause(*site).count() >= 0);
    }

    // The search conditions survive being written and read again; the word is saved trimmed.
    const std::optional<ConfigSettings> loaded = LoadConfigSettings(settings.Path());
    FUZZ_CHECK(loaded.has_value());
    FUZZ_CHECK(SaveConfigSettings(settings.Path(), *loaded));
    ConfigSettings expected = *loaded;
    expected.word = Trim(expected.word);
    FUZZ_CHECK(LoadConfigSettings(settings.Path()) == expected);
    return 0;
}
