// The search conditions and the run options restored at start-up and stored when the window closes.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "common/sjis_text.h"
#include "gui_test_base.h"

using namespace tovaro;
using namespace tovaro::test;

// Checks that the search conditions and run options survive a restart through the settings file.
// Every test gets a fresh WindowFixture. It may write a CRLF settings file, opens the window and
// reads the controls back. Round-trip tests then change controls, close the window so it saves,
// and compare the saved bytes. They then reopen and check that the same state returns. The helpers
// count checked places in the list and checked nodes through the window's own node state, and they
// find a tree item by its position in traversal order.
class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt by init and dropped by cleanup, so no window, file or recorded prompt carries over
    // between tests.
    std::unique_ptr<WindowFixture> f;

    QListWidget* List() { return f->Find<QListWidget>("lstArea"); }
    QTreeWidget* Tree() { return f->Find<QTreeWidget>("TreeView"); }
    // Steps a pre-order iterator, so the index counts children too and matches the position in the
    // Category string; past the last item the iterator yields null.
    QTreeWidgetItem* Item(int node)
    {
        QTreeWidgetItemIterator it(Tree());
        for (int i = 0; i < node; ++i)
            ++it;
        return *it;
    }
    // Only fully Checked items count, so a partly checked item adds nothing.
    int CheckedPlaces()
    {
        int n = 0;
        for (int i = 0; i < List()->count(); ++i)
            n += List()->item(i)->checkState() == Qt::Checked;
        return n;
    }
    int CheckedNodes()
    {
        int n = 0;
        for (int i = 0; i < f->Window().NodeCount(); ++i)
            n += f->Window().IsNodeChecked(i);
        return n;
    }
    // Only the section header gets its CRLF; each key passed in must end with its own.
    QString Config(const QString& keys) { return QStringLiteral("[Config]\r\n") + keys; }

