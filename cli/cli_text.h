#pragma once
// The command line's texts in the user's language: English, or Japanese when the locale is
// Japanese. The English text is the key of one small table that holds its Japanese.

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovaro {

enum class CliLanguage { English, Japanese };

// The language of the locale variables LC_ALL, LC_MESSAGES and LANG (the first one set and not
// empty decides): Japanese when it begins with "ja"; with none set, the system's UI language
// (Windows). English otherwise.
CliLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
CliLanguage LanguageOfEnvironment();

// The language the texts come out in, for the process (English until set).
void SetCliLanguage(CliLanguage language);
CliLanguage CurrentCliLanguage();

// `english` in the current language, with "%1", "%2", ... replaced by `values`: the table's
// Japanese, or `english` itself (also for a text the table does not hold).
std::string Say(std::string_view english, std::initializer_list<std::string_view> values = {});

// A core failure in the current language: its Japanese words in a Japanese run (its English when it
// has none), its English otherwise.
std::string Say(const Failure& failure);

// `english` or `japanese`, for the current language.
const std::string& InUsersLanguage(const std::string& english, const std::string& japanese);

} // namespace tovaro
