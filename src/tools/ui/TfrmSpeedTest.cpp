/*
 * Runs a download speed test over each row of the proxy list in turn. Start resets the row index,
 * and testNextRow points the one HttpClient at the row's proxy, or at no proxy for the "Direct"
 * row, and fetches the reference URL. The client's signals drive everything after that:
 * documentBegin records the start tick and size, documentData redraws the figures at most every
 * kRefreshMs, documentEnd writes the row's KB/s, and requestDone moves on or stops. m_testing,
 * m_cancelled and m_closeWhenDone are shared by the buttons, reject() and the request-done
 * handler, so Cancel and the close box only abort and leave the ending to requestDone.
 */
#include "tools/ui/TfrmSpeedTest.h"

#include "core/Endpoints.h"
#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "net/SplitUrl.h"
#include "platform/Clock.h"
#include "tools/SpeedFigures.h"
#include "tools/ui/TrendChart.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace cloakly {

namespace {

// Compared with the IP column's text: a row whose IP is exactly this word is fetched with no
// proxy.
const QString kDirect = QStringLiteral("Direct");
// Shortest gap between two redraws of the live figures, so at most about ten redraws a second.
constexpr qint64 kRefreshMs = 100;

// Ready and any unlisted state give an empty string, which HttpClientStateChange takes as leaving
// the status text as it is.
QString stateText(HttpClient::State state)
{
    switch (state) {
    case HttpClient::State::Ready: return {};
    case HttpClient::State::NotConnected: return QStringLiteral("Disconnected...");
    case HttpClient::State::Connected: return QStringLiteral("Connected...");
    case HttpClient::State::Resolving: return QStringLiteral("Host Resolving...");
    case HttpClient::State::Resolved: return QStringLiteral("Host Resolved...");
    case HttpClient::State::WaitingHeader: return QStringLiteral("Waiting Header...");
    case HttpClient::State::ReceivingBody: return QStringLiteral("Getting HTML...");
    case HttpClient::State::Aborting: return QStringLiteral("Aborting...");
    }
    return {};
}

} // namespace

