#pragma once

#include "tools/WhoisAnswer.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace cloakly {

class TcpConnection;

// The whois page of the tools window: asks a whois server for a domain and
// shows its answer; when the first answer names a more specific server, asks
// that one once more and appends its answer.
class WhoIsPage : public QWidget {
    Q_OBJECT
public:
    // Window message asking the pending referral server.
    static constexpr int kReferralMessage = 4024;

    explicit WhoIsPage(QWidget* parent = nullptr);
    ~WhoIsPage() override;

    QLineEdit* DomainEdit = nullptr;
    QComboBox* cbWhoIsServer = nullptr;
    QPushButton* btnFind = nullptr;
    QPushButton* btnWhoIsClose = nullptr;
    QPlainTextEdit* WhoIsResultMemo = nullptr;
    QProgressBar* WhoIsProgressBar = nullptr;
    QLabel* StatusDisplay = nullptr;

    // A round is cut after this long or this many bytes (tests shorten them).
    int roundTimeLimitMs = 60000;
    qint64 answerLimit = 1024 * 1024;

    void btnFindClick();
    // The window is going: the connection ends, nothing more is shown.
    void FormDestroy();
    bool busy() const { return bool(m_socket); }

protected:
    bool event(QEvent* event) override;

private:
    void connectTo(const QString& server);
    void WhoIsSocketSessionConnected();
    void WhoIsSocketSendData();
    void WhoIsSocketDataAvailable();
    void WhoIsSocketSessionClosed(int error);
    void endRound(const QString& status, bool followReferral);
    void step();
    // Takes the connection out of use: no event of it reaches the page.
    TcpConnection* dropSocket();

    std::unique_ptr<TcpConnection> m_socket;
    QTimer* m_deadline = nullptr;
    WhoisAnswerText m_answer;
    QString m_shownBefore;     // the memo's text from earlier rounds
    QString m_referral;        // pending referral server
    bool m_firstRound = true;
    bool m_connected = false;
    bool m_received = false;
};

} // namespace cloakly