private slots:
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() { f.reset(); }

    // With no settings file at all nothing is checked, yet the first row and first node are
    // current and no prompt is raised.
    void firstStartWithoutFile()
    {
        QVERIFY(f->Open());
        QCOMPARE(CheckedPlaces(), 0);
        QCOMPARE(CheckedNodes(), 0);
        QCOMPARE(List()->currentRow(), 0);
        QCOMPARE(Tree()->currentItem(), Item(0));
        QCOMPARE(f->Find<QComboBox>("cmbSort")->currentIndex(), 0);
        QVERIFY(f->prompts.calls.empty());
    }

    void keysAbsent()
    {
        // No SelArea: every place and the place box checked. No Category: nothing checked or selected.
        f->WriteIni(Config(QStringLiteral("Word=x\r\n")));
        QVERIFY(f->Open());
        QCOMPARE(CheckedPlaces(), 47);
        QVERIFY(f->Find<QCheckBox>("chkArea")->isChecked());
        QCOMPARE(List()->currentRow(), 0);
        QCOMPARE(CheckedNodes(), 0);
        QVERIFY(!f->Find<QCheckBox>("chkItem")->isChecked());
        QCOMPARE(Tree()->currentItem(), nullptr);
    }

    // SelArea=01 marks position 1, so the second city is checked and becomes the current row.
    void citiesOfAPrefecture()
    {
        f->WriteIni(Config(QStringLiteral("Area=13\r\nSelArea=01\r\n")));
        QVERIFY(f->Open());
        QCOMPARE(f->Find<QComboBox>("cmbArea")->currentIndex(), 13);
        QCOMPARE(List()->item(0)->text(), U("千代田区"));
        QCOMPARE(CheckedPlaces(), 1);
        QCOMPARE(List()->item(1)->checkState(), Qt::Checked);
        QCOMPARE(List()->currentRow(), 1);
        QVERIFY(!f->Find<QCheckBox>("chkArea")->isChecked());
    }

    void someSubCategories()
    {
        // Two sub-categories of the first category: checked, parent unchecked and shown expanded.
        f->WriteIni(Config(QStringLiteral("Category=00110\r\n")));
        QVERIFY(f->Open());
        QCOMPARE(CheckedNodes(), 2);
        QVERIFY(f->Window().IsNodeChecked(2) && f->Window().IsNodeChecked(3));
        QVERIFY(!f->Window().IsNodeChecked(0));
        QVERIFY(Item(0)->isExpanded());
        // Node 11 has no checked node under it, so it stays collapsed.
        QVERIFY(!Item(11)->isExpanded());
        QCOMPARE(Tree()->currentItem(), Item(2));
    }

    void allCategories()
    {
        // 400 ones leave every node checked, so the tree's own all box is checked and the first
        // node is current.
        f->WriteIni(Config(QStringLiteral("Category=") + QString(400, QLatin1Char('1')) + QStringLiteral("\r\n")));
        QVERIFY(f->Open());
        QVERIFY(f->Find<QCheckBox>("chkItem")->isChecked());
        QCOMPARE(CheckedNodes(), f->Window().NodeCount());
        QCOMPARE(Tree()->currentItem(), Item(0));
    }

    // Each expectation pins a lenient read: out-of-range combo values give index -1, and an
    // unknown Area falls back to the 47 places. A one-digit SelArea still checks one place. Option
    // values 2 and 0x1 count as on, while abc counts as off.
    void oddValues()
    {
        f->WriteIni(Config(QStringLiteral("Sort=9\r\nOption1=2\r\nOption2=abc\r\nOption3=0x1\r\nArea=99\r\n"
                                          "SelArea=1\r\n")));
        QVERIFY(f->Open());
        QCOMPARE(f->Find<QComboBox>("cmbSort")->currentIndex(), -1);
        QCOMPARE(f->Find<QComboBox>("cmbArea")->currentIndex(), -1);
        QCOMPARE(List()->count(), 47);
        QCOMPARE(List()->item(0)->text(), U("北海道"));
        QCOMPARE(CheckedPlaces(), 1);
        QVERIFY(f->Find<QCheckBox>("chkOpt1")->isChecked());
        QVERIFY(!f->Find<QCheckBox>("chkOpt2")->isChecked());
        QVERIFY(f->Find<QCheckBox>("chkOpt3")->isChecked());
    }

    void roundTripThroughClose()
    {
        // The [Site] section written first must be kept ahead of the [Config] the window adds.
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=http://127.0.0.1:1\r\n"));
        QVERIFY(f->Open());
        f->Find<QLineEdit>("editWord")->setText(U("　 営業\t "));
        f->Find<QComboBox>("cmbSort")->setCurrentIndex(2);
        f->Find<QCheckBox>("chkOpt7")->setChecked(true);
        // Without SelArea every place started checked.
        f->Find<QCheckBox>("chkArea")->setChecked(false);
        List()->item(12)->setCheckState(Qt::Checked);
        // Checking node 11 reaches the nodes under it, which is why ten nodes come back checked
        // after the restart.
        f->Window().ApplyNodeCheck(11, true);
        QVERIFY(f->Window().close());

        const QByteArray ini = f->ReadIni();
        QVERIFY(ini.startsWith("[Site]\r\nBaseUrl=http://127.0.0.1:1\r\n[Config]\r\nWord="));
        // Blanks and control characters go; the ideographic space at the start stays.
        QVERIFY(ini.contains("Word=" + QByteArray::fromStdString(Utf8ToSjis("　 営業").Bytes()) + "\r\nSort=2\r\n"));
        // SelArea keeps one digit per place: 12 + 1 + 34 = 47, with only place 12 set.
        QVERIFY(ini.contains("Option7=1\r\nArea=0\r\nSelArea=" + QByteArray(12, '0') + "1" + QByteArray(34, '0')));

        f->Close();
        QVERIFY(f->Open());
        QCOMPARE(f->Find<QLineEdit>("editWord")->text(), U("　 営業"));
        QCOMPARE(f->Find<QComboBox>("cmbSort")->currentIndex(), 2);
        QVERIFY(f->Find<QCheckBox>("chkOpt7")->isChecked());
        QCOMPARE(CheckedPlaces(), 1);
        QCOMPARE(List()->currentRow(), 12);
        QVERIFY(f->Window().IsNodeChecked(11) && f->Window().IsNodeChecked(12));
        QCOMPARE(CheckedNodes(), 10);
        // After reloading, the current node is the first checked one, here 11.
        QCOMPARE(Tree()->currentItem(), Item(11));
    }

    // The run options live in a section of their own: remembered across a restart, Shift-JIS paths,
    // and [Config] written byte for byte as without them. Choosing no file clears the files.
    void runOptionsRoundTrip()
    {
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=http://127.0.0.1:1\r\n"));
        QVERIFY(f->Open());
        List()->item(12)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(11, true);
        QVERIFY(f->Window().close());
        const QByteArray plain = f->ReadIni();
        // Even with every option off, the section and all three keys are written.
        const QByteArray offOptions = "[Options]\r\nUnique=0\r\nKnownFiles=\r\nComplete=0\r\n";
        QVERIFY(plain.contains("\r\n" + offOptions));
        QVERIFY(plain.indexOf("[Config]") < plain.indexOf("[Options]"));

        f->Close();
        QVERIFY(f->Open());
        QVERIFY(!f->Find<QCheckBox>("chkUnique")->isChecked());
        // Looks the label up on each call because Close and Open build a new window.
        const auto count = [&] { return f->Find<QLabel>("lblKnown"); };
        QVERIFY(count()->text().isEmpty());
        f->Find<QCheckBox>("chkUnique")->setChecked(true);
        f->Find<QCheckBox>("chkComplete")->setChecked(true);
        const QStringList files = {f->Dir() + U("/取得済み一覧.csv"), f->Dir() + QStringLiteral("/b.csv")};
        // Stands in for the files the open dialog returns.
        f->prompts.openAnswer = files;
        QTest::mouseClick(f->Find<QPushButton>("btnKnown"), Qt::LeftButton);
        QCOMPARE(f->prompts.calls.back().kind, PromptCall::OpenFiles);
        QCOMPARE(f->prompts.calls.back().text, U("CSVファイル (*.csv);;Excel ブック (*.xlsx)"));
        QCOMPARE(count()->text(), U("(2 ファイル)"));
        QVERIFY(count()->sizeHint().width() <= count()->width()); // not cut
        QVERIFY(f->Window().close());
        const QByteArray sjisFiles = QByteArray::fromStdString(
            Utf8ToSjis(files.join(QLatin1Char('|')).toStdString()).Bytes());
        QByteArray expected = plain;
        // Only the [Options] lines may differ, so [Config] must match byte for byte.
        expected.replace(offOptions, "[Options]\r\nUnique=1\r\nKnownFiles=" + sjisFiles + "\r\nComplete=1\r\n");
        QCOMPARE(f->ReadIni(), expected);

        f->Close();
        QVERIFY(f->Open());
        QVERIFY(f->Find<QCheckBox>("chkUnique")->isChecked());
        QVERIFY(f->Find<QCheckBox>("chkComplete")->isChecked());
        QCOMPARE(count()->text(), U("(2 ファイル)"));
        // The tooltip lists the full paths, one per line.
        QCOMPARE(count()->toolTip(), files.join(QLatin1Char('\n')));
        f->Find<QCheckBox>("chkUnique")->setChecked(false);
        f->Find<QCheckBox>("chkComplete")->setChecked(false);
        // An empty answer is choosing no file, which clears the list and the label.
        f->prompts.openAnswer.clear();
        QTest::mouseClick(f->Find<QPushButton>("btnKnown"), Qt::LeftButton);
        QVERIFY(count()->text().isEmpty() && count()->toolTip().isEmpty());
        QVERIFY(f->Window().close());
        // With the options off and no files, the saved file matches the first plain save exactly.
        QCOMPARE(f->ReadIni(), plain);
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
