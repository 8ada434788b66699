#pragma once
// Small helpers that every part of the window shares: texts between Qt and the core's Shift-JIS
// and paths, the window's font, and placing a control at its fixed position.

#include <QFont>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/sjis_text.h"

class QWidget;

namespace tovaro {

// The titles of the message boxes: failures, questions without a title of their own, hints.
inline constexpr char kErrorTitle[] = "エラー";
inline constexpr char kConfirmTitle[] = "確認";
inline constexpr char kHintTitle[] = "お知らせ";

// The title of the messages about the program's own files (the reference database, the settings).
inline constexpr char kSettingsErrorTitle[] = "設定エラー";

inline QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
inline QString Q(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
// Shift-JIS to and from Qt text; a character without a form on the other side becomes "?".
QString FromSjis(const SjisText& sjis);
SjisText ToSjis(const QString& text);
// Paths in the file system's own encoding.
std::filesystem::path ToPath(const QString& path);
QString FromPath(const std::filesystem::path& path);

// The message for a settings file that the program refuses; `error` names the file and the reason
// (UTF-8).
QString SettingsErrorText(const std::string& error);

// "ＭＳ Ｐゴシック" where it exists, else the first Japanese font that does (the default family
// when none does), at `pixelSize`.
QFont UiFont(int pixelSize);

// Names the control and puts it at a fixed position and size.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A check box or label that takes the size of its caption, at a fixed position.
template <class W>
W* PlaceAutoSized(W* widget, const char* name, int left, int top)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->adjustSize();
    widget->move(left, top);
    return widget;
}

// The control takes no composed (input-method) text: lists and boxes that only take key presses.
void SwitchInputMethodOff(QWidget* widget);

} // namespace tovaro
