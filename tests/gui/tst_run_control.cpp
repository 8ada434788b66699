// The start checks, the output file name, the files of collected postings, Clear, and the ends of a
// run that need no site.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/prompts.h"
#include "app/ui_helpers.h"
#include "gui_test_base.h"
#include "output/known_postings.h"
#include "output/row_format.h"

using namespace tovaro;
using namespace tovaro::test;

class RunControlTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> f;

    QListWidget* List() { return f->Find<QListWidget>("lstArea"); }
    QPushButton* Button(const char* name) { return f->Find<QPushButton>(name); }
    void CheckPlaceAndCategory()
    {
        List()->item(12)->setCheckState(Qt::Checked);
        f->Window().ApplyNodeCheck(1, true);
    }
    // Every control that a run disables is enabled, btnCancel is not.
    bool Ready()
    {
        const char* controls[] = {"btnAction", "btnClear",    "lblSort",   "lblWord",    "editWord",
                                  "cmbArea",   "cmbSort",     "chkArea",   "chkItem",    "lstArea",
                                  "TreeView",  "spbCollapse", "spbExpand", "chkOpt1",    "chkOpt7",
                                  "chkUnique", "btnKnown",    "lblKnown",  "chkComplete"};
        for (const char* name : controls) {
            if (!f->Find<QWidget>(name)->isEnabled())
                return false;
        }
        return !Button("btnCancel")->isEnabled();
    }