TfrmSpeedTest::TfrmSpeedTest(const Clock& clock, QWidget* parent)
    : QDialog(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("TfrmSpeedTest"));
    setWindowTitle(QStringLiteral("Speed Test"));
    resize(520, 460);

    // One client serves every row; testNextRow rewrites its proxy fields before each get(), and
    // the Qt parent makes it go with the dialog.
    m_client = new HttpClient(this);
    m_client->followRedirects = true;
    m_client->collectBody = false;  // only counted: a large page costs no memory

    URLEdit = new QLineEdit(Endpoints::speedTestUrl(), this);
    URLEdit->setObjectName(QStringLiteral("URLEdit"));
    TestProxyList = new QTreeWidget(this);
    TestProxyList->setObjectName(QStringLiteral("TestProxyList"));
    TestProxyList->setHeaderLabels({QStringLiteral("IP"), QStringLiteral("Port"), QStringLiteral("Country"),
                                    QStringLiteral("Speed (KBps)")});
    TestProxyList->setRootIsDecorated(false);
    TestProxyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TestProxyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only the first three columns get a width; the speed column keeps the header's default.
    TestProxyList->header()->resizeSection(IpColumn, 120);
    TestProxyList->header()->resizeSection(PortColumn, 50);
    TestProxyList->header()->resizeSection(CountryColumn, 140);

    StatusDisplay = namedLabel(this, "StatusDisplay", "");
    RecievedDisplay = namedLabel(this, "RecievedDisplay", "Recieved : 0-0");
    BPSDisplay = namedLabel(this, "BPSDisplay", "Speed (Bps) : 0");
    KBPSDisplay = namedLabel(this, "KBPSDisplay", "Speed (KBps) : 0");
    RemainingDisplay = namedLabel(this, "RemainingDisplay", "Remaining : 0 min 0 sec");
    LocationDisplay = namedLabel(this, "LocationDisplay", "Location : ");
    LocationDisplay->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A range of 0..1 at value 0 shows an empty bar while idle; HttpClientDocBegin replaces it
    // with the page's size.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    Trend = new TrendChart(this);

    btnStart = namedButton(this, "btnStart", "Start Test");
    btnCancel = namedButton(this, "btnCancel", "Cancel");
    btnSkip = namedButton(this, "btnSkip", "Skip");
    btnClose = namedButton(this, "btnClose", "Close");
    // With no auto-default button, Enter pressed in the dialog triggers none of them.
    for (QPushButton* b : {btnStart, btnCancel, btnSkip, btnClose})
        b->setAutoDefault(false);
    // Skip and Cancel act only on a running test; setIdle toggles them against Start, Close and
    // the URL field.
    btnCancel->setEnabled(false);
    btnSkip->setEnabled(false);

    auto* url = new QFormLayout;
    url->addRow(QStringLiteral("Reference URL"), URLEdit);
    auto* status = new QHBoxLayout;
    status->addWidget(new QLabel(QStringLiteral("Status / Process :"), this));
    status->addWidget(StatusDisplay, 1);
    auto* figures = new QGridLayout;
    figures->addWidget(RecievedDisplay, 0, 0);
    figures->addWidget(BPSDisplay, 1, 0);
    figures->addWidget(KBPSDisplay, 2, 0);
    figures->addWidget(RemainingDisplay, 3, 0);
    figures->addWidget(Trend, 0, 1, 4, 1);
    figures->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addWidget(btnSkip);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(url);
    layout->addWidget(TestProxyList, 1);
    layout->addLayout(status);
    layout->addLayout(figures);
    layout->addWidget(LocationDisplay);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);

    connect(btnStart, &QPushButton::clicked, this, &TfrmSpeedTest::btnStartClick);
    connect(btnSkip, &QPushButton::clicked, this, &TfrmSpeedTest::btnSkipClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSpeedTest::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmSpeedTest::btnCloseClick);
    connect(Trend, &TrendChart::clicked, this, &TfrmSpeedTest::TrendClick);
    // RequestDone is where a row ends and the next one starts, whether or not any document signal
    // came before it.
    connect(m_client, &HttpClient::documentBegin, this, &TfrmSpeedTest::HttpClientDocBegin);
    connect(m_client, &HttpClient::documentData, this, &TfrmSpeedTest::HttpClientDocData);
    connect(m_client, &HttpClient::documentEnd, this, &TfrmSpeedTest::HttpClientDocEnd);
    connect(m_client, &HttpClient::stateChanged, this, &TfrmSpeedTest::HttpClientStateChange);
    connect(m_client, &HttpClient::requestDone, this, &TfrmSpeedTest::HttpClientRequestDone);
    connect(m_client, &HttpClient::locationChanged, this, &TfrmSpeedTest::HttpClientLocationChange);
}

TfrmSpeedTest::~TfrmSpeedTest() = default;

void TfrmSpeedTest::addRow(const QString& ip, const QString& port, const QString& country, const QString& speed)
{
    new QTreeWidgetItem(TestProxyList, {ip, port, country, speed});
}

// Null when m_row is -1 (before the first row) or past the last row; callers check for this.
QTreeWidgetItem* TfrmSpeedTest::currentRow() const
{
    return TestProxyList->topLevelItem(m_row);
}

// Keeps Start, Close and the URL field enabled exactly when Skip and Cancel are not, with
// m_testing following the same switch.
void TfrmSpeedTest::setIdle(bool idle)
{
    m_testing = !idle;
    URLEdit->setEnabled(idle);
    btnStart->setEnabled(idle);
    btnClose->setEnabled(idle);
    btnSkip->setEnabled(!idle);
    btnCancel->setEnabled(!idle);
}

