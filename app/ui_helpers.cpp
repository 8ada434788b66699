/*
 * Bodies of the shared helpers: texts and paths pass through UTF-8 into the core's conversions,
 * the font comes from a fixed order of Japanese families, and input-method text can be turned off
 * per control.
 */
#include "app/ui_helpers.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

#include "common/platform.h"

namespace tovaro {

QString FromSjis(const SjisText& sjis)
{
    return QString::fromStdString(SjisToUtf8(sjis));
}
SjisText ToSjis(const QString& text)
{
    return Utf8ToSjis(text.toStdString());
}
std::filesystem::path ToPath(const QString& path)
{
    return PathFromUtf8(path.toStdString());
}
QString FromPath(const std::filesystem::path& path)
{
    // With the system's separators: a path joined from Qt's and the standard library's parts reads as
    // one path on Windows too.
    return QDir::toNativeSeparators(QString::fromStdString(PathToUtf8(path)));
}

QString SettingsErrorText(const std::string& error)
{
    return Q("設定ファイルの内容が正しくありません。\n管理者に確認してください。\n\n") + QString::fromStdString(error);
}

QFont UiFont(int pixelSize)
{
    // Order decides: the full-width Japanese name is tried before its Latin spelling, then the
    // other Japanese families, and the first installed one wins.
    static const QStringList candidates = {Q("ＭＳ Ｐゴシック"), Q("MS PGothic"),  Q("Noto Sans CJK JP"),
                                           Q("IPAPGothic"),      Q("IPAexGothic"), Q("IPAGothic"),
                                           Q("Noto Sans JP")};
    const QStringList installed = QFontDatabase::families();
    QFont font;
    for (const QString& family : candidates) {
        if (installed.contains(family)) {
            font.setFamily(family);
            break;
        }
    }
    // Set in pixels rather than points, so the text matches the pixel geometry that Place gives
    // the controls.
    font.setPixelSize(pixelSize);
    return font;
}

void SwitchInputMethodOff(QWidget* widget)
{
    // The attribute stops composed input; the hint also asks any input method for Latin-only
    // entry.
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    widget->setInputMethodHints(Qt::ImhLatinOnly);
}

} // namespace tovaro
