/*
 * Moves the search conditions between the three panels and the settings file. The [Config] values
 * go through LoadConfigSettings and SaveConfigSettings, while the [Options] run options are read
 * and written here through ProfileFile. Restoring reads the run options first and then the
 * conditions, falling back to selecting the first place and the first category; saving writes the
 * conditions first and the run options only when that succeeded.
 */
#include "app/condition_settings.h"

#include <QStringList>
#include <optional>
#include <string>

#include "app/category_panel.h"
#include "app/filter_panel.h"
#include "app/place_panel.h"
#include "app/ui_helpers.h"
#include "common/settings_file.h"

namespace tovaro {

namespace {

constexpr char kOptions[] = "Options";
// Known file names are joined with this character, so a name that contains it splits in two when
// restored.
constexpr char kFileSeparator = '|';

void RestoreRunOptions(const std::filesystem::path& file, FilterPanel& filters)
{
    ProfileFile ini;
    if (!ini.Load(file))
        return;
    // A missing key gives an empty string and thus 0; any value other than 0 turns the option on.
    const bool unique = ParseProfileInt(ini.ReadString(kOptions, "Unique").value_or(""), 0) != 0;
    // The list is stored as Shift-JIS text; SkipEmptyParts turns an empty value into an empty
    // list.
    const QString known = FromSjis(SjisText(ini.ReadString(kOptions, "KnownFiles").value_or("")));
    const bool complete = ParseProfileInt(ini.ReadString(kOptions, "Complete").value_or(""), 0) != 0;
    filters.RestoreOptions(unique, known.split(QLatin1Char(kFileSeparator), Qt::SkipEmptyParts), complete);
}

Status SaveRunOptions(const std::filesystem::path& file, const FilterPanel& filters)
{
    return UpdateProfileFile(file, [&](ProfileFile& ini) {
        ini.WriteString(kOptions, "Unique", filters.UniquePostings() ? "1" : "0");
        ini.WriteString(kOptions, "KnownFiles", ToSjis(filters.KnownFiles().join(QLatin1Char(kFileSeparator))).Bytes());
        ini.WriteString(kOptions, "Complete", filters.CompleteMode() ? "1" : "0");
    });
}

} // namespace

void RestoreConditions(const std::filesystem::path& file, FilterPanel& filters, PlacePanel& places,
                       CategoryPanel& categories)
{
    RestoreRunOptions(file, filters);
    const std::optional<ConfigSettings> settings = LoadConfigSettings(file);
    // Without the conditions, the run options may still have been restored from [Options] above.
    if (!settings) {
        places.SelectFirst();
        categories.SelectFirst();
        return;
    }
    filters.Restore(settings->word, settings->sort, settings->options);
    places.Restore(settings->area, settings->selArea);
    categories.Restore(settings->category);
}

Status SaveConditions(const std::filesystem::path& file, const FilterPanel& filters, const PlacePanel& places,
                      const CategoryPanel& categories)
{
    ConfigSettings settings;
    settings.word = filters.FreeWord();
    settings.sort = filters.SortIndex();
    settings.options = filters.EmploymentTypes();
    settings.area = places.PrefectureIndex();
    settings.selArea = places.CheckFlags();
    settings.category = categories.CheckFlags();
    // When the conditions fail to save, that failure is returned and the run options are not
    // written.
    if (Status saved = SaveConfigSettings(file, settings); !saved)
        return saved;
    return SaveRunOptions(file, filters);
}

} // namespace tovaro
