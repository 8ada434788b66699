/*
 * A dialog for the site's base address and the compression choice, both read from and saved to the
 * settings file. OK checks the address with BaseUrlProblem before it saves. The test button
 * fetches the address's root once on a worker thread with short limits; the window's thread picks
 * up the result through a queued call, joins the worker and describes the result with
 * DescribeConnectionTest. test_ holds the state shared with the worker, only one test runs at a
 * time, and the destructor stops and joins a test that is still running.
 */
#include "app/site_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "app/ui_helpers.h"
#include "common/settings_file.h"
#include "report/failure_words.h"

namespace tovaro {

namespace {

constexpr char kTitle[] = "接続先の設定";
constexpr char kPrompt[] = "サイトのアドレス（http:// または https:// で始まるもの）:";
constexpr char kNotAnAddress[] = "アドレスの形式が正しくありません。";
constexpr char kNotHttp[] = "http:// または https:// で始まるアドレスを入力してください。";
constexpr char kNoHost[] = "アドレスにホスト名がありません。";
constexpr char kQueryOrFragment[] = "アドレスに「?」や「#」以降の部分は指定できません。";
constexpr char kNotSaved[] = "設定ファイルに書き込めませんでした。\n";
constexpr char kCompressed[] = "圧縮して受信する（通信量を減らす）";
constexpr char kTesting[] = "接続しています…";
constexpr char kConnected[] = "接続できました";
constexpr char kAnswered[] = "サーバーの応答: HTTP %1";
constexpr char kNotConnected[] = "接続できませんでした。";
constexpr char kThroughProxy[] = "プロキシ: %1 経由";
constexpr char kNoProxy[] = "プロキシ: なし（直接接続）";

// A refused certificate, by the check that refused it.
struct KnownCertificateCheck {
    CertificateCheck check;
    const char* words;
};
// These entries are matched only when the failure is a certificate one; %1 takes the host that the
// download reports.
constexpr KnownCertificateCheck kKnownCertificateChecks[] = {
    {CertificateCheck::UnknownAuthority,
     "接続できませんでした。サーバー %1 の証明書の発行元（認証局）が信頼されていません。社内のプロキシなどが独自の証明書を"
     "使う場合は、その認証局の証明書をパソコンに登録するか、プロキシの設定を確かめてください。"},
    {CertificateCheck::Expired,
     "接続できませんでした。サーバー %1 の証明書の有効期限が切れているか、まだ有効になっていません。パソコンの日付と"
     "時刻を確かめてください。"},
    {CertificateCheck::WrongHost,
     "接続できませんでした。サーバーの証明書が %1 のものではありません。アドレスのサーバー名を確かめてください。"},
};

// One download of the base address: shorter waits than a run's, and a stop ends it at once.
DownloadLimits TestLimits()
{
    DownloadLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(10000);
    limits.lowSpeedTime = std::chrono::milliseconds(10000);
    limits.totalTimeout = std::chrono::milliseconds(20000);
    limits.stopGrace = std::chrono::milliseconds(0);
    return limits;
}

} // namespace

std::optional<QString> BaseUrlProblem(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid())
        return Q(kNotAnAddress);
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return Q(kNotHttp);
    if (url.host().isEmpty())
        return Q(kNoHost);
    if (url.hasQuery() || url.hasFragment())
        return Q(kQueryOrFragment);
    return std::nullopt;
}

ConnectionTestText DescribeConnectionTest(const DownloadResult& result)
{
    // A site that answered at all counts as reached, whatever its HTTP status; the status goes to
    // the detail line and problem stays false.
    if (result.reachedSite)
        return {Q(kConnected), Q(kAnswered).arg(result.httpStatus), false};
    const QString technical = QString::fromStdString(result.error);
    // The certificate texts are tried before the general words, so a known refused check gets its
    // own advice.
    for (const KnownCertificateCheck& check : kKnownCertificateChecks) {
        if (result.failure == DownloadFailure::Certificate && check.check == result.certificate)
            return {Q(check.words).arg(QString::fromStdString(result.host)), technical, true};
    }
    // None and Other have no words of their own, so they get the bare message, with the technical
    // error as the detail.
    if (result.failure == DownloadFailure::None || result.failure == DownloadFailure::Other)
        return {Q(kNotConnected), technical, true};
    const FailureWords& words = WordsOf(result.failure);
    return {Q(kNotConnected) + Q(words.japanese) + Q("。") + Q(words.advice), technical, true};
}

