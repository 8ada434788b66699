#pragma once
// The program speaks Japanese whatever the system's locale: Qt's own texts (dialog buttons, the
// file dialog and its questions) come from Qt's Japanese translations.

class QCoreApplication;

namespace tovaro {

// Makes Japanese the default locale and installs Qt's Japanese translations (qtbase_ja from Qt's
// translations folder) into `app`. False when the translations cannot be loaded: Qt's texts then
// stay in English, everything else works.
bool InstallJapaneseTranslations(QCoreApplication& app);

} // namespace tovaro