private slots:
    void init()
    {
        f = std::make_unique<WindowFixture>();
        QVERIFY(f->Open());
    }
    void cleanup() { f.reset(); }

    void startChecks_data()
    {
        QTest::addColumn<bool>("place");
        QTest::addColumn<bool>("category");
        QTest::addColumn<QString>("message");
        QTest::newRow("no place") << false << true << U("取得する地域を１つ以上選択してください。");
        QTest::newRow("no category") << true << false << U("取得する業種を１つ以上選択してください。");
    }
    void startChecks()
    {
        QFETCH(bool, place);
        QFETCH(bool, category);
        QFETCH(QString, message);
        if (place)
            List()->item(0)->setCheckState(Qt::Checked);
        if (category)
            f->Window().ApplyNodeCheck(0, true);
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
        QCOMPARE(f->prompts.calls.size(), std::size_t(1));
        const PromptCall& call = f->prompts.calls[0];
        QCOMPARE(call.kind, PromptCall::Inform);
        QCOMPARE(call.text, message);
        QCOMPARE(call.title, U("お知らせ"));
        QCOMPARE(call.icon, Prompts::Icon::Information);
        QVERIFY(call.topmost);
        QVERIFY(Ready());
    }

    void categorySelectionListsParentsOnly()
    {
        // A checked category with all its sub-categories is listed once; a lone sub-category by itself.
        f->Window().ApplyNodeCheck(11, true);
        f->Window().ApplyNodeCheck(2, true);
        List()->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton); // the save dialog is cancelled
        QCOMPARE(f->Window().CategorySelection(), std::string("2,11,"));
    }

    void proposedNameAndCancelledDialog_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("all prefectures") << 0 << U("トヴァロ一覧.csv");
        QTest::newRow("東京都") << 13 << U("東京都_トヴァロ一覧.csv");
    }
    void proposedNameAndCancelledDialog()
    {
        QFETCH(int, area);
        QFETCH(QString, proposed);
        f->Find<QComboBox>("cmbArea")->setCurrentIndex(area);
        CheckPlaceAndCategory();
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
        // The first time the dialog opens in the user's documents folder.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(QFileInfo(f->prompts.proposedName).fileName(), proposed);
        QCOMPARE(QFileInfo(f->prompts.proposedName).absolutePath(),
                 QFileInfo(documents).isDir() ? documents : QDir::homePath());
        QCOMPARE(f->prompts.saveTitle, U("取得情報の保存先を指定してください"));
        QCOMPARE(f->prompts.saveFilter, U("CSVファイル (*.csv);;Excel ブック (*.xlsx)"));
        QCOMPARE(f->prompts.saveTypeShown, U("CSVファイル (*.csv)"));
        QCOMPARE(f->prompts.calls.size(), std::size_t(1));
        QVERIFY(Ready());
    }

    // Choosing the workbook type adds ".xlsx" to a bare name; the next dialog, also after a restart,
    // offers the workbook type and name first.
    void workbookTypeChosenAndRemembered()
    {
        f->Close();
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=http://127.0.0.1:1\r\nRetryDelayMs=0\r\nPaceMs=0\r\n"));
        QVERIFY(f->Open());
        CheckPlaceAndCategory();
        f->prompts.saveTypeChosen = U("Excel ブック (*.xlsx)");
        f->prompts.saveAnswers = {f->Dir() + QStringLiteral("/jobs")};
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(), 30000);
        // The site never answered: nothing was made at the chosen name.
        QVERIFY(!QFileInfo::exists(f->Dir() + QStringLiteral("/jobs.xlsx")));
        QVERIFY(!QFileInfo::exists(f->Dir() + QStringLiteral("/jobs")));
        QVERIFY(f->Window().close());
        QVERIFY(f->ReadIni().contains("SaveType=xlsx\r\n"));

        f->Close();
        QVERIFY(f->Open());
        f->prompts.saveTypeChosen.clear();
        CheckPlaceAndCategory();
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton); // the dialog is cancelled
        QCOMPARE(f->prompts.saveTypeShown, U("Excel ブック (*.xlsx)"));
        QCOMPARE(QFileInfo(f->prompts.proposedName).fileName(), U("トヴァロ一覧.xlsx"));
    }

    // A file that exists (with or without ".csv" typed) gets the overwrite question from the window,
    // the dialog asking nothing; No shows the dialog again. A new file is not asked about. A Yes
    // replaces nothing yet: the site never answers, so the old file stays as it was.
    void overwriteQuestionAfterCsv_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("no, then cancel") << "victim" << QList<bool>{false} << 2;
        QTest::newRow("yes") << "victim" << QList<bool>{true} << 1;
        QTest::newRow("no, then yes") << "victim" << QList<bool>{false, true} << 2;
        QTest::newRow("typed whole, yes") << "victim.csv" << QList<bool>{true} << 1;
        QTest::newRow("typed whole, no, then cancel") << "victim.csv" << QList<bool>{false} << 2;
        QTest::newRow("a new file") << "fresh" << QList<bool>{} << 1;
    }
    void overwriteQuestionAfterCsv()
    {
        QFETCH(QString, typed);
        QFETCH(QList<bool>, answers);
        QFETCH(int, dialogs);
        f->Close();
        f->WriteIni(QStringLiteral("[Site]\r\nBaseUrl=http://127.0.0.1:1\r\nRetryDelayMs=0\r\nPaceMs=0\r\n"));
        QVERIFY(f->Open());
        const QString victim = f->Dir() + QStringLiteral("/victim.csv");
        QFile old(victim);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old rows\r\n") > 0);
        old.close();
        CheckPlaceAndCategory();
        const QString chosen = f->Dir() + QLatin1Char('/') + typed;
        // The dialog is answered with the name as long as a question follows, then cancelled.
        for (int i = 0; i < dialogs; ++i)
            f->prompts.saveAnswers.push_back(i < answers.size() || answers.isEmpty() ? std::optional(chosen)
                                                                                     : std::nullopt);
        f->prompts.answers = std::deque<bool>(answers.begin(), answers.end());
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f->Window().RunInProgress(), 30000);

        std::vector<PromptCall> questions;
        int shown = 0;
        for (const PromptCall& call : f->prompts.calls) {
            shown += call.kind == PromptCall::SaveFile;
            if (call.kind == PromptCall::Ask)
                questions.push_back(call);
        }
        QCOMPARE(shown, dialogs);
        QCOMPARE(questions.size(), std::size_t(answers.size()));
        for (const PromptCall& question : questions) {
            QCOMPARE(question.text, U("「victim.csv」は既に存在します。\n上書きしますか？"));
            QCOMPARE(question.title, U("上書き確認"));
            QVERIFY(question.defaultNo);
        }
        // The dialog shown again proposes the name with ".csv".
        if (dialogs == 2) {
            QCOMPARE(f->prompts.proposedName, victim);
        }
        QFile after(victim);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), QByteArray("old rows\r\n"));
        QVERIFY(!QFileInfo::exists(f->Dir() + QStringLiteral("/fresh.csv")));
    }

    // A file the desktop cannot open: the message names it and offers its folder; a file that is gone
    // is said to be gone.
    void openFailureOffersFolder()
    {
        const QString file = f->Dir() + QStringLiteral("/out.csv");
        QFile(file).open(QIODevice::WriteOnly);
        f->prompts.openFails = {file};
        f->prompts.answers = {true};
        OpenWithDesktop(f->prompts, &f->Window(), file);
        QCOMPARE(f->prompts.opened, (QStringList{file, f->Dir()}));
        QCOMPARE(f->prompts.calls.size(), std::size_t(1));
        QCOMPARE(f->prompts.calls[0].kind, PromptCall::Ask);
        QVERIFY2(f->prompts.calls[0].text.contains(QDir::toNativeSeparators(file)),
                 qPrintable(f->prompts.calls[0].text));
        QVERIFY(f->prompts.calls[0].text.endsWith(U("保存先のフォルダを開きますか？")));

        f->prompts.openFails = {file, f->Dir()};
        f->prompts.answers = {true};
        OpenWithDesktop(f->prompts, &f->Window(), file);
        QCOMPARE(f->prompts.calls.back().kind, PromptCall::Inform);
        QCOMPARE(f->prompts.calls.back().text,
                 U("フォルダを開けませんでした。\n") + QDir::toNativeSeparators(f->Dir()));

        f->prompts.calls.clear();
        QFile::remove(file);
        OpenWithDesktop(f->prompts, &f->Window(), file);
        QCOMPARE(f->prompts.calls.size(), std::size_t(1));
        QCOMPARE(f->prompts.calls[0].text, U("該当するファイルが見つかりませんでした。"));
    }

    void fileInUse()
    {
        // A folder of the chosen name cannot be replaced: the in-use message, and no run.
        QDir(f->Dir()).mkpath(QStringLiteral("out.csv/inner"));
        CheckPlaceAndCategory();
        f->prompts.saveAnswer = f->Dir() + QStringLiteral("/out.csv");
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
        QCOMPARE(f->prompts.calls.size(), std::size_t(2));
        QCOMPARE(f->prompts.calls[1].text,
                 U("選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。"));
        QCOMPARE(f->prompts.calls[1].title, U("エラー"));
        QCOMPARE(f->prompts.calls[1].icon, Prompts::Icon::Warning);
        QVERIFY(QDir(f->Dir() + QStringLiteral("/out.csv/inner")).exists());
        QVERIFY(Ready());
    }

    // A file of collected postings that cannot be read, or is not one of ours, ends the run before it
    // began (the worker reads the files once the questions are answered): the message names the file
    // that was refused and why, and the output is as it was.
    void refusedKnownFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("missing") << QStringList{QStringLiteral("missing.csv")};
        QTest::newRow("not ours") << QStringList{QStringLiteral("notes.csv")};
        QTest::newRow("second of two") << QStringList{QStringLiteral("ours.csv"), QStringLiteral("notes.csv")};
    }
    void refusedKnownFile()
    {
        QFETCH(QStringList, files);
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        };
        write(f->Dir() + QStringLiteral("/ours.csv"), QByteArray::fromStdString(CsvHeaderLine()));
        write(f->Dir() + QStringLiteral("/notes.csv"), "name,telephone\r\nA,03\r\n");
        write(f->Dir() + QStringLiteral("/out.csv"), "old rows\r\n");
        for (QString& file : files)
            file = f->Dir() + QLatin1Char('/') + file;
        CheckPlaceAndCategory();
        f->prompts.openAnswer = files;
        QTest::mouseClick(Button("btnKnown"), Qt::LeftButton);
        f->prompts.saveAnswer = f->Dir() + QStringLiteral("/out.csv");
        f->prompts.answers = {true}; // to replace out.csv
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f->Window().RunInProgress() && Ready(), 30000);

        KnownPostings set;
        const Status read = ReadKnownPostings(ToPath(files.back()), set);
        QVERIFY(!read);
        const PromptCall& call = f->prompts.calls.back();
        QCOMPARE(call.kind, PromptCall::Inform);
        QCOMPARE(call.text, U("取得済みファイルを読み込めませんでした。\n") + QDir::toNativeSeparators(files.back()) +
                                QLatin1Char('\n') + QString::fromStdString(read.ErrorInJapanese()));
        QCOMPARE(call.title, U("エラー"));
        QVERIFY(call.topmost);
        QFile out(f->Dir() + QStringLiteral("/out.csv"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray("old rows\r\n"));
        QVERIFY(!f->Window().RunInProgress());
        QVERIFY(Ready());
    }

