#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace cloakly {

class HttpClient;
class TfrmMain;
class UserPrompts;

// The IP checker on the setup page "IPDefineSheet": finds the address under
// which the user's traffic reaches the Internet by asking the remote judge,
// the connection device and whether a proxy stands in between. Other parts
// read the results from the labels (ActiveIP_Label).
class IpCheckerPage : public QObject {
    Q_OBJECT
public:
    // The machine as the checker sees it; tests inject both.
    struct Machine {
        std::function<QString()> dialUpAddress;     // the active dial-up connection's address, or empty
        std::function<QStringList()> ownAddresses;  // this machine's IPv4 addresses
        std::function<QString()> judgeUrl;          // the remote judge
    };

    // The longest judge reply read; a longer one counts as no answer.
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

    IpCheckerPage(TfrmMain& frame, HttpClient& client, UserPrompts& prompts, Machine machine, QObject* parent = nullptr);

    QLabel* ActiveIP_Label = nullptr;
    QLabel* ProxyIP_Label = nullptr;
    QLabel* lblConnectedWithModem = nullptr;
    QLabel* lblProxyUsed = nullptr;
    QTreeWidget* IP_List = nullptr;
    QWidget* IPTestButtonsPanel = nullptr;
    QPushButton* btnFindIP = nullptr;
    QPushButton* btnEnterManual = nullptr;
    QGroupBox* IPDefinePanel = nullptr;
    QProgressBar* IPDefineProgress = nullptr;
    QPushButton* btnCancelIPChecking = nullptr;

    // Set by the analyzer just before it asks for a check; the check clears it
    // and answers in ContinueAnalysis.
    bool AnalysisPending = false;
    bool ContinueAnalysis = false;

    // Runs one check and returns when it is over, events flowing meanwhile. A
    // sender that is a window (the wizard) shows no progress panel. A call while
    // a check runs starts nothing: it waits for that check.
    void btnFindIPClick(QObject* sender = nullptr);
    void btnEnterManualClick();
    void btnCancelIPCheckingClick();
    // Asks the remote judge on the shared client; the check goes on when it
    // completes, with its reply or, on any failure, with none.
    void FetchRemoteJudgePage();
    // Shutdown: aborts a running check and ends every wait at once.
    void abortForShutdown();

    bool checking() const { return m_running; }

Q_SIGNALS:
    void checkFinished();

private:
    void setProgress(int value);
    void startCheck(QObject* sender);
    void finishCheck(const QByteArray& reply);

    TfrmMain& m_frame;
    HttpClient& m_client;
    UserPrompts& m_prompts;
    Machine m_machine;
    bool m_running = false;
    bool m_shuttingDown = false;
    QMetaObject::Connection m_fetch;
    QString m_dialUp;
    QStringList m_own;
};

} // namespace cloakly
