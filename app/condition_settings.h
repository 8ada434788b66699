#pragma once
// The search conditions across the panels, restored from and saved to the [Config] section of
// the settings file (common/settings_file.h), and the run options, kept in a section of their own,
// [Options]: Unique=0|1 and KnownFiles= the files of postings collected before, joined by "|".

#include <filesystem>

#include "common/result.h"

namespace tovaro {

class CategoryPanel;
class FilterPanel;
class PlacePanel;

// Restores the conditions and the run options from `file`. Without the file nothing is checked,
// and the first place and the first category become current; absent or unreadable keys give their
// defaults (no run option).
void RestoreConditions(const std::filesystem::path& file, FilterPanel& filters, PlacePanel& places,
                       CategoryPanel& categories);

// Writes the conditions and the run options into `file`, the rest of it left as it is; nothing is
// written, and it fails, when the file's folder does not exist or the file cannot be written.
Status SaveConditions(const std::filesystem::path& file, const FilterPanel& filters, const PlacePanel& places,
                      const CategoryPanel& categories);

} // namespace tovaro
