#pragma once
// The About box: the program's name and version, where it writes its settings and its reports,
// and the licences of what it ships.

#include <QDialog>
#include <QString>
#include <filesystem>

namespace tovaro {

// The box's text (HTML). `settingsFile` is the settings file the window uses.
QString AboutText(const std::filesystem::path& settingsFile);

class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(const std::filesystem::path& settingsFile, QWidget* parent = nullptr);
};

} // namespace tovaro