SiteSettingsDialog::SiteSettingsDialog(std::filesystem::path settingsFile, QWidget* parent)
    : QDialog(parent), settingsFile_(std::move(settingsFile))
{
    setObjectName(QStringLiteral("SiteSettingsDialog"));
    setWindowTitle(Q(kTitle));
    setFont(UiFont(12));

    // A refused file shows the built-in values; saving then fails and says so.
    const SiteSettings site = LoadSiteSettings(settingsFile_).ValueOr({});
    auto* prompt = new QLabel(Q(kPrompt), this);
    editBaseUrl = new QLineEdit(QString::fromStdString(site.baseUrl), this);
    editBaseUrl->setObjectName(QStringLiteral("editBaseUrl"));
    editBaseUrl->setMinimumWidth(360);
    prompt->setBuddy(editBaseUrl);
    // The saved value is kept, not the box's state, so that accept can tell whether the user
    // changed the choice.
    savedCompressed_ = site.compressed;
    chkCompressed = new QCheckBox(Q(kCompressed), this);
    chkCompressed->setObjectName(QStringLiteral("chkCompressed"));
    // Where the downloader cannot decompress, the box is unchecked and disabled, whatever the file
    // says.
    chkCompressed->setChecked(site.compressed && Downloader::CompressionAvailable());
    chkCompressed->setEnabled(Downloader::CompressionAvailable());
    btnTest = new QPushButton(Q("接続テスト (&T)"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    // Not auto-default: having had focus does not make it the button that Enter presses.
    btnTest->setAutoDefault(false);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblResult->setMinimumHeight(lblResult->fontMetrics().lineSpacing() * 2);
    lblDetail = new QLabel(this);
    lblDetail->setObjectName(QStringLiteral("lblDetail"));
    lblDetail->setWordWrap(true);
    lblDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDetail->setFont(UiFont(10));
    lblDetail->setStyleSheet(QStringLiteral("color: #606060;"));
    lblDetail->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(editBaseUrl);
    layout->addWidget(chkCompressed);
    layout->addWidget(btnTest, 0, Qt::AlignLeft);
    layout->addWidget(lblResult);
    layout->addWidget(lblDetail);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnTest, &QPushButton::clicked, this, &SiteSettingsDialog::StartConnectionTest);
    connect(buttons, &QDialogButtonBox::accepted, this, &SiteSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SiteSettingsDialog::reject);
}

SiteSettingsDialog::~SiteSettingsDialog()
{
    // A test that is still running is told to stop through its shared flag and then joined,
    // because the worker's lambda holds both this dialog and the TestState.
    if (worker_.joinable()) {
        test_->stop = true;
        worker_.join();
    }
}

void SiteSettingsDialog::accept()
{
    const QString address = editBaseUrl->text().trimmed();
    if (const std::optional<QString> problem = BaseUrlProblem(address)) {
        ShowResult(*problem, true);
        editBaseUrl->setFocus();
        return;
    }
    const bool compressed = chkCompressed->isChecked();
    // The compression key is written only when the choice changed, so that a file without it keeps
    // the default.
    if (!SaveSiteBaseUrl(settingsFile_, address.toStdString()) ||
        (compressed != savedCompressed_ && !SaveSiteCompressed(settingsFile_, compressed))) {
        ShowResult(Q(kNotSaved) + FromPath(settingsFile_), true);
        return;
    }
    QDialog::accept();
}

void SiteSettingsDialog::StartConnectionTest()
{
    const QString address = editBaseUrl->text().trimmed();
    if (const std::optional<QString> problem = BaseUrlProblem(address)) {
        ShowResult(*problem, true);
        return;
    }
    // A press while a test is running only rechecks the address.
    if (worker_.joinable())
        return;
    QString url = address;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    url += QLatin1Char('/');
    // A fresh TestState is made for each test, and the worker gets its raw pointer; test_ is
    // replaced only when no worker is joinable, so the pointer lives as long as the worker does.
    test_ = std::make_unique<TestState>();
    btnTest->setEnabled(false);
    ShowResult(Q(kTesting), false);
    // The dialog joins the worker before it goes, so the worker may post to it until it ends.
    worker_ = std::thread(
        [this, state = test_.get(), target = url.toStdString(), compressed = chkCompressed->isChecked()] {
            Downloader downloader(TestLimits());
            downloader.SetCompressed(compressed);
            std::string body;
            state->proxy = downloader.ProxyFor(target);
            // The body is dropped, since only the result and the proxy are kept; state->stop is
            // the flag that the destructor sets.
            state->result = downloader.DownloadPage(target, state->stop, body);
            // The call is queued, so ConnectionTestEnded runs on the dialog's thread after the
            // worker has written the result and the proxy.
            QMetaObject::invokeMethod(this, &SiteSettingsDialog::ConnectionTestEnded, Qt::QueuedConnection);
        });
}

void SiteSettingsDialog::ConnectionTestEnded()
{
    // The worker has posted its last call, so the join waits only briefly; it must come before
    // test_ is read so that the worker's writes are complete.
    worker_.join();
    const ConnectionTestText shown = DescribeConnectionTest(test_->result);
    const QString proxy = test_->proxy.empty() ? Q(kNoProxy)
                                               : Q(kThroughProxy).arg(QString::fromStdString(test_->proxy));
    // The detail line always ends with the proxy line, below the technical text when there is one.
    ShowResult(shown.words, shown.problem, shown.detail + QLatin1Char('\n') + proxy);
    btnTest->setEnabled(true);
    // Emitted after the button is enabled again, so a listener finds the dialog ready for another
    // test.
    emit connectionTestDone();
}

void SiteSettingsDialog::ShowResult(const QString& text, bool problem, const QString& detail)
{
    lblResult->setText(text);
    lblDetail->setText(detail);
    lblDetail->setVisible(!detail.isEmpty());
    lblResult->setStyleSheet(problem ? QStringLiteral("color: #c00000;") : QString());
}

} // namespace tovaro
