#include "app/taskbar_progress.h"

#ifdef TOVARO_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#endif

namespace tovaro {

namespace {
#ifdef TOVARO_HAVE_DBUS
constexpr auto kEntryPath = "/com/canonical/unity/launcherentry/tovaro";
constexpr auto kEntryInterface = "com.canonical.Unity.LauncherEntry";
constexpr auto kAppUri = "application://tovaro.desktop";
#endif
} // namespace

bool TaskbarProgress::InitializeTaskbarAPI()
{
#ifdef TOVARO_HAVE_DBUS
    if (!held_)
        held_ = QDBusConnection::sessionBus().isConnected();
#endif
    return held_;
}

bool TaskbarProgress::SetTaskbarProgressState(TTaskBarProgressState state)
{
    return SendUpdate(state != tbpsNone, state == tbpsNone ? 0.0 : lastProgress_);
}

bool TaskbarProgress::SetTaskbarProgressValue(qint64 completed, qint64 total)
{
    if (total < 1)
        return SendUpdate(false, 0.0);
    lastProgress_ = static_cast<double>(qBound<qint64>(0, completed, total)) / static_cast<double>(total);
    return SendUpdate(true, lastProgress_);
}

bool TaskbarProgress::SendUpdate([[maybe_unused]] bool visible, [[maybe_unused]] double progress)
{
    if (!held_)
        return false;
#ifdef TOVARO_HAVE_DBUS
    QDBusMessage signal = QDBusMessage::createSignal(kEntryPath, kEntryInterface, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << QString::fromLatin1(kAppUri) << properties;
    return QDBusConnection::sessionBus().send(signal);
#else
    return false;
#endif
}

} // namespace tovaro