void TfrmSpeedTest::btnStartClick()
{
    // testNextRow needs a row after m_row, so a start with no rows, or a second Start while
    // testing, does nothing.
    if (m_testing || TestProxyList->topLevelItemCount() == 0)
        return;
    setIdle(false);
    // testNextRow increments first, so -1 makes the first tested row 0.
    m_row = -1;
    testNextRow();
}

void TfrmSpeedTest::btnSkipClick()
{
    // m_cancelled stays false, so when the aborted request is reported done the row gets 0 and the
    // next row starts.
    m_client->abort();
}

void TfrmSpeedTest::btnCancelClick()
{
    if (!m_testing)
        return;
    // Set before abort() so the request-done handler sees the cancel and stops instead of going to
    // the next row.
    m_cancelled = true;
    m_client->abort();
}

void TfrmSpeedTest::btnCloseClick()
{
    close();
}

void TfrmSpeedTest::TrendClick()
{
    Trend->nextStyle();
}

// While a test runs, closing waits: the cancel goes out now and HttpClientRequestDone calls done()
// once the download has ended.
void TfrmSpeedTest::reject()
{
    if (m_testing) {
        m_closeWhenDone = true;
        btnCancelClick();
        return;
    }
    done(int(ModalResult::Cancel));
}

// Unlike reject(), this does not wait for the request to end: done() runs straight after the
// abort.
void TfrmSpeedTest::abortForShutdown()
{
    m_cancelled = true;
    m_client->abort();
    done(int(ModalResult::Cancel));
}

// Needs a row at m_row + 1; btnStartClick and HttpClientRequestDone check this before calling.
void TfrmSpeedTest::testNextRow()
{
    if (QTreeWidgetItem* previous = currentRow())
        previous->setSelected(false);
    ++m_row;
    QTreeWidgetItem* row = currentRow();
    row->setSelected(true);
    TestProxyList->scrollToItem(row);
    // Per-row state is reset here, so a cancel or a status left from the previous row never counts
    // for this one.
    m_cancelled = false;
    m_total = -1;
    m_status = 0;
    RecievedDisplay->setText(QStringLiteral("Recieved : 0-0"));
    BPSDisplay->setText(QStringLiteral("Speed (Bps) : 0"));
    KBPSDisplay->setText(QStringLiteral("Speed (KBps) : 0"));
    RemainingDisplay->setText(QStringLiteral("Remaining : 0 min 0 sec"));
    LocationDisplay->setText(QStringLiteral("Location : ") + URLEdit->text());

    // The "Direct" row gets an empty proxy host and port 0. Another row with port text 8080 gets
    // its IP and 8080. A port PortNumber cannot read leaves no proxy to use.
    const bool direct = row->text(IpColumn) == kDirect;
    m_client->proxyHost = direct ? QString() : row->text(IpColumn);
    const std::optional<quint16> port = PortNumber(row->text(PortColumn));
    m_client->proxyPort = direct ? 0 : port.value_or(0);
    // The failure is posted rather than called, so this call returns first and the next row's
    // testNextRow does not nest inside it.
    if (!direct && !port) {
        // No proxy to ask: the row fails as a refused download would.
        QTimer::singleShot(0, this, [this] { HttpClientRequestDone(HttpClient::ConnectFailed); });
        return;
    }
    // Trimmed so stray spaces around the typed URL do not reach the request.
    m_client->get(URLEdit->text().trimmed());
}

// The clock starts here, not at get(), so the connect and the header wait are not counted in the
// speed.
void TfrmSpeedTest::HttpClientDocBegin(int status, const QByteArray&, qint64 length)
{
    m_startTick = m_clock.tickMs();
    // Invalidated so the first data block is drawn at once.
    m_shown.invalidate();
    m_status = status;
    m_total = length;
    // QProgressBar takes int, so a size over INT_MAX is counted in KiB: 3,000,000,000 bytes gives
    // a maximum of 2,929,687.
    m_progressInKiB = length > std::numeric_limits<int>::max();
    if (length < 0)
        ProgressBar->setRange(0, 0);  // no size: busy
    else
        ProgressBar->setRange(0, int(m_progressInKiB ? length / 1024 : length));
    ProgressBar->setValue(0);
}

