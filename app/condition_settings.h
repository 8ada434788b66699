#pragma once
// The search conditions across the panels, restored from and saved to the [Config] section of
// the settings file (common/settings_file.h).

#include <filesystem>

namespace tovaro {

class CategoryPanel;
class FilterPanel;
class PlacePanel;

// Restores the conditions from `file`. Without the file nothing is checked, and the first place
// and the first category become current; absent or unreadable keys give their defaults.
void RestoreConditions(const std::filesystem::path& file, FilterPanel& filters, PlacePanel& places,
                       CategoryPanel& categories);

// Writes the conditions into `file`, the rest of it left as it is; nothing is written when the
// file's folder does not exist.
void SaveConditions(const std::filesystem::path& file, const FilterPanel& filters, const PlacePanel& places,
                    const CategoryPanel& categories);

} // namespace tovaro
