// Whole runs from the Start button: against the sample site, against an address nobody answers,
// and into a file that cannot be created; cancel and close while a run is under way; going on with
// a stopped run, and the run options.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThreadPool>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui_helpers.h"
#include "crawl/run_journal.h"
#include "gui_test_base.h"
#include "output/file_lock.h"
#include "output/row_format.h"

extern char** environ;

using namespace tovaro;
using namespace tovaro::test;

namespace {

const QString kBin = QStringLiteral(TOVARO_BIN_DIR);
constexpr int kTokyo = 12;   // place-list row of 東京都
constexpr int kHall = 1;     // ホール・配膳, a sub-category of 飲食・フード
constexpr int kTottori = 30; // place-list row of 鳥取県
constexpr int kRunTimeout = 120000;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts a program with its stdout and stderr going to `log`; -1 when it cannot start. Not QProcess:
// its vfork-style start runs the thread sanitizer's hooks in the child on the parent's memory, which
// leaves the sanitizer blind in this process for the rest of the run.
pid_t Spawn(const QStringList& args, const QString& log)
{
    std::vector<std::string> texts;
    for (const QString& arg : args)
        texts.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(log);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a started program to end, the event loop running meanwhile; false when it did not end in time.
bool WaitForExit(pid_t pid, int timeoutMs)
{
    return QTest::qWaitFor([pid] { return waitpid(pid, nullptr, WNOHANG) == pid; }, timeoutMs);
}

} // namespace

// Starts the sample site with `extra` options and returns its base address (empty when it does not
// start); `pid` is the process to kill at the end. Unless `population`, its result pages are the
// drawn ones, a few postings each, which most runs here are counted against.
QString StartSite(const QStringList& extra, pid_t& pid, const QString& log, bool population = false)
{
    const QStringList model = population ? QStringList{} : QStringList{QStringLiteral("--drawn-pages")};
    pid = Spawn(QStringList{kBin + QStringLiteral("/tovaro-sample-site"), QStringLiteral("--port"), QStringLiteral("0"),
                            QStringLiteral("--db"), kBin + QStringLiteral("/db/tvo_data.db")} +
                    model + extra,
                log);
    if (pid <= 0 || !QTest::qWaitFor([&] { return ReadAll(log).contains('\n'); }, 10000))
        return {};
    const QString line = QString::fromUtf8(ReadAll(log).split('\n').first());
    return QRegularExpression(QStringLiteral("http://[0-9.:]+")).match(line).captured(0);
}

void StopSite(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

class RunTest : public QObject {
    Q_OBJECT

private:
    pid_t sitePid = -1;
    const QString siteLog = QDir::temp().filePath(
        QStringLiteral("tovaro_gui_run_site_%1.log").arg(QCoreApplication::applicationPid()));
    // The shared site's requests, one line each.
    const QString requestLog = QDir::temp().filePath(
        QStringLiteral("tovaro_gui_run_requests_%1.log").arg(QCoreApplication::applicationPid()));
    QString baseUrl;
    std::unique_ptr<WindowFixture> f;

    QPushButton* Button(const char* name) { return f->Find<QPushButton>(name); }
    QListWidget* List() { return f->Find<QListWidget>("lstArea"); }
    bool Ready() { return Button("btnAction")->isEnabled() && !Button("btnCancel")->isEnabled(); }

    // A window with nothing checked whose settings point at `base`, with a short pause.
    bool OpenAgainst(const QString& base, int paceMs = 0)
    {
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=%1\r\nPaceMs=%2\r\nRetryDelayMs=0\r\n[Config]\r\nSelArea=0\r\n")
                        .arg(base)
                        .arg(paceMs));
        return f->Open();
    }
    void Start(const QString& chosenFile)
    {
        f->prompts.saveAnswer = chosenFile;
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
    }
    int Requests() { return static_cast<int>(ReadAll(requestLog).count('\n')); }
    // The run goes on (after a No to its question): the site gets a further request from it.
    bool GoesOn()
    {
        const int before = Requests();
        return QTest::qWaitFor([&] { return Requests() > before; }, 20000) && f->Window().RunInProgress();
    }
    // The rows that the journal beside `csv` says were saved; -1 without a journal.
    static int JournalRows(const QString& csv)
    {
        const Result<JournalContents> journal = ReadJournal(JournalPath(ToPath(csv)));
        return !journal ? -1 : journal->last ? journal->last->rows : 0;
    }
    // What the command line writes for 東京都 and ホール・配膳 into `out`, with `extra` options.
    QByteArray CliRun(const QString& out, const QStringList& extra = {})
    {
        const pid_t cli = Spawn(QStringList{kBin + QStringLiteral("/tovaro-cli"), QStringLiteral("--out"), out,
                                            QStringLiteral("--place"), U("東京都"), QStringLiteral("--category"),
                                            QString::number(kHall), QStringLiteral("--base-url"), baseUrl,
                                            QStringLiteral("--pace-ms"), QStringLiteral("0"),
                                            QStringLiteral("--app-dir"), f->Dir()} +
                                    extra,
                                out + QStringLiteral(".log"));
        if (cli <= 0 || !WaitForExit(cli, kRunTimeout))
            return {};
        return ReadAll(out);
    }
    // A run of the places `rows` and ホール・配膳 against a sample site of its own started with `siteArgs`,
    // stopped once the run has ended; `base` is its address (empty when it did not start), `calls` the
    // prompts after the save dialog. False when the site or the window did not start or the run did not end.
    bool RunAgainstOwnSite(const QStringList& siteArgs, std::initializer_list<int> rows, QString& base,
                           std::vector<PromptCall>& calls)
    {
        pid_t pid = -1;
        base = StartSite(siteArgs, pid, f->Dir() + QStringLiteral("/own-site.log"));
        bool ended = false;
        if (!base.isEmpty() && OpenAgainst(base)) {
            for (int row : rows)
                List()->item(row)->setCheckState(Qt::Checked);
            f->Window().ApplyNodeCheck(kHall, true);
            Start(f->Dir() + QStringLiteral("/out.csv"));
            ended = QTest::qWaitFor([this] { return Ready(); }, kRunTimeout);
        }
        StopSite(pid);
        calls = EndPrompts();
        return ended;
    }
    // A run of 東京都 and ホール・配膳 into `out` at a 200 ms pace, stopped by the user (Cancel, then Yes)
    // once its journal holds two rows. False when the window did not open, the rows did not come or
    // the run did not end.
    bool StopAfterTwoRows(const QString& out)
    {
        if (!OpenAgainst(baseUrl, 200))
            return false;
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        Start(out);
        if (!QTest::qWaitFor([&] { return JournalRows(out) >= 2; }, 20000))
            return false;
        f->prompts.answers = {true};
        QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
        return QTest::qWaitFor([this] { return Ready(); }, 20000);
    }
    // The prompts after the save dialog.
    std::vector<PromptCall> EndPrompts()
    {
        std::vector<PromptCall> calls;
        for (const PromptCall& call : f->prompts.calls) {
            if (call.kind != PromptCall::SaveFile)
                calls.push_back(call);
        }
        return calls;
    }

private slots:
    void initTestCase()
    {
#if defined(__SANITIZE_THREAD__)
        // Qt's pooled threads (image conversion while painting) share their queue under Qt's own
        // locks, which the thread sanitizer cannot see in an uninstrumented Qt: one pooled thread only.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
#endif
        baseUrl = StartSite({QStringLiteral("--request-log"), requestLog}, sitePid, siteLog);
        QVERIFY2(!baseUrl.isEmpty(), "tovaro-sample-site does not start");
    }
    void cleanupTestCase()
    {
        StopSite(sitePid);
        QFile::remove(siteLog);
        QFile::remove(requestLog);
    }
    void init()
    {
        f = std::make_unique<WindowFixture>();
    }
    void cleanup()
    {
        f.reset();
    }

    void finishedRunWritesWhatTheCommandLineWrites()
    {
        QVERIFY(OpenAgainst(baseUrl));
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        f->prompts.picks = {0}; // open the file
        // Started from the keyboard while the free word has the focus: the focus passes on to Cancel.
        f->Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f->Window()));
        QWidget* word = f->Find<QWidget>("editWord");
        word->setFocus();
        QVERIFY(word->hasFocus());
        f->prompts.saveAnswer = f->Dir() + QStringLiteral("/out");
        // The one search's postings move the bar on, and its text counts the rows written.
        QProgressBar* bar = f->Find<QProgressBar>("prgBar");
        QList<int> steps;
        QStringList barTexts;
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            steps.push_back(value);
            barTexts.push_back(bar->text());
        });
        QTest::keyClick(word, Qt::Key_R, Qt::AltModifier); // the button clicks itself a moment later

        QTRY_VERIFY(!Button("btnAction")->isEnabled() && Button("btnCancel")->isEnabled());
        for (const char* name : {"lstArea", "TreeView", "chkOpt7", "chkUnique", "btnKnown", "lblKnown", "chkComplete"})
            QVERIFY2(!f->Find<QWidget>(name)->isEnabled(), name);
        QCOMPARE(QApplication::focusWidget(), Button("btnCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), kRunTimeout);
        disconnect(bar, nullptr, this, nullptr);
        const auto within = std::count_if(steps.begin(), steps.end(),
                                          [&](int v) { return v > 0 && v < bar->maximum(); });
        QVERIFY2(within > 2, qPrintable(QStringLiteral("%1 of %2").arg(within).arg(steps.size())));
        QVERIFY(std::is_sorted(steps.begin(), steps.end() - 1)); // forward only, back to 0 at the end
        QVERIFY2(barTexts.filter(QRegularExpression(U("^[1-9]\\d* 行保存"))).size() > 0,
                 qPrintable(barTexts.join('|')));

        const QString out = f->Dir() + QStringLiteral("/out.csv");
        const auto calls = EndPrompts();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].kind, PromptCall::Choose);
        // The search's total is larger than its page: the message ends with the hint to complete mode.
        // The site's own emoji in some titles may bring a warning about characters the CSV cannot hold.
        const QRegularExpression done(U("^情報の取得が完了しました。\n書き込んだ行: (\\d+) 件　所要時間: \\d+秒\n"
                                        "取得履歴: 新着 \\d+ 件、再掲載 0 件、掲載終了 0 件\n"
                                        "(警告: [^\n]*\n)?"
                                        "1 件の検索で、サイトの件数のうち最初のページ分だけを取得しました。"
                                        "「絞り込んで全件取得する」で残りも取得できます。\n"
                                        "保存したファイルを開きますか？$"));
        const QRegularExpressionMatch match = done.match(calls[0].text);
        QVERIFY2(match.hasMatch(), qPrintable(calls[0].text));
        QCOMPARE(calls[0].title, U("処理確認"));
        QCOMPARE(calls[0].icon, Prompts::Icon::Question);
        QCOMPARE(calls[0].buttons, (QStringList{U("はい(&Y)"), U("レポートを開く(&R)"), U("いいえ(&N)")}));
        QVERIFY(calls[0].defaultNo);
        QCOMPARE(f->prompts.opened, QStringList{out});
        // The report beside the file, with the rows the message counts.
        const QByteArray report = ReadAll(f->Dir() + QStringLiteral("/out_report.html"));
        QVERIFY(report.startsWith("<!DOCTYPE html>"));
        QVERIFY(report.contains((match.captured(1) + U(" 件")).toUtf8()));
        QVERIFY(!QFile::exists(f->Dir() + QStringLiteral("/db/tmp.dat")));
        QCOMPARE(f->Find<QProgressBar>("prgBar")->value(), 0);
        QVERIFY(f->Find<QLabel>("lblStatus")->text().isEmpty());

        const QByteArray expected = CliRun(f->Dir() + QStringLiteral("/cli.csv"));
        QVERIFY(expected.count("\r\n") > 1);
        QCOMPARE(ReadAll(out), expected);
    }

    void siteNotReachableAndFileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "out"
                                      << "out.csv";
        QTest::newRow("upper case") << "OUT.CSV"
                                    << "OUT.CSV";
        QTest::newRow("other extension") << "a.txt"
                                         << "a.txt.csv";
    }
    void siteNotReachableAndFileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QVERIFY(OpenAgainst(QStringLiteral("http://127.0.0.1:1")));
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        // An old file stays as it was: nothing is replaced before the site has answered.
        const QString old = f->Dir() + QLatin1Char('/') + written;
        {
            QFile file(old);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old rows\r\n") > 0);
        }
        // The window asks about the file as it will be written, whatever name the dialog returned.
        f->prompts.answers = {true};
        Start(f->Dir() + QLatin1Char('/') + chosen);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), kRunTimeout);
        auto calls = EndPrompts();
        QCOMPARE(calls.size(), std::size_t(2));
        QCOMPARE(calls[0].text, U("「%1」は既に存在します。\n上書きしますか？").arg(written));
        calls.erase(calls.begin());
        QCOMPARE(calls[0].text,
                 U("サイトへのアクセスができませんでした。\r\nしばらく時間を置いてから再度実行してください。"
                   "\r\n接続先: http://127.0.0.1:1"));
        QCOMPARE(calls[0].title, U("エラー"));
        QCOMPARE(calls[0].icon, Prompts::Icon::Warning);
        QCOMPARE(ReadAll(old), QByteArray("old rows\r\n"));
        QVERIFY(!QFile::exists(old + QStringLiteral(".resume")));
    }

    void outputFileCannotBeCreated()
    {
        QVERIFY(OpenAgainst(baseUrl));
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        const QString path = f->Dir() + QStringLiteral("/no-such-folder/out.csv");
        Start(path);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), kRunTimeout);
        const auto calls = EndPrompts();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].text, U("保存先のファイルを作成できませんでした。\n") + path);
        QCOMPARE(calls[0].title, U("エラー"));
        QCOMPARE(calls[0].icon, Prompts::Icon::Warning);
    }

    void cancelNoThenYes()
    {
        QVERIFY(OpenAgainst(baseUrl, 100));
        f->Find<QCheckBox>("chkArea")->setChecked(true);
        f->Window().ApplyNodeCheck(0, true);
        Start(f->Dir() + QStringLiteral("/out.csv"));
        QTRY_VERIFY_WITH_TIMEOUT(f->Find<QProgressBar>("prgBar")->value() >= 1, 20000);

        f->prompts.answers = {false};
        QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
        QCOMPARE(EndPrompts().back().text, U("取得処理を中断します。\nよろしいですか？"));
        QCOMPARE(EndPrompts().back().title, U("中断確認"));
        QVERIFY(GoesOn());
        QVERIFY(Button("btnCancel")->isEnabled());

        f->prompts.answers = {true};
        QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), 20000);
        QCOMPARE(EndPrompts().size(), std::size_t(2)); // no message after the cancel
        QCOMPARE(f->Window().RequestedStop(), StopReason::User);
        QVERIFY(ReadAll(f->Dir() + QStringLiteral("/out.csv")).count("\r\n") >= 1);
    }

    void closeDuringRunNoThenYes()
    {
        QVERIFY(OpenAgainst(baseUrl, 100));
        f->Find<QCheckBox>("chkArea")->setChecked(true);
        f->Window().ApplyNodeCheck(0, true);
        Start(f->Dir() + QStringLiteral("/out.csv"));
        QSignalSpy ended(&f->Window(), &MainWindow::applicationEnded);

        f->prompts.answers = {false};
        QVERIFY(!f->Window().close());
        QCOMPARE(EndPrompts().back().text, U("取得処理の実行中ですが終了しますか？"));
        QCOMPARE(EndPrompts().back().title, U("終了確認"));
        QVERIFY(GoesOn());
        QVERIFY(f->Window().isVisible());

        f->prompts.answers = {true};
        QVERIFY(!f->Window().close()); // the window stays until the worker has stopped
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QCOMPARE(EndPrompts().size(), std::size_t(2)); // no message at the end
        QVERIFY(f->ReadIni().contains("[Config]\r\nSelArea=" + QByteArray(47, '1') + "\r\nWord=\r\n"));
        QVERIFY(f->ReadIni().startsWith("[Site]"));
    }

    // Cancel or close while a page stalls: Cancel goes off at once and the status line says that the
    // run is stopping, whatever the worker reports meanwhile, until the run ends (within about 6 s).
    void stopFeedbackDuringStall_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("cancel") << false;
        QTest::newRow("close") << true;
    }
    void stopFeedbackDuringStall()
    {
        QFETCH(bool, byClose);
        pid_t pid = -1;
        const QString requests = f->Dir() + QStringLiteral("/stall-requests.log");
        const QString base = StartSite({QStringLiteral("--stall-path"), QStringLiteral("/"),
                                        QStringLiteral("--stall-ms"), QStringLiteral("60000"),
                                        QStringLiteral("--request-log"), requests},
                                       pid, f->Dir() + QStringLiteral("/stall-site.log"));
        const std::unique_ptr<pid_t, void (*)(pid_t*)> site(&pid, [](pid_t* p) { StopSite(*p); });
        QVERIFY(!base.isEmpty());
        QVERIFY(OpenAgainst(base));
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        Start(f->Dir() + QStringLiteral("/out.csv"));
        // The first page has stalled once the site has its request.
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(requests).contains('\n'), 20000);
        QVERIFY(f->Window().RunInProgress());
        QSignalSpy ended(&f->Window(), &MainWindow::applicationEnded);
        QLabel* status = f->Find<QLabel>("lblStatus");
        const QString stopping = U("停止しています…");

        f->prompts.answers = {true};
        if (byClose) {
            QVERIFY(!f->Window().close());
        } else {
            QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
        }
        QVERIFY(!Button("btnCancel")->isEnabled());
        QCOMPARE(status->text(), stopping);
        bool kept = true;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (f->Window().RunInProgress() && status->text() != stopping)
                    kept = false;
                return !f->Window().RunInProgress();
            },
            15000));
        QVERIFY(kept);
        if (byClose) {
            QCOMPARE(ended.count(), 1);
        } else {
            QVERIFY(Ready());
            QCOMPARE(status->text(), U("途中で終了しました。同じファイルを選ぶと続きから再開できます。"));
        }
    }

    // A run that went through although a page could not be fetched says in its end question that
    // not everything was fetched, and how to fetch the rest.
    void finishedWithAFailedPage()
    {
        // With this seed one detail page of the search answers 503 more often than it is tried.
        QString base;
        std::vector<PromptCall> calls;
        f->prompts.picks = {1}; // open the report
        QVERIFY(RunAgainstOwnSite({QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--busy-rate"),
                                   QStringLiteral("0.2"), QStringLiteral("--busy-count"), QStringLiteral("9")},
                                  {kTokyo}, base, calls));
        QCOMPARE(calls.size(), std::size_t(1));
        QVERIFY2(QRegularExpression(U("^取得できなかったページがあるため、すべての情報は取得できていません。\n"
                                      "書き込んだ行: \\d+ 件　所要時間: \\d+秒\n"
                                      "取得履歴: 新着 \\d+ 件、再掲載 0 件、掲載終了 0 件\n"
                                      "警告: 取得できなかったページが 1 件あります（[^\n]*）。\n"
                                      "保存したファイルを開きますか？$"))
                     .match(calls[0].text)
                     .hasMatch(),
                 qPrintable(calls[0].text));
        QCOMPARE(calls[0].title, U("処理確認"));
        QCOMPARE(calls[0].icon, Prompts::Icon::Warning);
        // The report opened, listing the page.
        const QString report = f->Dir() + QStringLiteral("/out_report.html");
        QCOMPARE(f->prompts.opened, QStringList{report});
        QVERIFY(ReadAll(report).contains("HTTP 503"));
    }

    // A search larger than its result page ends a plain run with the hint to complete mode; with the
    // box checked the run splits it and collects the rest, and the hint is gone.
    void completeModeCollectsTheRest()
    {
        const QString hint = U("1 件の検索で、サイトの件数のうち最初のページ分だけを取得しました。"
                               "「絞り込んで全件取得する」で残りも取得できます。");
        for (const bool complete : {false, true}) {
            f = std::make_unique<WindowFixture>();
            pid_t pid = -1;
            const QString base = StartSite({QStringLiteral("--per-page"), QStringLiteral("5")}, pid,
                                           f->Dir() + QStringLiteral("/population-site.log"), true);
            bool ended = false;
            if (!base.isEmpty() && OpenAgainst(base)) {
                List()->item(kTottori)->setCheckState(Qt::Checked);
                f->Window().ApplyNodeCheck(kHall, true);
                f->Find<QCheckBox>("chkComplete")->setChecked(complete);
                Start(f->Dir() + QStringLiteral("/out.csv"));
                ended = QTest::qWaitFor([this] { return Ready(); }, kRunTimeout);
            }
            StopSite(pid);
            QVERIFY(ended);
            const std::vector<PromptCall> calls = EndPrompts();
            QCOMPARE(calls.size(), std::size_t(1));
            QVERIFY2(calls[0].text.contains(hint) != complete, qPrintable(calls[0].text));
            const int rows = static_cast<int>(ReadAll(f->Dir() + QStringLiteral("/out.csv")).count("\r\n")) - 1;
            QVERIFY2(complete ? rows > 5 : rows == 5, qPrintable(QString::number(rows)));
        }
    }

    // Three pages in a row that fail end the run; the user learns why (the site's error answers),
    // where and how much was saved.
    void siteStopsAnswering()
    {
        QString base;
        std::vector<PromptCall> calls;
        QVERIFY(RunAgainstOwnSite({QStringLiteral("--fail-rate"), QStringLiteral("1")}, {0, 1, 2, 3}, base, calls));
        QCOMPARE(calls.size(), std::size_t(1));
        const QString expected = U("サイトがエラー（HTTP 500）を続けて返したため、取得を中断しました。\n接続先: ") +
                                 base +
                                 U("\nしばらく時間を置いてから、もう一度取得してください。\n"
                                   "書き込んだ行: 0 件");
        QVERIFY2(calls[0].text.startsWith(expected), qPrintable(calls[0].text));
        // Each thing once: the stop and the resume are not told again among the warnings.
        QVERIFY2(calls[0].text.count(U("続きから")) == 1, qPrintable(calls[0].text));
        QVERIFY(!calls[0].text.contains(U("応答しなくなった")));
        QCOMPARE(calls[0].title, U("エラー"));
        QCOMPARE(calls[0].icon, Prompts::Icon::Warning);
        // A notice with OK, and a button that opens the report.
        QCOMPARE(calls[0].kind, PromptCall::Choose);
        QCOMPARE(calls[0].buttons, (QStringList{QStringLiteral("OK"), U("レポートを開く(&R)")}));
    }

    // While the site makes the run wait (busy, Retry-After 2), the status line says so and counts
    // the seconds down; the bar's estimate counts the wait.
    void waitingIsSaid()
    {
        pid_t pid = -1;
        const QString base = StartSite({QStringLiteral("--busy-path"), QStringLiteral("jobdetail"),
                                        QStringLiteral("--busy-count"), QStringLiteral("1"),
                                        QStringLiteral("--retry-after"), QStringLiteral("2")},
                                       pid, f->Dir() + QStringLiteral("/busy-site.log"));
        QVERIFY(!base.isEmpty());
        QVERIFY(OpenAgainst(base));
        List()->item(0)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        Start(f->Dir() + QStringLiteral("/out.csv"));
        QLabel* status = f->Find<QLabel>("lblStatus");
        QTRY_VERIFY_WITH_TIMEOUT(status->text() == U("サイトが混み合っています。2 秒後に再試行します（2/3）"), 10000);
        QVERIFY(f->Find<QProgressBar>("prgBar")->text().contains(U("残り")));
        QTRY_VERIFY_WITH_TIMEOUT(status->text() == U("サイトが混み合っています。1 秒後に再試行します（2/3）"), 10000);
        const bool ended = QTest::qWaitFor([this] { return Ready(); }, kRunTimeout);
        StopSite(pid);
        QVERIFY(ended);
        QVERIFY(!status->text().contains(U("再試行")));
    }

    // A run stopped by the user leaves its journal, and Start on the same file asks once what to do:
    // go on, fetching only what is left, to the bytes of an uninterrupted run; start over; or cancel,
    // which changes nothing. With other conditions (here an option) it asks whether to start over.
    void resumeAfterStop_data()
    {
        QTest::addColumn<int>("pick"); // 0 go on, 1 start over, 2 cancel
        QTest::addColumn<bool>("otherConditions");
        QTest::newRow("go on") << 0 << false;
        QTest::newRow("start over") << 1 << false;
        QTest::newRow("cancel") << 2 << false;
        QTest::newRow("other conditions, start over") << 1 << true;
        QTest::newRow("other conditions, cancel") << 2 << true;
    }
    void resumeAfterStop()
    {
        QFETCH(int, pick);
        QFETCH(bool, otherConditions);
        const QString out = f->Dir() + QStringLiteral("/out.csv");
        const QString journal = out + QStringLiteral(".resume");
        QVERIFY(StopAfterTwoRows(out));
        QCOMPARE(f->Find<QLabel>("lblStatus")->text(),
                 U("途中で終了しました。同じファイルを選ぶと続きから再開できます。"));
        const int saved = JournalRows(out);
        const QByteArray csvLeft = ReadAll(out);
        const QByteArray journalLeft = ReadAll(journal);

        // The rest at full speed (the pause is not part of the conditions).
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=%1\r\nPaceMs=0\r\n").arg(baseUrl));
        f->Find<QCheckBox>("chkUnique")->setChecked(otherConditions);
        f->prompts.calls.clear();
        f->prompts.picks = {pick};
        f->prompts.answers = {pick == 1};
        const int requestsBefore = Requests();
        Start(out);
        const auto asked = EndPrompts();
        QCOMPARE(asked.size(), std::size_t(1));
        if (otherConditions) {
            QCOMPARE(asked[0].kind, PromptCall::Ask);
            QCOMPARE(asked[0].text, U("このファイルは別の条件で途中まで取得されています（%1件保存済み）。\n"
                                      "最初から取り直しますか？")
                                        .arg(saved));
            QCOMPARE(asked[0].title, U("確認"));
        } else {
            QCOMPARE(asked[0].kind, PromptCall::Choose);
            QCOMPARE(asked[0].text,
                     U("前回の取得は途中で終了しています（%1件保存済み）。\n続きから再開しますか？").arg(saved));
            QCOMPARE(asked[0].buttons, (QStringList{U("続きから再開"), U("最初から取り直す"), U("キャンセル")}));
            QCOMPARE(asked[0].icon, Prompts::Icon::Question);
        }
        if (pick == 2) {
            QVERIFY(Ready() && !f->Window().RunInProgress());
            QCOMPARE(ReadAll(out), csvLeft);
            QCOMPARE(ReadAll(journal), journalLeft);
            QCOMPARE(Requests(), requestsBefore);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), kRunTimeout);
        const int requests = Requests() - requestsBefore;
        QVERIFY(!QFile::exists(journal));

        const QStringList cliOptions = otherConditions ? QStringList{QStringLiteral("--unique")} : QStringList{};
        const int cliBefore = Requests();
        QCOMPARE(ReadAll(out), CliRun(f->Dir() + QStringLiteral("/cli.csv"), cliOptions));
        const int wholeRun = Requests() - cliBefore;
        if (pick == 0)
            QVERIFY2(requests < wholeRun, qPrintable(QStringLiteral("%1 of %2").arg(requests).arg(wholeRun)));
        else
            QCOMPARE(requests, wholeRun);
    }

    // A stopped workbook run whose workbook was edited since cannot be gone on with (it would be made
    // anew from the run's rows): the question says so and why; No changes nothing.
    void editedWorkbookNotResumed()
    {
        const QString out = f->Dir() + QStringLiteral("/out.xlsx");
        const QString journal = out + QStringLiteral(".resume");
        QVERIFY(StopAfterTwoRows(out));
        const int saved = JournalRows(out);
        {
            QFile edited(out);
            QVERIFY(edited.open(QIODevice::Append) && edited.write("edit") == 4);
        }
        const QByteArray workbookLeft = ReadAll(out);
        const QByteArray journalLeft = ReadAll(journal);

        f->prompts.calls.clear();
        f->prompts.answers = {false};
        const int requestsBefore = Requests();
        Start(out);
        const auto asked = EndPrompts();
        QCOMPARE(asked.size(), std::size_t(1));
        QCOMPARE(asked[0].kind, PromptCall::Ask);
        QCOMPARE(asked[0].title, U("確認"));
        QVERIFY(asked[0].defaultNo);
        QCOMPARE(asked[0].text,
                 U("前回の取得は途中で終了していますが、続きから再開できません（%1件保存済み）。\n"
                   "中断のあと Excel ブック %2 が変更されています。再開するとこの実行の行から作り直すため、"
                   "変更が失われます。先に別の名前で保存してください。\n最初から取り直しますか？")
                     .arg(saved)
                     .arg(QDir::toNativeSeparators(out)));
        QVERIFY(Ready() && !f->Window().RunInProgress());
        QCOMPARE(ReadAll(out), workbookLeft);
        QCOMPARE(ReadAll(journal), journalLeft);
        QCOMPARE(Requests(), requestsBefore);
    }

    // Each posting once and the files collected before reach the run: the window writes what the
    // command line writes with --unique and --skip-known, all but the posting collected before.
    void runOptionsReachTheRun()
    {
        // A file collected before that holds the search's first posting.
        const QByteArray whole = CliRun(f->Dir() + QStringLiteral("/whole.csv"));
        const QByteArray header = QByteArray::fromStdString(CsvHeaderLine());
        const qsizetype firstRowEnd = whole.indexOf("\"\r\n\"", header.size());
        QVERIFY(firstRowEnd > 0);
        const QString known = f->Dir() + QStringLiteral("/known.csv");
        QFile file(known);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(whole.left(firstRowEnd + 3)) > 0);
        file.close();

        QVERIFY(OpenAgainst(baseUrl));
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        f->Find<QCheckBox>("chkUnique")->setChecked(true);
        f->prompts.openAnswer = {known};
        QTest::mouseClick(Button("btnKnown"), Qt::LeftButton);
        Start(f->Dir() + QStringLiteral("/out.csv"));
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), kRunTimeout);

        const QByteArray expected = CliRun(f->Dir() + QStringLiteral("/cli.csv"),
                                           {QStringLiteral("--unique"), QStringLiteral("--skip-known"), known});
        QCOMPARE(expected, header + whole.mid(firstRowEnd + 3)); // all but the known posting
        QCOMPARE(ReadAll(f->Dir() + QStringLiteral("/out.csv")), expected);
    }

    // The posting book from the window's menu: a first run records what it lists in
    // db/tovaro_book.db; with 「新着のみ取得する」 the same search again fetches no detail page and writes
    // no row; 「履歴から書き出す」 writes the book's postings (the first run's rows) and their company list;
    // the choices outlive the window.
    void bookRecordsOnlyNewAndExports()
    {
        QVERIFY(OpenAgainst(baseUrl));
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);
        auto* record = f->Find<QAction>("actRecordBook");
        auto* onlyNew = f->Find<QAction>("actOnlyNew");
        QVERIFY(record && onlyNew && record->isChecked() && !onlyNew->isChecked() && onlyNew->isEnabled());
        const QString first = f->Dir() + QStringLiteral("/first.csv");
        Start(first);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), kRunTimeout);
        QVERIFY(QFile::exists(f->Dir() + QStringLiteral("/db/tovaro_book.db")));
        const QByteArray rows = ReadAll(first);
        QVERIFY(rows.count("\r\n") > 1);

        onlyNew->setChecked(true);
        const int requestsBefore = Requests();
        const QString second = f->Dir() + QStringLiteral("/second.csv");
        f->prompts.calls.clear();
        Start(second);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), kRunTimeout);
        QCOMPARE(ReadAll(second), QByteArray::fromStdString(CsvHeaderLine()));
        QCOMPARE(Requests(), requestsBefore + 1); // the result page alone
        const auto calls = EndPrompts();
        QVERIFY(!calls.empty());
        QVERIFY2(calls.back().text.contains(U("取得履歴: 新着 0 件、再掲載 ")), qPrintable(calls.back().text));

        // Export, with the company list beside it.
        Prompts::BookExportChoice choice;
        choice.companies = true;
        f->prompts.bookExportAnswer = choice;
        const QString exported = f->Dir() + QStringLiteral("/export.csv");
        f->prompts.saveAnswer = exported;
        f->prompts.calls.clear();
        f->Find<QAction>("actExportBook")->trigger();
        QCOMPARE(f->prompts.calls.back().kind, PromptCall::Inform);
        QVERIFY2(f->prompts.calls.back().text.startsWith(U("取得履歴から ")), qPrintable(f->prompts.calls.back().text));
        QList<QByteArray> expected = rows.split('\n'), written = ReadAll(exported).split('\n');
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        QCOMPARE(written, expected);
        QVERIFY(ReadAll(f->Dir() + U("/export_会社一覧.csv")).count("\r\n") > 1);

        // The choices outlive the window.
        QVERIFY(f->Window().close());
        QVERIFY(f->ReadIni().contains("OnlyNew=1\r\n"));
        f->Close();
        QVERIFY(f->Open());
        QVERIFY(f->Find<QAction>("actRecordBook")->isChecked());
        QVERIFY(f->Find<QAction>("actOnlyNew")->isChecked());
    }

    // A file that another run writes is refused before anything is deleted. (The program's own files
    // cannot be chosen here: the window's output always ends in ".csv".)
    void outputInUseIsRefused()
    {
        QVERIFY(OpenAgainst(QStringLiteral("http://127.0.0.1:1")));
        List()->item(kTokyo)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(kHall, true);

        const QString busy = f->Dir() + QStringLiteral("/busy.csv");
        CsvFile other;
        QVERIFY(other.Open(QFile::encodeName(busy).toStdString()));
        QVERIFY(other.Write("another run's rows\r\n"));
        Start(busy);
        const auto calls = EndPrompts();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].text,
                 U("選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。"));
        QVERIFY(Ready());
        QCOMPARE(ReadAll(busy), QByteArray("another run's rows\r\n"));
    }
};

QTEST_MAIN(RunTest)
#include "tst_run.moc"
