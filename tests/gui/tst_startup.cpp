// Start-up without a database, a second instance, and Qt's texts in Japanese.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <future>

#include "app/instance_channel.h"
#include "app/japanese_ui.h"
#include "app/single_instance.h"
#include "gui_test_base.h"

using namespace tovaro;
using namespace tovaro::test;

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // A database that is missing or cannot be read: the settings error, naming the file and the
    // reason, then the program ends and the settings file stays as it was.
    void missingDatabase_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << false << QByteArray() << U("ファイルがありません");
        QTest::newRow("not a database") << true << QByteArray(4096, 'x') << QStringLiteral("file is not a database");
        QTest::newRow("empty file") << true << QByteArray() << QStringLiteral("no such table: T01_AREA");
    }
    void missingDatabase()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        WindowFixture f(/*withDatabase=*/false);
        if (exists) {
            QFile db(f.Dir() + QStringLiteral("/db/tvo_data.db"));
            QVERIFY(db.open(QIODevice::WriteOnly));
            db.write(content);
        }
        f.WriteIni(QStringLiteral("[Config]\r\nWord=kept\r\n"));
        const QByteArray before = f.ReadIni();
        auto window = std::make_unique<MainWindow>(QFile::encodeName(f.Dir()).toStdString(), f.prompts);
        QSignalSpy ended(window.get(), &MainWindow::applicationEnded);
        window->show();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(f.prompts.calls.size(), std::size_t(1));
        QVERIFY(f.prompts.calls[0].text.startsWith(
            U("DBファイルの設定が正しくありません。\n管理者に確認してください。\n\n")));
        QVERIFY2(f.prompts.calls[0].text.contains(QDir::toNativeSeparators(QStringLiteral("db/tvo_data.db\n")) +
                                                  reason),
                 qPrintable(f.prompts.calls[0].text));
        QCOMPARE(f.prompts.calls[0].title, U("設定エラー"));
        QCOMPARE(f.prompts.calls[0].icon, Prompts::Icon::Warning);
        QVERIFY(f.prompts.calls[0].topmost);
        QCOMPARE(window->findChild<QTreeWidget*>(QStringLiteral("TreeView"))->topLevelItemCount(), 0);
        window->close();
        window.reset();
        QCOMPARE(f.ReadIni(), before);
    }

    // A settings file the program refuses (a value out of range, text that is not Shift-JIS, a
    // folder): the settings error naming the file and the reason, then the program ends, the file
    // as it was.
    void refusedSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pace") << QByteArray("[Config]\r\nWord=kept\r\n[Site]\r\nPaceMs=999999999\r\n")
                              << U("[Site] PaceMs が 0～60000 の数ではありません");
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0C\0]\0", 8) << U("Shift-JIS ではなく UTF-16 のテキストです");
        QTest::newRow("folder") << QByteArray() << U("フォルダです");
    }
    void refusedSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        WindowFixture f;
        const QString ini = f.IniPath();
        if (content.isEmpty()) {
            QVERIFY(QDir().mkdir(ini));
        } else {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto window = std::make_unique<MainWindow>(QFile::encodeName(f.Dir()).toStdString(), f.prompts);
        QSignalSpy ended(window.get(), &MainWindow::applicationEnded);
        window->show();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(f.prompts.calls.size(), std::size_t(1));
        const QString text = f.prompts.calls[0].text;
        QVERIFY2(text.startsWith(U("設定ファイルの内容が正しくありません。\n管理者に確認してください。\n\n")),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("tvo.ini: ") + reason), qPrintable(text));
        QCOMPARE(f.prompts.calls[0].title, U("設定エラー"));
        window->close();
        window.reset();
        if (!content.isEmpty())
            QCOMPARE(f.ReadIni(), content);
        QCOMPARE(QFileInfo(ini).isDir(), content.isEmpty());
    }

    // A second launch asks the running instance for its window, then exits with 1.
    void secondInstanceExitsWithOne()
    {
        QTemporaryDir runtime;
        SingleInstanceLock running;
        const std::filesystem::path lock =
            QFile::encodeName(runtime.filePath(QStringLiteral("Tovaro_Search.lock"))).toStdString();
        QVERIFY(running.TryAcquire(lock));
        InstanceListener listener;
        QVERIFY(listener.Listen(InstanceChannelName(lock)));
        QSignalSpy asked(&listener, &InstanceListener::activationRequested);
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Where the program keeps its lock: the runtime folder on Linux, the temporary folder on Windows.
#ifdef Q_OS_WIN
        env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(runtime.path()));
        env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(runtime.path()));
#else
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
#endif
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TOVARO_BIN_DIR "/tovaro"), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAllStandardOutput().isEmpty());
        QTRY_COMPARE(asked.count(), 1);
    }

    // The request brings a minimised window back; a socket left by an instance that crashed does not
    // stop the next one from listening.
    void windowComesToTheFront()
    {
        QTemporaryDir runtime;
        const QString name = InstanceChannelName(
            QFile::encodeName(runtime.filePath(QStringLiteral("Tovaro_Search.lock"))).toStdString());
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        WindowFixture f;
        QVERIFY(f.Open());
        InstanceListener listener;
        QVERIFY(listener.Listen(name));
        connect(&listener, &InstanceListener::activationRequested, &f.Window(), &MainWindow::BringToFront);
        f.Window().showMinimized();
        QTRY_VERIFY(f.Window().isMinimized());
        // From another thread, as from another program: the channel may only take the message once the
        // listener's thread reads it.
        std::future<bool> sent = std::async(std::launch::async, [&name] { return SignalRunningInstance(name); });
        QTRY_VERIFY(!f.Window().isMinimized());
        QVERIFY(sent.get());
        QVERIFY(f.Window().isVisible());
    }

    // Qt's own texts are Japanese whatever the locale.
    void qtTextsInJapanese()
    {
        QVERIFY(InstallJapaneseTranslations(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), U("はい(&Y)"));
        QCOMPARE(box.button(QMessageBox::No)->text(), U("いいえ(&N)"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
                 U("%1 は既に存在します。\n置き換えますか?"));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
