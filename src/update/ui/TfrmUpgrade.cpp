/*
 * Builds the fixed-size upgrade dialog and runs its two long actions, the version-history check
 * and the installer download, as handlers that block in nested event loops until the HTTP client
 * or the download object reports completion. m_busy keeps the handlers from overlapping. While one
 * runs, Close only sets m_closeWhenDone and aborts the transfer; the waiting handler then sees the
 * failure, finishes, and closeAfterHandler ends the dialog. m_shutdown, set by abortForShutdown,
 * stops prompts and display changes once the wait returns. A successful check stores the installer
 * name that the download later fetches.
 */
#include "update/ui/TfrmUpgrade.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "net/HttpClient.h"
#include "update/UpdateFiles.h"
#include "update/VersionNumber.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace cloakly {

namespace {

// The status line keeps its whole text (a download path can be long) and
// shows the middle elided when it does not fit the fixed-size window.
class StatusLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The label's own text() stays whole, which is what the tooltips copy; only the painted copy
    // is elided to the contents width, using the label's alignment, palette and enabled state.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

} // namespace

namespace {

const QString kCurrentVersion = QStringLiteral(" Current Program Version : ");
const QString kLatestVersion = QStringLiteral(" Latest Program Version : ");

// The bar counts KiB, so a 256 MiB installer stays well inside its int range.
int kib(qint64 bytes)
{
    // Rounds up: 1,500,000 bytes gives 1465 KiB, and 1 byte gives 1.
    return int((bytes + 1023) / 1024);
}

QRect screenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, centring still has a size to work from.
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

// The application-busy cursor while a handler works; back to normal before
// any message box, and on every way out.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { release(); }
    // Qt keeps override cursors on a stack, so m_on makes an explicit release followed by the
    // destructor restore only once.
    void release()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

} // namespace

TfrmUpgrade::TfrmUpgrade(Services services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("TfrmUpgrade"));
    setWindowTitle(QStringLiteral("Check For a New Version"));
    // An empty opener falls back to the desktop's default handler; tests pass their own.
    if (!m_services.opener)
        m_services.opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    m_client = new HttpClient(this);
    m_client->setObjectName(QStringLiteral("HttpClient"));
    // The download works through the same client object, so getDocument resets the client's
    // options before each GET.
    m_download = new InstallerDownload(*m_client, this);

    CurrentVersionDisplay = namedLabel(this, "CurrentVersionDisplay", " Current Program Version : . . .");
    CurrentVersionDisplay->setGeometry(10, 8, 420, 18);
    LatestVersionDisplay = namedLabel(this, "LatestVersionDisplay", " Latest Program Version : 0.0.0.0");
    LatestVersionDisplay->setGeometry(10, 28, 420, 18);
    StatusDisplay = new StatusLine(this);
    StatusDisplay->setObjectName(QStringLiteral("StatusDisplay"));
    StatusDisplay->setTextFormat(Qt::PlainText);
    StatusDisplay->setText(QStringLiteral(". . . "));
    StatusDisplay->setGeometry(10, 50, 420, 20);
    StatusDisplay->setAlignment(Qt::AlignCenter);
    QFont bold = StatusDisplay->font();
    bold.setBold(true);
    StatusDisplay->setFont(bold);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(10, 74, 420, 18);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    btnDetails = namedButton(this, "btnDetails", "Details");
    btnDownload = namedButton(this, "btnDownload", "Download!");
    btnCheck = namedButton(this, "btnCheck", "Check!");
    btnClose = namedButton(this, "btnClose", "Close");
    int left = 10;
    for (QPushButton* button : {btnDetails, btnDownload, btnCheck, btnClose}) {
        button->setGeometry(left, 100, 98, 26);
        button->setAutoDefault(false);
        left += 108;
    }
    btnDetails->setEnabled(false);
    btnDownload->setEnabled(false);

    Label1 = namedLabel(this, "Label1", "Version History");
    Label1->setGeometry(10, 140, 420, 18);
    VersionHistory = new QPlainTextEdit(this);
    VersionHistory->setObjectName(QStringLiteral("VersionHistory"));
    VersionHistory->setGeometry(10, 160, 420, 230);
    VersionHistory->setReadOnly(true);
    VersionHistory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(btnCheck, &QPushButton::clicked, this, &TfrmUpgrade::btnCheckClick);
    connect(btnDetails, &QPushButton::clicked, this, &TfrmUpgrade::btnDetailsClick);
    connect(btnDownload, &QPushButton::clicked, this, &TfrmUpgrade::btnDownloadClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmUpgrade::btnCloseClick);
    connect(m_download, &InstallerDownload::progress, this, &TfrmUpgrade::HttpClientDocData);

    // Runs last because FormCreate writes into the labels built above.
    FormCreate();
}

TfrmUpgrade::~TfrmUpgrade() = default;

