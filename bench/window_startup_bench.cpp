// Time from process start to a ready window: the start-up of the program (single-instance lock,
// application object, window created and shown) until the deferred start has restored the
// settings and the window has been painted. One measurement per process.
//
//   tovaro_window_bench --prepare APPDIR [--no-settings]
//       makes APPDIR/db with the shipped reference database (copied from beside this executable)
//       and, unless --no-settings, a db/tvo.ini as a user leaves it: the cities of Tokyo with every
//       other one checked, a third of the categories, a free word, a sort order and options.
//   tovaro_window_bench APPDIR
//       starts the window on APPDIR and prints
//       "ready_ms X main_ms Y settings_ms Z painted_ms W", X from process start (the kernel's start
//       time, 10 ms steps), Y from entering main, Z and W from process start.

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/main_window.h"
#include "app/prompts.h"
#include "app/single_instance.h"
#include "common/settings_file.h"
#include "common/sjis_text.h"
#include "crawl/category_tree.h"
#include "refdata/reference_database.h"

namespace {

double NowSinceBootMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The process start time (field 22 of /proc/self/stat, clock ticks since boot) in ms.
double ProcessStartSinceBootMs()
{
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2)); // field 3 onwards
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return std::stod(field) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Records the first paint of the window.
class PaintWatch final : public QObject {
public:
    double paintedAt = 0;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && paintedAt == 0)
            paintedAt = NowSinceBootMs();
        return QObject::eventFilter(watched, e);
    }
};

int Prepare(const std::filesystem::path& appDir, bool withSettings, const std::filesystem::path& exeDir)
{
    std::filesystem::create_directories(appDir / "db");
    std::filesystem::copy_file(exeDir / "db" / "tvo_data.db", appDir / "db" / "tvo_data.db",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(appDir / "db" / "tvo.ini");
    if (!withSettings)
        return 0;
    tovaro::ReferenceDatabase db;
    if (!db.OpenReferenceDatabase(appDir)) {
        std::cerr << "no reference database in " << appDir << "\n";
        return 1;
    }
    tovaro::ConfigSettings settings;
    settings.word = tovaro::Utf8ToSjis("営業 正社員");
    settings.sort = 2;
    settings.options = {true, false, true, false, false, true, false};
    settings.area = 13;
    const std::size_t cities = db.ReadCityNames(13).ValueOr({}).size();
    for (std::size_t i = 0; i < cities; ++i)
        settings.selArea += i % 2 == 0 ? '1' : '0';
    const std::size_t nodes = tovaro::BuildCategoryTree(db.ReadJobCategories().ValueOr({})).size();
    for (std::size_t i = 0; i < nodes; ++i)
        settings.category += i % 3 == 0 ? '1' : '0';
    return tovaro::SaveConfigSettings(appDir / "db" / "tvo.ini", settings) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const double mainAt = NowSinceBootMs();
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--prepare" && argc > 2)
        return Prepare(argv[2], !(argc > 3 && std::string(argv[3]) == "--no-settings"),
                       std::filesystem::read_symlink("/proc/self/exe").parent_path());
    if (first.empty() || first[0] == '-') {
        std::cerr << "usage: tovaro_window_bench --prepare APPDIR [--no-settings] | tovaro_window_bench APPDIR\n";
        return 64;
    }
    const std::filesystem::path appDir = first;

    // As the program starts: the lock first, then the application and the window.
    tovaro::SingleInstanceLock instance;
    if (!instance.TryAcquire(appDir / "bench.lock"))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovaro"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(tovaro::kAppTitle));
    tovaro::DialogPrompts prompts;
    tovaro::MainWindow window(appDir, prompts);
    PaintWatch paints;
    window.installEventFilter(&paints);
    window.show();

    double settingsAt = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (settingsAt == 0 && window.StartupDone())
            settingsAt = NowSinceBootMs();
        if (settingsAt != 0 && paints.paintedAt != 0)
            QCoreApplication::exit(0);
    });
    poll.start();
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    if (QApplication::exec() != 0 || !window.DatabaseFound()) {
        std::cerr << "the window did not get ready within 10 s\n";
        return 1;
    }
    const double start = ProcessStartSinceBootMs();
    const double ready = std::max(settingsAt, paints.paintedAt);
    std::printf("ready_ms %.1f main_ms %.1f settings_ms %.1f painted_ms %.1f\n", ready - start, ready - mainAt,
                settingsAt - start, paints.paintedAt - start);
    return 0;
}
