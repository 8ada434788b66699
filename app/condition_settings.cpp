#include "app/condition_settings.h"

#include <optional>

#include "app/category_panel.h"
#include "app/filter_panel.h"
#include "app/place_panel.h"
#include "common/settings_file.h"

namespace tovaro {

void RestoreConditions(const std::filesystem::path& file, FilterPanel& filters, PlacePanel& places,
                       CategoryPanel& categories)
{
    const std::optional<ConfigSettings> settings = LoadConfigSettings(file);
    if (!settings) {
        places.SelectFirst();
        categories.SelectFirst();
        return;
    }
    filters.Restore(settings->Word, settings->Sort, settings->Options);
    places.Restore(settings->Area, settings->SelArea);
    categories.Restore(settings->Category);
}

void SaveConditions(const std::filesystem::path& file, const FilterPanel& filters, const PlacePanel& places,
                    const CategoryPanel& categories)
{
    ConfigSettings settings;
    settings.Word = filters.FreeWord();
    settings.Sort = filters.SortIndex();
    settings.Options = filters.EmploymentTypes();
    settings.Area = places.PrefectureIndex();
    settings.SelArea = places.CheckFlags();
    settings.Category = categories.CheckFlags();
    SaveConfigSettings(file, settings);
}

} // namespace tovaro
