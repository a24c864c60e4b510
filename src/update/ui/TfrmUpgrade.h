#pragma once

#include "update/InstallerDownload.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace cloakly {

class HttpClient;
class UserPrompts;

// "Check For a New Version": reads the version history from the maker's
// server, shows it, and downloads, checks and hands the installer to the
// desktop. The GETs are synchronous for the handlers but keep the window's
// messages flowing, so "Close", the close box and Escape work meanwhile: they
// abort the transfer, and the window closes once the handler has returned.
class TfrmUpgrade : public QDialog {
    Q_OBJECT
public:
    // Opens a file with the desktop's default handler; false when none took it.
    using Opener = std::function<bool(const QUrl&)>;

    struct Services {
        UserPrompts& prompts;
        QString versionText;          // the running program's
        QString updatesUrl;           // ends with "/"
        Opener opener = {};           // empty: QDesktopServices::openUrl
        QString downloadFolder = {};  // empty: the user's download folder
    };

    static constexpr int kWidth = 440;
    static constexpr int kCollapsedHeight = 135;
    static constexpr int kExpandedHeight = 400;

    explicit TfrmUpgrade(Services services, QWidget* parent = nullptr);
    ~TfrmUpgrade() override;

    void FormCreate();
    void btnCheckClick();
    void btnDetailsClick();
    void btnDownloadClick();
    void HttpClientDocData(qint64 length, qint64 received);
    void btnCloseClick();

    // Runs a check as soon as the window shows (the start-up notice's Yes).
    void setCheckOnShow(bool on) { m_checkOnShow = on; }
    // The program is ending: a transfer stops, nothing more is asked or shown,
    // and the window closes as soon as its handler has returned.
    void abortForShutdown();
    // The installer was handed to the desktop: the program is to end now.
    bool programEndRequested() const { return m_endProgram; }
    // A check or a download is running.
    bool busy() const { return m_busy; }
    // From the last successful check; empty before.
    QString installerName() const { return m_installer; }
    QString downloadFolder() const;
    cloakly::HttpClient& client() { return *m_client; }

    QLabel* CurrentVersionDisplay = nullptr;
    QLabel* LatestVersionDisplay = nullptr;
    QLabel* StatusDisplay = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnDetails = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* VersionHistory = nullptr;

public Q_SLOTS:
    // The close box and Escape act as "Close".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A version file into memory: empty when the GET failed, was aborted or
    // did not answer 2xx.
    QByteArray getDocument(const QString& url);
    InstallerDownload::Result download();
    // Waits, dispatching messages, until done() holds; an application-wide
    // exit ending the loop early does not end the wait.
    void waitUntil(const std::function<bool()>& done);
    void expand(bool expanded);
    void closeAfterHandler();

    Services m_services;
    HttpClient* m_client = nullptr;
    InstallerDownload* m_download = nullptr;
    QString m_installer;
    bool m_checkOnShow = false;
    bool m_checkQueued = false;
    bool m_busy = false;
    bool m_closeWhenDone = false;
    bool m_shutdown = false;
    bool m_endProgram = false;
};

} // namespace cloakly
