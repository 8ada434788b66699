#pragma once
// The settings dialog of the site's connection: it shows [Site] BaseUrl of the settings file, takes a
// new one when it is an http or https address, holds the choice of compressed transfers ([Site]
// Compressed), and offers a connection test (one download of the address, as a run would make it,
// off the UI thread) that says in plain words whether the address answered, and why not.

#include <QDialog>
#include <QString>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "common/download.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovaro {

// nullopt when `text` (blanks around it aside) is an http or https address with a host and neither
// query nor fragment; otherwise what is wrong with it, for the user.
std::optional<QString> BaseUrlProblem(const QString& text);

// What a connection test tells the user about the download of the base address: plain words, and
// beneath them in small print the HTTP status or the technical reason.
struct ConnectionTestText {
    QString words;
    QString detail;
    bool problem = false; // the address did not answer
};
// Any HTTP answer means connected; a failure is named in Japanese when it is a name not found, a
// refused connection, a timeout or a certificate problem (which check, and the host). The dialog
// adds the proxy the test went through beneath.
ConnectionTestText DescribeConnectionTest(const DownloadResult& result);

class SiteSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // Shows the address that `settingsFile` holds (the built-in one when it holds none).
    explicit SiteSettingsDialog(std::filesystem::path settingsFile, QWidget* parent = nullptr);
    // A connection test still running is stopped and awaited (a fraction of a second).
    ~SiteSettingsDialog() override;

    // OK: an address that is not http or https, or a file that cannot be written, keeps the dialog
    // open with the reason shown under the address; otherwise it is saved (and the compression
    // choice, when changed) and the dialog closes.
    void accept() override;

    // True while a connection test is running.
    bool Testing() const { return worker_.joinable(); }

signals:
    // A connection test has ended; its result is shown.
    void connectionTestDone();

private:
    struct TestState {
        std::atomic<bool> stop{false};
        DownloadResult result; // written by the worker, read after it has been joined
        std::string proxy;     // the proxy the test went through; empty: direct
    };
    void StartConnectionTest();
    void ConnectionTestEnded();
    void ShowResult(const QString& text, bool problem, const QString& detail = QString());

    const std::filesystem::path settingsFile_;
    QLineEdit* editBaseUrl = nullptr;
    QCheckBox* chkCompressed = nullptr; // disabled when this build cannot decode compressed pages
    bool savedCompressed_ = false;
    QPushButton* btnTest = nullptr;
    QLabel* lblResult = nullptr;
    QLabel* lblDetail = nullptr; // small print under the result
    std::unique_ptr<TestState> test_;
    std::thread worker_;
};

} // namespace tovaro
