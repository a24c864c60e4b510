/*
 * Builds the IP checker's widgets on the IPDefineSheet page and runs one check as a chain of
 * steps. startCheck resets the labels and lists the machine's own addresses, FetchRemoteJudgePage
 * asks the judge on the shared client, and finishCheck adds the judge's rows, decides the active
 * and proxy addresses and asks any follow-up questions. btnFindIPClick holds each caller in a
 * nested event loop until checkFinished. m_running marks a check in progress, m_shuttingDown
 * blocks new checks and prompts, and the analyzer hands in a request through AnalysisPending and
 * reads the answer from ContinueAnalysis.
 */
#include "analysis/ui/IpCheckerPage.h"
#include "core/ui/DialogLayout.h"

#include "analysis/IpCheck.h"
#include "core/Endpoints.h"
#include "core/UserPrompts.h"
#include "core/ui/TfrmMain.h"
#include "net/HttpClient.h"
#include "proxy_list/ProxyAddressParser.h"
#include "proxy_server/ui/TIPEdit.h"
#include "proxy_server/ui/TfrmAddIP.h"

#include <QApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

namespace {

// The placeholder text while no address is known; finishCheck and the analyzer compare the label
// against it to tell that no active IP was found.
const QString kUnknownIp = QStringLiteral("0.0.0.0");

QLabel* valueLabel(QWidget* parent, const char* name, const char* text)
{
    QLabel* label = namedLabel(parent, name, text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

IpCheckerPage::IpCheckerPage(TfrmMain& frame, HttpClient& client, UserPrompts& prompts, Machine machine,
                             QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_client(client)
    , m_prompts(prompts)
    , m_machine(std::move(machine))
{
    // Only a missing judge URL gets a default; missing address providers are handled where they
    // are used, as empty values.
    if (!m_machine.judgeUrl)
        m_machine.judgeUrl = [] { return Endpoints::remoteJudgeUrl(); };
    QWidget* page = frame.page(QStringLiteral("IPDefineSheet"));
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    // Reuses the page's vertical layout if it has one, otherwise installs a new one.
    if (!layout)
        layout = new QVBoxLayout(page);

    auto* heading = new QLabel(QStringLiteral("IP Checker ..."), page);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    ActiveIP_Label = valueLabel(page, "ActiveIP_Label", "0.0.0.0");
    ProxyIP_Label = valueLabel(page, "ProxyIP_Label", "0.0.0.0");
    lblConnectedWithModem = valueLabel(page, "lblConnectedWithModem", "...");
    lblProxyUsed = valueLabel(page, "lblProxyUsed", "...");
    form->addRow(QStringLiteral("Active IP Address"), ActiveIP_Label);
    form->addRow(QStringLiteral("Proxy IP Address"), ProxyIP_Label);
    form->addRow(QStringLiteral("Connection Device"), lblConnectedWithModem);
    form->addRow(QStringLiteral("Connection Type"), lblProxyUsed);
    layout->addLayout(form);

    auto* table = new QGroupBox(QStringLiteral("IP Table"), page);
    table->setObjectName(QStringLiteral("IPTableGroup"));
    auto* tableLayout = new QVBoxLayout(table);
    IP_List = new QTreeWidget(table);
    IP_List->setObjectName(QStringLiteral("IP_List"));
    IP_List->setHeaderLabels({QStringLiteral("IP"), QStringLiteral("Side"), QStringLiteral("Type")});
    IP_List->setRootIsDecorated(false);
    IP_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableLayout->addWidget(IP_List);
    layout->addWidget(table, 1);

    IPDefinePanel = new QGroupBox(QStringLiteral("Checking Your IP!"), page);
    IPDefinePanel->setObjectName(QStringLiteral("IPDefinePanel"));
    auto* panel = new QHBoxLayout(IPDefinePanel);
    IPDefineProgress = new QProgressBar(IPDefinePanel);
    IPDefineProgress->setObjectName(QStringLiteral("IPDefineProgress"));
    // Five steps: 1 after the local addresses, 2 and 3 around the judge's rows, 5 at the end; step
    // 4 is skipped here.
    IPDefineProgress->setRange(0, 5);
    btnCancelIPChecking = namedButton(IPDefinePanel, "btnCancelIPChecking", "Cancel");
    panel->addWidget(IPDefineProgress, 1);
    panel->addWidget(btnCancelIPChecking);
    IPDefinePanel->hide();
    layout->addWidget(IPDefinePanel);

    IPTestButtonsPanel = new QWidget(page);
    IPTestButtonsPanel->setObjectName(QStringLiteral("IPTestButtonsPanel"));
    auto* buttons = new QHBoxLayout(IPTestButtonsPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnFindIP = namedButton(IPTestButtonsPanel, "btnFindIP", "Check");
    btnEnterManual = namedButton(IPTestButtonsPanel, "btnEnterManual", "Enter Manual");
    buttons->addStretch();
    buttons->addWidget(btnFindIP);
    buttons->addWidget(btnEnterManual);
    layout->addWidget(IPTestButtonsPanel);

    connect(btnFindIP, &QPushButton::clicked, this, [this] { btnFindIPClick(btnFindIP); });
    connect(btnEnterManual, &QPushButton::clicked, this, &IpCheckerPage::btnEnterManualClick);
    connect(btnCancelIPChecking, &QPushButton::clicked, this, &IpCheckerPage::btnCancelIPCheckingClick);
}

void IpCheckerPage::setProgress(int value)
{
    IPDefineProgress->setValue(value);
}

void IpCheckerPage::btnFindIPClick(QObject* sender)
{
    if (m_shuttingDown)
        return;
    if (!m_running)
        startCheck(sender);
    // Every caller, the first and any that came while it ran, waits here for
    // the one check; the check finishes from the client's completion, so the
    // waits end in any order of nesting.
    if (m_running) {
        QEventLoop wait;
        connect(this, &IpCheckerPage::checkFinished, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

void IpCheckerPage::startCheck(QObject* sender)
{
    m_running = true;
    // Only a top-level widget counts as a window; a null sender, as from the life hook, shows the
    // panel.
    const bool fromWindow = sender && sender->isWidgetType() && static_cast<QWidget*>(sender)->isWindow();

    IPDefineProgress->setMaximum(5);
    setProgress(0);
    if (!fromWindow)
        IPDefinePanel->show();
    IPTestButtonsPanel->setEnabled(false);
    // The cursor pushed here is popped in finishCheck, which a check reaches from the client's
    // completion, a queued call or shutdown.
    QApplication::setOverrideCursor(Qt::BusyCursor);

    ProxyIP_Label->setText(kUnknownIp);
    ActiveIP_Label->setText(kUnknownIp);
    lblConnectedWithModem->setText(QStringLiteral("Unknown"));
    lblProxyUsed->setText(QStringLiteral("Unknown"));

    // Without a provider the dial-up address is empty, which fails the IPv4 test and shows LAN.
    m_dialUp = m_machine.dialUpAddress ? m_machine.dialUpAddress() : QString();
    const bool modem = IsIPv4Address(QStringView(m_dialUp));
    lblConnectedWithModem->setText(modem ? QStringLiteral("Modem") : QStringLiteral("LAN"));

    m_own = m_machine.ownAddresses ? m_machine.ownAddresses() : QStringList();
    IP_List->clear();
    // The local rows come first; finishCheck appends the judge's rows after them.
    for (const IpRow& row : LocalIpRows(m_own, m_dialUp, modem))
        new QTreeWidgetItem(IP_List, {row.ip, row.side, row.type});
    setProgress(1);

    FetchRemoteJudgePage();
}

void IpCheckerPage::FetchRemoteJudgePage()
{
    // Queued so the empty result comes from the event loop, as a real completion would.
    if (!m_client.isIdle()) {
        // The shared client is busy elsewhere: as if the judge had not answered.
        QMetaObject::invokeMethod(this, [this] { finishCheck({}); }, Qt::QueuedConnection);
        return;
    }
    // Every option is set afresh because the client is shared: this fetch goes direct, follows no
    // redirect, and an error status or an oversized body counts as a failure.
    m_client.proxyHost.clear();
    m_client.proxyPort = 0;
    m_client.agent = HttpClient::kDefaultAgent;
    m_client.accept = HttpClient::kDefaultAccept;
    m_client.noCache = true;
    m_client.followRedirects = false;
    m_client.failOnErrorStatus = true;
    m_client.collectBody = true;
    m_client.maxBodyBytes = kMaxReplyBytes;
    // Kept in m_fetch and dropped on the first completion, so later requests by other users of the
    // shared client don't reach this check.
    m_fetch = connect(&m_client, &HttpClient::requestDone, this, [this](int error) {
        disconnect(m_fetch);
        finishCheck(error == HttpClient::NoError ? m_client.body() : QByteArray());
    });
    m_client.get(m_machine.judgeUrl());
}

void IpCheckerPage::finishCheck(const QByteArray& reply)
{
    // A late queued call after the check has ended, for instance through abortForShutdown, returns
    // here without touching the page.
    if (!m_running)
        return;
    setProgress(2);
    const QList<IpRow> reported = JudgeReplyRows(reply);
    for (const IpRow& row : reported)
        new QTreeWidgetItem(IP_List, {row.ip, row.side, row.type});
    setProgress(3);

    if (!reported.isEmpty()) {
        const IpCheckResult result = DecideActiveIp(reported, m_own);
        ProxyIP_Label->setText(result.proxyIP);
        lblProxyUsed->setText(result.connectionType);
        ActiveIP_Label->setText(result.activeIP);
    }

    QApplication::restoreOverrideCursor();
    setProgress(5);
    IPDefinePanel->hide();

    // A manual entry accepted here updates the label before the pending analysis question below
    // reads it.
    if (!m_shuttingDown && ActiveIP_Label->text() == kUnknownIp
        && m_prompts.confirm(QStringLiteral("Cloakly cannot access to test page! Do you want to enter your active IP "
                                            "address manually?"),
                             true))
        btnEnterManualClick();

    // Reset on every check, so a yes left over from an earlier check can't let an analysis go on.
    ContinueAnalysis = false;
    if (AnalysisPending) {
        AnalysisPending = false;
        // Asked only when an address is known, so a failed check leaves ContinueAnalysis false and
        // the analyzer stops.
        if (!m_shuttingDown && ActiveIP_Label->text() != kUnknownIp) {
            ContinueAnalysis = m_prompts.confirm(QStringLiteral("Your active IP address is ") + ActiveIP_Label->text()
                                                     + QStringLiteral("! Do you want to continue proxy analyze progress?"),
                                                 true);
            // As a click on the toolbar's "Proxy Analyzer" (which marks itself).
            m_frame.showPage(QStringLiteral("AnalyzerSheet"));
        }
    }
    IPTestButtonsPanel->setEnabled(true);
    // Cleared before the signal, so a caller resumed by it sees no check running and may start a
    // new one.
    m_running = false;
    Q_EMIT checkFinished();
}

void IpCheckerPage::btnCancelIPCheckingClick()
{
    // The check goes on as if the judge had not answered.
    m_client.abort();
}

void IpCheckerPage::abortForShutdown()
{
    // Set first, so finishCheck skips both prompts and btnFindIPClick starts no new check.
    m_shuttingDown = true;
    if (!m_running)
        return;
    // Finished here and now, without questions; the client's late completion
    // reaches nobody.
    disconnect(m_fetch);
    m_client.abort();
    // Finishing here emits checkFinished, which ends every nested wait in btnFindIPClick.
    finishCheck({});
}

void IpCheckerPage::btnEnterManualClick()
{
    TfrmAddIP dialog(m_prompts, {}, &m_frame);
    dialog.useForActiveIpEntry();
    // A cancelled dialog leaves the label as it was.
    if (m_prompts.runModal(dialog) != int(ModalResult::Ok))
        return;
    // The mask pads empty positions with blanks; address() drops them.
    const QString address = dialog.IPEdit->address();
    // An entry that is not a valid IPv4 address is dropped without a message.
    if (IsIPv4Address(QStringView(address)))
        ActiveIP_Label->setText(address);
}

} // namespace cloakly
