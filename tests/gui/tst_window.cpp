// The window as a whole: its size and where it opens, the controls' room at every size, the tree
// buttons by keyboard, the menu with the site's address and the About box.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <map>

#include "app/about_box.h"
#include "app/site_settings_dialog.h"
#include "app/ui_helpers.h"
#include "app/window_placement.h"
#include "common/settings_file.h"
#include "gui_test_base.h"

using namespace tovaro;
using namespace tovaro::test;

namespace {

constexpr QSize kDefaultSize(538, 488);

// The window's direct children that are shown, by name.
std::vector<QWidget*> ShownControls(QWidget* window)
{
    std::vector<QWidget*> shown;
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !child->isWindow())
            shown.push_back(child);
    }
    return shown;
}

// The first pair of controls that overlap, or that stand outside the window; empty when none.
QString Collision(QWidget* window)
{
    const std::vector<QWidget*> controls = ShownControls(window);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!window->rect().contains(controls[i]->geometry()))
            return controls[i]->objectName() + QStringLiteral(" outside the window");
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect both = controls[i]->geometry().intersected(controls[j]->geometry());
            // The status line's box may reach a pixel or two into the group above it: that is the
            // leading of its font, not its text.
            const bool status = controls[i]->objectName() == QLatin1String("lblStatus") ||
                                controls[j]->objectName() == QLatin1String("lblStatus");
            if (!both.isEmpty() && !(status && both.height() <= 2))
                return controls[i]->objectName() + QStringLiteral(" / ") + controls[j]->objectName();
        }
    }
    return {};
}

// Runs `act` once the modal dialog of type D is open, then closes it; false when none opened.
template <class D>
bool WithModal(const std::function<void()>& open, const std::function<void(D*)>& act)
{
    bool seen = false;
    QTimer timer; // gone on return, so it never fires after the dialog did not open
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            seen = true;
            act(dialog);
            dialog->reject();
        }
    });
    timer.start(0);
    open();
    return seen;
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> f;
    QWidget& W() { return f->Window(); }