#ifndef _WIN32
    // The files collected before are read by the worker, the status line saying how far; Cancel stops
    // the reading, and the run ends before it began: the output as it was, nothing beside it, no
    // message (the status line says, as after any stop, that the same file takes the run up again).
    // A FIFO holds the reader where the test wants it.
    void cancelWhileKnownFilesAreRead()
    {
        const QString fifo = f->Dir() + QStringLiteral("/known.csv");
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString out = f->Dir() + QStringLiteral("/out.csv");
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old rows\r\n") > 0);
        old.close();
        CheckPlaceAndCategory();
        f->prompts.openAnswer = {fifo};
        QTest::mouseClick(Button("btnKnown"), Qt::LeftButton);
        f->prompts.saveAnswer = out;
        f->prompts.answers = {true, true}; // replace out.csv; stop the run
        QTest::mouseClick(Button("btnAction"), Qt::LeftButton);
        QVERIFY(f->Window().RunInProgress());

        QFile writer(fifo); // opens once the worker opens the reading end
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray header = QByteArray::fromStdString(CsvHeaderLine());
        QVERIFY(writer.write(header) == header.size());
        QLabel* status = f->Find<QLabel>("lblStatus");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), U("取得済みファイルを読み込んでいます（1/1）… 0%"), 20000);
        QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
        QCOMPARE(status->text(), U("停止しています…"));
        writer.close(); // the reader wakes, sees the stop
        QTRY_VERIFY_WITH_TIMEOUT(!f->Window().RunInProgress() && Ready(), 20000);

        QCOMPARE(f->prompts.calls.back().kind, PromptCall::Ask); // the cancel question; nothing after
        QCOMPARE(status->text(), U("途中で終了しました。同じファイルを選ぶと続きから再開できます。"));
        QFile after(out);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), QByteArray("old rows\r\n"));
        QCOMPARE(QDir(f->Dir()).entryList(QStringList{QStringLiteral("out.csv*")}, QDir::Files),
                 QStringList{QStringLiteral("out.csv")});
    }