void TfrmSpeedTest::showFigures(bool chart)
{
    const qint64 received = m_client->bodyBytes();
    const SpeedFigures f = SpeedFigures::compute(received, m_clock.tickMs() - m_startTick, m_total);
    // With an unknown size the bar stays busy; the value is capped because the body can outgrow
    // the announced length.
    if (m_total >= 0)
        ProgressBar->setValue(int(std::min(m_progressInKiB ? received / 1024 : received, qint64(ProgressBar->maximum()))));
    // An unknown total (-1) shows as 0, as in "Recieved : 4096-0".
    RecievedDisplay->setText(QStringLiteral("Recieved : ") + QString::number(received) + QLatin1Char('-')
                             + QString::number(std::max<qint64>(0, m_total)));
    BPSDisplay->setText(QStringLiteral("Speed (Bps) : ") + QString::number(f.bitsPerSecond));
    KBPSDisplay->setText(QStringLiteral("Speed (KBps) : ") + QString::number(f.kbps));
    RemainingDisplay->setText(QStringLiteral("Remaining : ") + f.remainingText);
    if (chart)
        Trend->addPoint(f.kbps);
}

void TfrmSpeedTest::HttpClientDocData()
{
    // Blocks come far faster than anyone reads; drawing each would slow the download.
    if (m_shown.isValid() && m_shown.elapsed() < kRefreshMs)
        return;
    // Restarted only when drawing, so the gap is measured from the last redraw, not from the last
    // block.
    m_shown.start();
    showFigures(true);
}

void TfrmSpeedTest::HttpClientDocEnd()
{
    showFigures(true);  // the last blocks may have come between two refreshes
    const SpeedFigures f =
        SpeedFigures::compute(m_client->bodyBytes(), m_clock.tickMs() - m_startTick, m_total);
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    // Written even for an error answer; HttpClientRequestDone replaces it with 0 when the request
    // does not count.
    if (QTreeWidgetItem* row = currentRow())
        row->setText(SpeedColumn, QString::number(f.kbps));
}

void TfrmSpeedTest::HttpClientStateChange(HttpClient::State state)
{
    const QString text = stateText(state);
    if (!text.isEmpty())
        StatusDisplay->setText(text);
}

void TfrmSpeedTest::HttpClientLocationChange(const QString& url)
{
    // Each redirect replaces the line, so the last one shown is the final location.
    LocationDisplay->setText(QStringLiteral("Redirected To : ") + url);
}

void TfrmSpeedTest::HttpClientRequestDone(int error)
{
    // An error page is no measure of the reference page: only a 2xx answer counts.
    const bool measured = error == HttpClient::NoError && m_status >= 200 && m_status <= 299;
    // A completed request with status 404 overwrites the speed DocEnd wrote with 0; a 200 keeps
    // it.
    if (QTreeWidgetItem* row = currentRow(); row && !measured)
        row->setText(SpeedColumn, QStringLiteral("0"));
    // A busy bar (0..0) from an unknown size is reset here when DocEnd never came.
    if (ProgressBar->maximum() == 0)
        ProgressBar->setRange(0, 1);
    // m_row is the row just finished: with 3 rows, m_row 2 is the last.
    const bool last = m_row >= TestProxyList->topLevelItemCount() - 1;
    if (m_cancelled || last)
        setIdle(true);
    if (m_cancelled) {
        StatusDisplay->setText(QStringLiteral("Cancelled..."));
    } else {
        StatusDisplay->setText(QStringLiteral("Completed..."));
        // Returns so m_closeWhenDone is not checked between rows; reject() sets it only together
        // with a cancel.
        if (!last) {
            testNextRow();
            return;
        }
    }
    // Set by reject() during a test; the window closes now that the download has ended.
    if (m_closeWhenDone)
        done(int(ModalResult::Cancel));
}

} // namespace cloakly