private slots:
    void initTestCase()
    {
#if defined(__SANITIZE_THREAD__)
        // Qt's pooled threads share their queue under Qt's own locks, which the thread sanitizer
        // cannot see in an uninstrumented Qt: one pooled thread only (as in the run tests).
        QThreadPool::globalInstance()->setMaxThreadCount(1);
#endif
    }
    void init()
    {
        f = std::make_unique<WindowFixture>();
    }
    void cleanup()
    {
        f.reset();
    }

    // The default size is the smallest; at it every control stands where it always stood. Larger,
    // the place list and the tree take the room, nothing overlaps, and back at the default size
    // everything is where it was.
    void growsWithoutOverlap()
    {
        QVERIFY(f->Open());
        QCOMPARE(W().size(), kDefaultSize);
        QCOMPARE(W().minimumSize(), kDefaultSize);
        QVERIFY(W().maximumWidth() > 4000);
        QCOMPARE(f->Find<QListWidget>("lstArea")->geometry(), QRect(8, 32, 200, 356));
        QCOMPARE(f->Find<QTreeWidget>("TreeView")->geometry(), QRect(215, 32, 315, 269));
        QCOMPARE(f->Find<QGroupBox>("grp01")->geometry(), QRect(215, 309, 315, 146));
        QCOMPARE(f->Find<QPushButton>("btnCancel")->geometry(), QRect(8, 425, 200, 30));
        QCOMPARE(f->Find<QWidget>("prgBar")->geometry(), QRect(0, 472, 538, 16));
        QVERIFY2(Collision(&W()).isEmpty(), qPrintable(Collision(&W())));
        std::map<QString, QRect> home;
        for (QWidget* control : ShownControls(&W()))
            home[control->objectName()] = control->geometry();

        for (const QSize size : {QSize(539, 489), QSize(800, 600), QSize(1366, 768), QSize(3840, 2160)}) {
            W().resize(size);
            QCOMPARE(W().size(), size);
            QVERIFY2(Collision(&W()).isEmpty(), qPrintable(Collision(&W())));
            const QRect list = f->Find<QListWidget>("lstArea")->geometry();
            const QRect tree = f->Find<QTreeWidget>("TreeView")->geometry();
            QCOMPARE(list.width() - 200 + tree.width() - 315, size.width() - kDefaultSize.width());
            QCOMPARE(list.height() - 356, size.height() - kDefaultSize.height());
            QCOMPARE(tree.height() - 269, size.height() - kDefaultSize.height());
            QCOMPARE(f->Find<QWidget>("prgBar")->geometry().bottom(), size.height() - 1);
        }
        W().resize(kDefaultSize);
        for (QWidget* control : ShownControls(&W()))
            QCOMPARE(control->geometry(), home[control->objectName()]);
    }

    // No caption of an employment type runs into the box after it, and every box stays in the group.
    void employmentTypesKeepApart()
    {
        QVERIFY(f->Open());
        const QGroupBox* group = f->Find<QGroupBox>("grp01");
        for (int i = 1; i <= 7; ++i) {
            const QCheckBox* box = f->Find<QCheckBox>(("chkOpt" + std::to_string(i)).c_str());
            QVERIFY(group->contentsRect().contains(box->geometry()));
            if (i == 1)
                continue;
            const QCheckBox* before = f->Find<QCheckBox>(("chkOpt" + std::to_string(i - 1)).c_str());
            if (before->y() == box->y()) {
                QVERIFY2(box->x() - (before->geometry().right() + 1) >= 4, qPrintable(box->text()));
            }
        }
    }

    // "+" collapses and "-" expands; each says so and is reached by Tab between chkItem and the tree.
    void treeButtonsByKeyboard()
    {
        QVERIFY(f->Open());
        auto* collapse = f->Find<QToolButton>("spbCollapse");
        auto* expand = f->Find<QToolButton>("spbExpand");
        QCOMPARE(collapse->text(), QStringLiteral("+"));
        QCOMPARE(collapse->toolTip(), U("すべて折りたたむ"));
        QCOMPARE(expand->text(), QStringLiteral("-"));
        QCOMPARE(expand->toolTip(), U("すべて展開"));
        W().activateWindow();
        f->Find<QCheckBox>("chkItem")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), collapse);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expand);
        QTest::keyClick(expand, Qt::Key_Space);
        QTreeWidget* tree = f->Find<QTreeWidget>("TreeView");
        QVERIFY(tree->topLevelItem(0)->isExpanded());
        collapse->setFocus();
        QTest::keyClick(collapse, Qt::Key_Space);
        QVERIFY(!tree->topLevelItem(0)->isExpanded());
    }

    // Size, position, maximised state and the save folder come back after a restart, in a section of
    // their own; [Config] holds exactly its keys.
    void placementAndFolderRemembered()
    {
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=http://127.0.0.1:1\r\nRetryDelayMs=0\r\nPaceMs=0\r\n"));
        QVERIFY(f->Open());
        W().resize(700, 600);
        W().move(40, 50);
        QVERIFY(QDir(f->Dir()).mkpath(U("出力")));
        const QString folder = f->Dir() + U("/出力");
        f->Find<QListWidget>("lstArea")->item(12)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(1, true);
        f->prompts.saveAnswer = folder + QStringLiteral("/a.csv");
        QTest::mouseClick(f->Find<QPushButton>("btnAction"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f->Window().RunInProgress(), 30000);
        QVERIFY(W().close());

        const QByteArray ini = f->ReadIni();
        const int config = ini.indexOf("[Config]");
        const QByteArray configSection = ini.mid(config, ini.indexOf("\r\n[", config + 1) - config);
        QCOMPARE(configSection.count("="), 12);
        QVERIFY2(ini.contains("[Window]\r\nLeft=40\r\nTop=50\r\nWidth=700\r\nHeight=600\r\nMaximized=0\r\n"
                              "SaveFolder=" +
                              QByteArray::fromStdString(ToSjis(folder).Bytes()) + "\r\n"),
                 ini.constData());

        f->Close();
        f->prompts.calls.clear();
        QVERIFY(f->Open());
        QCOMPARE(W().size(), QSize(700, 600));
        QCOMPARE(W().pos(), QPoint(40, 50));
        QTest::mouseClick(f->Find<QPushButton>("btnAction"), Qt::LeftButton); // the dialog is cancelled
        QCOMPARE(QFileInfo(f->prompts.proposedName).absolutePath(), folder);
    }

    // A saved place that lies on no screen gives way to the default; a size larger than the screen is
    // cut to it, a smaller one grows to the default.
    void openingGeometry_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("expected");
        const QRect fallback(QPoint(0, 0), kDefaultSize);
        QTest::newRow("on the screen") << QRect(100, 80, 700, 600) << QRect(100, 80, 700, 600);
        QTest::newRow("right of it") << QRect(5000, 80, 700, 600) << fallback;
        QTest::newRow("above it") << QRect(100, -700, 700, 600) << fallback;
        QTest::newRow("only a corner left") << QRect(1900, 1030, 700, 600) << fallback;
        QTest::newRow("partly off, grip on") << QRect(1500, 10, 700, 600) << QRect(1500, 10, 700, 600);
        QTest::newRow("second screen") << QRect(2000, 100, 700, 600) << QRect(2000, 100, 700, 600);
        QTest::newRow("too large") << QRect(0, 0, 4000, 3000) << QRect(0, 0, 1920, 1040);
        QTest::newRow("too small") << QRect(10, 10, 100, 100) << QRect(QPoint(10, 10), kDefaultSize);
    }
    void openingGeometry()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, expected);
        const QList<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
        const WindowGeometry g{saved.x(), saved.y(), saved.width(), saved.height()};
        QCOMPARE(OpeningGeometry(g, kDefaultSize, screens), expected);
        QCOMPARE(OpeningGeometry(std::nullopt, kDefaultSize, screens), QRect(QPoint(0, 0), kDefaultSize));
    }

    void offScreenPlacementFallsBack()
    {
        f->WriteIni(QStringLiteral("[Window]\r\nLeft=9000\r\nTop=9000\r\nWidth=600\r\nHeight=500\r\nMaximized=0\r\n"));
        QVERIFY(f->Open());
        QCOMPARE(W().size(), kDefaultSize);
        // At the screen's top-left; some window managers (openbox with Wine's windows) nudge it by a pixel.
        const QPoint off = W().pos() - QGuiApplication::primaryScreen()->availableGeometry().topLeft();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }

    // The address must be http or https with a host; OK saves a good one into [Site] and nothing
    // else, and keeps the dialog open with the reason for a bad one.
    void siteAddressValidation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://jobs.example.jp" << true;
        QTest::newRow("http with port and path, blanks") << "  http://127.0.0.1:8080/base/ " << true;
        QTest::newRow("ftp") << "ftp://example.jp" << false;
        QTest::newRow("no scheme") << "example.jp" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("query") << "https://example.jp/?a=1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank in host") << "https://exa mple.jp" << false;
    }
    void siteAddressValidation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        const QString before = QStringLiteral(
            "[Config]\r\nWord=x\r\n[Site]\r\nBaseUrl=https://old.example\r\nPaceMs=0\r\n");
        f->WriteIni(before);
        SiteSettingsDialog dialog(ToPath(f->IniPath()));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("editBaseUrl"));
        QCOMPARE(edit->text(), QStringLiteral("https://old.example"));
        edit->setText(typed);
        dialog.accept();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(BaseUrlProblem(typed).has_value(), !accepted);
        QByteArray expected = before.toUtf8();
        if (accepted) {
            expected.replace("https://old.example", typed.trimmed().toUtf8());
        } else {
            QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("lblResult"))->text().isEmpty());
        }
        QCOMPARE(f->ReadIni(), expected);
    }

    // Compressed transfers are off until chosen; the key is written only when the choice changes.
    void compressionChoice()
    {
        const QString before = QStringLiteral("[Site]\r\nBaseUrl=https://old.example\r\n");
        f->WriteIni(before);
        const auto openAndSet = [this](bool expectChecked, bool check) {
            SiteSettingsDialog dialog(ToPath(f->IniPath()));
            auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("chkCompressed"));
            QVERIFY(box);
            QCOMPARE(box->text(), U("圧縮して受信する（通信量を減らす）"));
            QCOMPARE(box->isChecked(), expectChecked);
            box->setChecked(check);
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        };
        openAndSet(false, false);
        QCOMPARE(f->ReadIni(), before.toUtf8());
        openAndSet(false, true);
        QVERIFY(f->ReadIni().contains("Compressed=1\r\n"));
        QVERIFY(LoadSiteSettings(ToPath(f->IniPath()))->compressed);
        openAndSet(true, false);
        QVERIFY(f->ReadIni().contains("Compressed=0\r\n"));
        QVERIFY(!LoadSiteSettings(ToPath(f->IniPath()))->compressed);
    }

    // The connection test reports success with the status, or why it failed.
    void connectionTest()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            });
        });
        const struct {
            QString address;
            QString words;
            QString detail; // the start of the small print
        } cases[] = {
            {QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()), U("接続できました"),
             QStringLiteral("HTTP 200")},
            {QStringLiteral("http://127.0.0.1:1"),
             U("接続できませんでした。サーバーが接続を受け付けません。アドレスとポート番号を確かめてください。"),
             QStringLiteral("Couldn't connect")},
        };
        for (const auto& c : cases) {
            SiteSettingsDialog dialog(ToPath(f->IniPath()));
            dialog.findChild<QLineEdit*>(QStringLiteral("editBaseUrl"))->setText(c.address);
            QSignalSpy done(&dialog, &SiteSettingsDialog::connectionTestDone);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnTest")), Qt::LeftButton);
            QVERIFY(dialog.Testing());
            QVERIFY(done.wait(15000));
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblResult"))->text(), c.words);
            const QString detail = dialog.findChild<QLabel*>(QStringLiteral("lblDetail"))->text();
            QVERIFY2(detail.contains(c.detail), qPrintable(detail));
            QVERIFY2(detail.endsWith(U("プロキシ: なし（直接接続）")), qPrintable(detail)); // loopback goes direct
        }
        QVERIFY(!f->ReadIni().contains("BaseUrl")); // a test saves nothing
    }

    // Any answer is a connection; the failures a user can act on are named in Japanese, libcurl's
    // text beneath.
    void connectionTestWords()
    {
        const struct {
            bool reached;
            long status;
            DownloadFailure failure;
            const char* error;
            const char* words;
            CertificateCheck check = CertificateCheck::None;
        } cases[] = {
            {true, 404, DownloadFailure::None, "", "接続できました"},
            {true, 503, DownloadFailure::None, "", "接続できました"},
            {false, 0, DownloadFailure::NameNotFound, "Couldn't resolve host name",
             "接続できませんでした。サーバーの名前が見つかりません。アドレスを確かめてください。"},
            {false, 0, DownloadFailure::Refused, "Couldn't connect to server",
             "接続できませんでした。サーバーが接続を受け付けません。アドレスとポート番号を確かめてください。"},
            {false, 0, DownloadFailure::TimedOut, "Timeout was reached",
             "接続できませんでした。サーバーから時間内に応答がありませんでした。"},
            {false, 0, DownloadFailure::Certificate, "SSL peer certificate or SSH remote key was not OK",
             "接続できませんでした。サーバーの証明書を信頼できません。https の証明書が正しいか確かめてください。"},
            {false, 0, DownloadFailure::Certificate, "certificate refused: the certificate presented is not for h.test",
             "接続できませんでした。サーバーの証明書が h.test のものではありません。アドレスのサーバー名を確かめてください。",
             CertificateCheck::WrongHost},
            {false, 0, DownloadFailure::Tls, "SSL connect error",
             "接続できませんでした。暗号化された接続（https）を確立できませんでした。"},
            {false, 0, DownloadFailure::ConnectionLost, "Failure when receiving data from the peer",
             "接続できませんでした。通信の途中で接続が切れました。"},
            // The kind decides, not the words: an unknown kind whose text looks like a known one.
            {false, 0, DownloadFailure::Other, "Failure when receiving data: connection refused",
             "接続できませんでした。"},
        };
        for (const auto& c : cases) {
            DownloadResult result;
            result.reachedSite = c.reached;
            result.httpStatus = c.status;
            result.failure = c.failure;
            result.error = c.error;
            result.certificate = c.check;
            result.host = "h.test";
            const ConnectionTestText text = DescribeConnectionTest(result);
            QCOMPARE(text.words, U(c.words));
            QCOMPARE(text.problem, !c.reached);
            QCOMPARE(text.detail, c.reached ? U("サーバーの応答: HTTP %1").arg(c.status) : QString::fromUtf8(c.error));
        }
    }

    // The menu opens the settings of the address and holds the posting book's entries (none of them
    // while a run is under way), and the About box, which F1 opens too.
    void menuAndAbout()
    {
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=http://127.0.0.1:1\r\nRetryDelayMs=0\r\nPaceMs=0\r\n"));
        QVERIFY(f->Open());
        auto* button = f->Find<QToolButton>("btnMenu");
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QVERIFY(button->menu());
        QVERIFY(WithModal<SiteSettingsDialog>([this] { f->Find<QAction>("actSiteSettings")->trigger(); },
                                              [](SiteSettingsDialog*) {}));
        QString about;
        W().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&W()));
        QVERIFY(
            WithModal<AboutBox>([this] { QTest::keyClick(&W(), Qt::Key_F1); },
                                [&about](AboutBox* box) { about = box->findChild<QTextBrowser*>()->toPlainText(); }));
        for (const QString& part :
             {U("トヴァロ求人取得ソフト"), U("バージョン"), QDir::toNativeSeparators(QDir::cleanPath(f->IniPath())),
              QStringLiteral("_report.html"), QStringLiteral("LGPL"), QStringLiteral("libcurl"),
              QStringLiteral("SQLite"), QStringLiteral("Copyright (c) 2022 Hideo Yasumoto")})
            QVERIFY2(about.contains(part), qPrintable(part));

        f->Find<QListWidget>("lstArea")->item(12)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(1, true);
        f->prompts.saveAnswer = f->Dir() + QStringLiteral("/a.csv");
        QTest::mouseClick(f->Find<QPushButton>("btnAction"), Qt::LeftButton);
        for (const char* entry : {"actSiteSettings", "actRecordBook", "actOnlyNew", "actBookFile", "actExportBook"})
            QVERIFY2(!f->Find<QAction>(entry)->isEnabled(), entry);
        QTRY_VERIFY_WITH_TIMEOUT(!f->Window().RunInProgress(), 30000);
        for (const char* entry : {"actSiteSettings", "actRecordBook", "actOnlyNew", "actBookFile", "actExportBook"})
            QVERIFY2(f->Find<QAction>(entry)->isEnabled(), entry);
        QVERIFY(button->menu()->actions().contains(f->Find<QAction>("actExportBook")));
    }
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
