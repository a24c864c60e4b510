#pragma once

#include "net/HttpClient.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace cloakly {

class Clock;
class TrendChart;

// "Speed Test": downloads the reference page once per row, directly for the
// "Direct" row and through each row's proxy otherwise, with live figures and
// a trend chart; each row gets its final KB/s, or "0" when its download
// failed or ended with an error answer.
class TfrmSpeedTest : public QDialog {
    Q_OBJECT
public:
    enum Column { IpColumn, PortColumn, CountryColumn, SpeedColumn };

    explicit TfrmSpeedTest(const Clock& clock, QWidget* parent = nullptr);
    ~TfrmSpeedTest() override;

    void addRow(const QString& ip, const QString& port, const QString& country, const QString& speed);

    void btnStartClick();
    void btnSkipClick();
    void btnCancelClick();
    void btnCloseClick();
    void TrendClick();

    bool testing() const { return m_testing; }
    // The program ends: the download stops and the window closes at once.
    void abortForShutdown();
    cloakly::HttpClient& client() { return *m_client; }

    QLineEdit* URLEdit = nullptr;
    QTreeWidget* TestProxyList = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* StatusDisplay = nullptr;
    QLabel* RecievedDisplay = nullptr;
    QLabel* BPSDisplay = nullptr;
    QLabel* KBPSDisplay = nullptr;
    QLabel* RemainingDisplay = nullptr;
    QLabel* LocationDisplay = nullptr;
    QProgressBar* ProgressBar = nullptr;
    TrendChart* Trend = nullptr;

public Q_SLOTS:
    // The close box and Escape during a test act as Cancel; the window closes
    // once the download has ended.
    void reject() override;

private:
    void testNextRow();
    void HttpClientDocBegin(int status, const QByteArray& header, qint64 length);
    void HttpClientDocData();
    void HttpClientDocEnd();
    void HttpClientStateChange(cloakly::HttpClient::State state);
    void HttpClientRequestDone(int error);
    void HttpClientLocationChange(const QString& url);
    void showFigures(bool chart);
    void setIdle(bool idle);
    QTreeWidgetItem* currentRow() const;

    const Clock& m_clock;
    cloakly::HttpClient* m_client = nullptr;
    int m_row = -1;
    bool m_cancelled = false;
    bool m_testing = false;
    bool m_closeWhenDone = false;
    qint64 m_total = -1;     // the page's size; -1 unknown
    qint64 m_startTick = 0;
    int m_status = 0;        // the final answer's status
    bool m_progressInKiB = false;
    QElapsedTimer m_shown;   // the figures were last drawn then: a few times a second is enough
};

} // namespace cloakly