void TfrmUpgrade::FormCreate()
{
    CurrentVersionDisplay->setText(kCurrentVersion + m_services.versionText);
    // Collapses before centring, so the centre is computed from the collapsed 440x135 size.
    expand(false);
    const QRect screen = screenGeometry();
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

QString TfrmUpgrade::downloadFolder() const
{
    if (!m_services.downloadFolder.isEmpty())
        return m_services.downloadFolder;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // With no download location known, the home folder is used.
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void TfrmUpgrade::expand(bool expanded)
{
    setFixedSize(kWidth, expanded ? kExpandedHeight : kCollapsedHeight);
    Label1->setVisible(expanded);
    VersionHistory->setVisible(expanded);
}

void TfrmUpgrade::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_checkQueued keeps a second show of the same window from starting another check.
    if (m_checkOnShow && !m_checkQueued) {
        m_checkQueued = true;
        // Once the window is up, as if "Check!" had been pressed.
        QTimer::singleShot(0, this, [this] {
            // The window may have been closed before the queued call runs.
            if (isVisible())
                btnCheckClick();
        });
    }
}

void TfrmUpgrade::waitUntil(const std::function<bool()>& done)
{
    // A fresh loop is run until done() holds, so a loop that returns early is simply restarted.
    while (!done()) {
        QEventLoop loop;
        // The result slots in getDocument and download are connected before these, and Qt calls
        // slots in connection order. The result is therefore already stored when quit checks
        // done().
        auto quit = [&loop, &done] {
            if (done())
                loop.quit();
        };
        const QMetaObject::Connection a = connect(m_client, &HttpClient::requestDone, &loop, quit);
        const QMetaObject::Connection b = connect(m_download, &InstallerDownload::finished, &loop, quit);
        loop.exec();
        // The per-iteration connections are dropped so they do not pile up across restarts.
        disconnect(a);
        disconnect(b);
    }
}

QByteArray TfrmUpgrade::getDocument(const QString& url)
{
    m_client->collectBody = true;
    m_client->maxBodyBytes = UpdateFiles::kMaxVersionFileBytes;
    m_client->failOnErrorStatus = true;
    m_client->followRedirects = false;
    // -1 means no answer yet; the wait ends once requestDone has stored a non-negative code.
    int error = -1;
    const QMetaObject::Connection c = connect(m_client, &HttpClient::requestDone, this, [&error](int e) { error = e; });
    m_client->get(url);
    waitUntil([&error] { return error >= 0; });
    disconnect(c);
    const int status = m_client->statusCode();
    // A transport error, an abort or any status outside 200..299 all give an empty body, which
    // btnCheckClick reports as "could not be opened".
    if (error != HttpClient::NoError || status < 200 || status > 299)
        return {};
    return m_client->body();
}

InstallerDownload::Result TfrmUpgrade::download()
{
    // std::optional separates "no result yet" from a failed result.
    std::optional<InstallerDownload::Result> result;
    const QMetaObject::Connection c = connect(m_download, &InstallerDownload::finished, this,
                                              [&result](const InstallerDownload::Result& r) { result = r; });
    m_download->start(m_services.updatesUrl, m_installer, downloadFolder());
    waitUntil([&result] { return result.has_value(); });
    disconnect(c);
    return *result;
}

void TfrmUpgrade::btnCheckClick()
{
    // The nested event loop can deliver a second click while a handler waits.
    if (m_busy)
        return;
    m_busy = true;
    btnCheck->setEnabled(false);
    BusyCursor cursor;
    StatusDisplay->setText(QStringLiteral("Checking New Versions!"));
    const QByteArray document =
        getDocument(m_services.updatesUrl + QLatin1String(UpdateFiles::kVersionHistory));
    // The normal cursor comes back before any message box.
    cursor.release();

    // During shutdown nothing is shown or asked, but the buttons, m_busy and the pending close are
    // still reset below.
    if (!m_shutdown) {
        const std::optional<UpdateFiles::VersionHistory> history =
            document.isEmpty() ? std::nullopt : UpdateFiles::readVersionHistory(document);
        if (document.isEmpty() || !history) {
            const QString text = document.isEmpty() ? QStringLiteral("Version history could not be opened!")
                                                    : QStringLiteral("Version history could not be read!");
            StatusDisplay->setText(text);
            m_services.prompts.error(text);
        } else {
            StatusDisplay->setText(QStringLiteral("Version History Opened!"));
            m_installer = history->installer;
            LatestVersionDisplay->setText(kLatestVersion + history->latest);
            // For example, latest "2.0.10" against running "2.0.9" compares greater. When the
            // latest is lower, the status stays "Version History Opened!" and Details and Download
            // stay disabled.
            const std::strong_ordering order = compareVersions(history->latest, m_services.versionText);
            if (std::is_eq(order)) {
                StatusDisplay->setText(QStringLiteral("You Are Using The Latest Version Now!!"));
            } else if (std::is_gt(order)) {
                btnDetails->setEnabled(true);
                btnDownload->setEnabled(true);
                StatusDisplay->setText(QStringLiteral("New Version ") + history->latest
                                       + QStringLiteral(" Available For Download!"));
                // btnDetailsClick toggles, so it is called only when the window is still
                // collapsed.
                if (height() == kCollapsedHeight)
                    btnDetailsClick();
            }
            VersionHistory->setPlainText(history->history);
        }
    }
    btnCheck->setEnabled(true);
    m_busy = false;
    closeAfterHandler();
}

void TfrmUpgrade::btnDetailsClick()
{
    const int screenHeight = screenGeometry().height();
    // Collapsing re-centres the 135-pixel window vertically. Expanding puts the top 200 pixels
    // above the middle, which centres the 400-pixel window.
    if (height() != kCollapsedHeight) {
        expand(false);
        move(x(), (screenHeight - kCollapsedHeight) / 2);
    } else {
        move(x(), screenHeight / 2 - 200);
        expand(true);
    }
}

void TfrmUpgrade::btnDownloadClick()
{
    // m_installer is empty until a check has succeeded.
    if (m_busy || m_installer.isEmpty())
        return;
    m_busy = true;
    btnCheck->setEnabled(false);
    btnDownload->setEnabled(false);
    BusyCursor cursor;
    StatusDisplay->setText(QStringLiteral("Downloading New Version!"));
    // Resets the bar in case an earlier unknown-length download left it in the busy state.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    const InstallerDownload::Result result = download();
    cursor.release();

    if (!m_shutdown && !result.ok) {
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(0);
        StatusDisplay->setText(QStringLiteral("Download failed: ") + result.reason);
        StatusDisplay->setToolTip(StatusDisplay->text());
        m_services.prompts.error(QStringLiteral("New version could not be opened!"));
    } else if (!m_shutdown) {
        StatusDisplay->setText(result.verified ? QStringLiteral("Download verified (SHA-256): ") + result.path
                                               : QStringLiteral("Download complete, no checksum published: ")
                                                     + result.path);
        // A long path is clipped in the status line; the tip shows it whole.
        StatusDisplay->setToolTip(StatusDisplay->text());
        const bool install = m_services.prompts.confirm(
            QStringLiteral("New version download completed! Do you want to install new version now?"));
        // m_shutdown is checked again after the question, in case shutdown was requested while it
        // was open.
        if (install && !m_shutdown) {
            // The desktop's handler for the file (for a package, the system's
            // installer, which asks again and authenticates); never run here.
            if (m_services.opener(QUrl::fromLocalFile(result.path))) {
                // m_busy is cleared before done() so that the caller sees a finished window, and
                // programEndRequested then reports true.
                m_endProgram = true;
                m_busy = false;
                done(int(ModalResult::Ok));
                return;
            }
            // When no handler took the file, it stays in the download folder and the user is told
            // where.
            m_services.prompts.information(QStringLiteral("The new version was saved as ") + result.path
                                           + QLatin1Char('.'));
        }
    }
    btnDownload->setEnabled(true);
    btnCheck->setEnabled(true);
    m_busy = false;
    closeAfterHandler();
}

void TfrmUpgrade::HttpClientDocData(qint64 length, qint64 received)
{
    // A known length sets the range in KiB. An unknown one sets 0..0, which a QProgressBar draws
    // as busy; the maximum check avoids resetting it on every chunk.
    if (length > 0)
        ProgressBar->setRange(0, kib(length));
    else if (ProgressBar->maximum() != 0)
        ProgressBar->setRange(0, 0);  // no length: a busy bar
    // The value is clamped to the maximum and never set while the bar is busy.
    if (received > 0 && ProgressBar->maximum() > 0)
        ProgressBar->setValue(std::min(kib(received), ProgressBar->maximum()));
}

void TfrmUpgrade::btnCloseClick()
{
    if (m_busy) {
        // The handler that waits sees its GET fail, then closes the window.
        m_closeWhenDone = true;
        // Only the transfer in flight is aborted: the download if it runs, otherwise the check's
        // GET.
        if (m_download->running())
            m_download->abort();
        else
            m_client->abort();
        return;
    }
    done(int(ModalResult::Cancel));
}

void TfrmUpgrade::reject()
{
    // Routing through btnCloseClick keeps Escape and the close box from closing the dialog
    // mid-transfer.
    btnCloseClick();
}

void TfrmUpgrade::abortForShutdown()
{
    m_shutdown = true;
    btnCloseClick();
}

void TfrmUpgrade::closeAfterHandler()
{
    if (!m_closeWhenDone)
        return;
    // Cleared first, so the pending close is carried out once.
    m_closeWhenDone = false;
    done(int(ModalResult::Cancel));
}

} // namespace cloakly
