// Start-up without a database, and a second instance.

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTreeWidget>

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
        QTest::newRow("missing") << false << QByteArray() << QStringLiteral("file not found");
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
        auto window = std::make_unique<TFrmMain>(QFile::encodeName(f.Dir()).toStdString(), f.prompts);
        QSignalSpy ended(window.get(), &TFrmMain::applicationEnded);
        window->show();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(f.prompts.calls.size(), std::size_t(1));
        QVERIFY(f.prompts.calls[0].text.startsWith(
            U("DBファイルの設定が正しくありません。\n管理者に確認してください。\n\n")));
        QVERIFY2(f.prompts.calls[0].text.contains(QStringLiteral("db/tvo_data.db\n") + reason),
                 qPrintable(f.prompts.calls[0].text));
        QCOMPARE(f.prompts.calls[0].title, U("設定エラー"));
        QVERIFY(f.prompts.calls[0].topmost);
        QCOMPARE(window->findChild<QTreeWidget*>(QStringLiteral("TreeView"))->topLevelItemCount(), 0);
        window->close();
        window.reset();
        QCOMPARE(f.ReadIni(), before);
    }

    void secondInstanceExitsWithOne()
    {
        QTemporaryDir runtime;
        SingleInstanceLock running;
        QVERIFY(running.TryAcquire(
            QFile::encodeName(runtime.filePath(QStringLiteral("Tovaro_Search.lock"))).toStdString()));
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TOVARO_BIN_DIR "/tovaro"), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
