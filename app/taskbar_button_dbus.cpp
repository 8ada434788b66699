// The Linux body of app/taskbar_button.h: the launcher-entry D-Bus signal that KDE and GNOME docks
// show for the program's .desktop entry. It carries a fraction and whether to show it, so every state
// but None shows as plain progress. Without Qt D-Bus nothing is ever opened.
#include "app/taskbar_button.h"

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

struct TaskbarButton::Impl {
    bool held = false;
    double lastProgress = 0.0; // shown again when a state other than None follows None
};

namespace {

bool SendUpdate(bool held, [[maybe_unused]] bool visible, [[maybe_unused]] double progress)
{
    if (!held)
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

} // namespace

TaskbarButton::TaskbarButton() : impl_(std::make_unique<Impl>())
{
}

TaskbarButton::~TaskbarButton() = default;

bool TaskbarButton::Open(void*)
{
#ifdef TOVARO_HAVE_DBUS
    if (!impl_->held)
        impl_->held = QDBusConnection::sessionBus().isConnected();
#endif
    return impl_->held;
}

bool TaskbarButton::SetState(TaskbarState state)
{
    const bool visible = state != TaskbarState::None;
    return SendUpdate(impl_->held, visible, visible ? impl_->lastProgress : 0.0);
}

bool TaskbarButton::SetValue(std::uint64_t completed, std::uint64_t total)
{
    if (total < 1)
        return false;
    impl_->lastProgress = static_cast<double>(completed) / static_cast<double>(total);
    return SendUpdate(impl_->held, true, impl_->lastProgress);
}

} // namespace tovaro
