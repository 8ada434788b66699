#pragma once
// Everything the window asks of the user or hands to the desktop goes through this interface, so
// that tests answer it without a modal loop. DialogPrompts is the real one.

#include <QString>
#include <optional>

class QWidget;

namespace tovaro {

class Prompts {
public:
    virtual ~Prompts() = default;

    // A notice or error with the information icon and an OK button.
    virtual void Inform(QWidget* parent, const QString& text, const QString& title, bool topmost) = 0;
    // A question with Yes and No; true for Yes. Questions are always topmost.
    virtual bool Ask(QWidget* parent, const QString& text, const QString& title, bool defaultNo) = 0;
    // The save dialog for a CSV file; nullopt when the user cancels.
    virtual std::optional<QString> AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                               const QString& proposedName) = 0;
    // Opens a file with the program that the desktop associates with it.
    virtual void OpenDocument(const QString& path) = 0;
};

class DialogPrompts final : public Prompts {
public:
    void Inform(QWidget* parent, const QString& text, const QString& title, bool topmost) override;
    bool Ask(QWidget* parent, const QString& text, const QString& title, bool defaultNo) override;
    std::optional<QString> AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                       const QString& proposedName) override;
    void OpenDocument(const QString& path) override;
};

} // namespace tovaro