#endif

    void clearNoThenYes()
    {
        f->Find<QComboBox>("cmbArea")->setCurrentIndex(13);
        QMetaObject::invokeMethod(f->Find<QComboBox>("cmbArea"), "activated", Q_ARG(int, 13));
        List()->item(1)->setCheckState(Qt::Checked);
        f->Find<QCheckBox>("chkItem")->setChecked(true);
        f->Find<QLineEdit>("editWord")->setText(QStringLiteral("word"));
        f->Find<QComboBox>("cmbSort")->setCurrentIndex(4);
        f->Find<QCheckBox>("chkOpt3")->setChecked(true);
        f->Find<QCheckBox>("chkUnique")->setChecked(true);
        f->prompts.openAnswer = {f->Dir() + QStringLiteral("/a.csv")};
        QTest::mouseClick(Button("btnKnown"), Qt::LeftButton);
        f->Find<QTreeWidget>("TreeView")->expandAll();

        f->prompts.answers = {false};
        QTest::mouseClick(Button("btnClear"), Qt::LeftButton);
        QCOMPARE(f->prompts.calls.back().text, U("設定した条件を初期化します。\nよろしいですか？"));
        QCOMPARE(f->prompts.calls.back().title, U("変更確認"));
        QCOMPARE(List()->item(0)->text(), U("千代田区"));
        QCOMPARE(List()->item(1)->checkState(), Qt::Checked);
        QVERIFY(f->Find<QCheckBox>("chkItem")->isChecked());

        f->prompts.answers = {true};
        QTest::mouseClick(Button("btnClear"), Qt::LeftButton);
        QCOMPARE(f->Find<QComboBox>("cmbArea")->currentIndex(), 0);
        QCOMPARE(List()->count(), 47);
        QCOMPARE(List()->item(0)->text(), U("北海道"));
        for (int i = 0; i < List()->count(); ++i)
            QCOMPARE(List()->item(i)->checkState(), Qt::Unchecked);
        for (int i = 0; i < f->Window().NodeCount(); ++i)
            QVERIFY(!f->Window().IsNodeChecked(i));
        QVERIFY(!f->Find<QCheckBox>("chkItem")->isChecked());
        QVERIFY(!f->Find<QCheckBox>("chkArea")->isChecked());
        QVERIFY(f->Find<QLineEdit>("editWord")->text().isEmpty());
        QCOMPARE(f->Find<QComboBox>("cmbSort")->currentIndex(), 0);
        QVERIFY(!f->Find<QCheckBox>("chkOpt3")->isChecked());
        QVERIFY(!f->Find<QCheckBox>("chkUnique")->isChecked());
        QVERIFY(f->Find<QLabel>("lblKnown")->text().isEmpty());
        QTreeWidget* tree = f->Find<QTreeWidget>("TreeView");
        QVERIFY(!tree->topLevelItem(0)->isExpanded());
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QCOMPARE(List()->currentRow(), 0);
        QVERIFY(List()->hasFocus());
    }
};

QTEST_MAIN(RunControlTest)
#include "tst_run_control.moc"
