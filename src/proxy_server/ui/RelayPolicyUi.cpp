/*
 * Wires a RelayPolicy to the main window. It adds the connection monitor list, a status label and
 * two pop-up menus to the monitor sheet, adds the warning and rotation options to the proxy
 * settings page, and connects the frame's actions and buttons to the policy's start, stop and
 * connection-type commands. The policy gets callbacks back into this object to redraw its state
 * and status text and to read the three options from their widgets. showState copies the policy's
 * running and direct-connection state onto the frame's buttons, actions and status bar.
 */
#include "proxy_server/ui/RelayPolicyUi.h"

#include "core/UserPrompts.h"
#include "core/ui/ShellIcons.h"
#include "core/ui/TfrmMain.h"
#include "proxy_server/ProxyMonitorModel.h"
#include "proxy_server/RelayPolicy.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

namespace cloakly {

RelayPolicyUi::RelayPolicyUi(TfrmMain& frame, RelayPolicy& policy, ProxyMonitorModel& monitor,
                             UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_policy(policy)
    , m_prompts(prompts)
{
    // The widgets must exist before the callbacks below are installed, since those callbacks use
    // them.
    buildMonitorSheet(monitor);
    buildSettings();

    // Actions the frame does not have are skipped.
    auto connectAction = [this](const char* name, auto handler) {
        if (QAction* a = m_frame.action(QLatin1String(name)))
            connect(a, &QAction::triggered, this, handler);
    };
    connectAction("miActivateProxy", [this] { miStartProxyClick(); });
    connectAction("miDeActivateProxy", [this] { miStopProxyClick(); });
    connectAction("miInDirectConnection", [this] { m_policy.miUseRemoteProxyClick(); });
    connectAction("miDirectConnection", [this] { m_policy.miDoNotUseRemoteProxyClick(); });

    m_policy.onStateChanged = [this] { showState(); };
    m_policy.onDisplayChanged = [this](const QString& text) { ProxyMonitorDisplay->setText(text); };
    // Read each time the policy asks, so it sees the widgets' current values; an empty count field
    // gives 0 through toInt.
    m_policy.rotateProxy = [this] { return cbRotateProxy->isChecked(); };
    m_policy.proxyCount = [this] { return ProxyCountEdit->text().toInt(); };
    m_policy.showWarningBox = [this] { return cbShowWarningBox->isChecked(); };
    // Brings the frame in line with the policy once; later changes arrive through onStateChanged.
    showState();
}

void RelayPolicyUi::buildMonitorSheet(ProxyMonitorModel& monitor)
{
    QWidget* sheet = m_frame.page(QStringLiteral("MonitorSheet"));
    // The list goes first with stretch 1, taking the spare height, and the status label second.
    auto* layout = static_cast<QBoxLayout*>(sheet->layout());

    ProxyMonitorList = new QTreeView(sheet);
    ProxyMonitorList->setObjectName(QStringLiteral("ProxyMonitorList"));
    ProxyMonitorList->setModel(&monitor);
    ProxyMonitorList->setRootIsDecorated(false);
    ProxyMonitorList->setUniformRowHeights(true);
    ProxyMonitorList->setIndentation(0);
    ProxyMonitorList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProxyMonitorList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {36, 120, 60, 110, 66, 140};
    for (int i = 0; i < 6; ++i)
        ProxyMonitorList->header()->resizeSection(i, widths[i]);
    layout->insertWidget(0, ProxyMonitorList, 1);

    ProxyMonitorDisplay = new QLabel(m_policy.displayText(), sheet);
    ProxyMonitorDisplay->setObjectName(QStringLiteral("ProxyMonitorDisplay"));
    ProxyMonitorDisplay->setFrameShape(QFrame::StyledPanel);
    layout->insertWidget(1, ProxyMonitorDisplay);
    // The stretch the frame put above its buttons is not needed any more.
    if (QLayoutItem* stretch = layout->itemAt(2); stretch && stretch->spacerItem())
        delete layout->takeAt(2);

    ProxyStateMenu = new QMenu(sheet);
    ProxyStateMenu->setObjectName(QStringLiteral("ProxyStateMenu"));
    QAction* start = ProxyStateMenu->addAction(QStringLiteral("Start Cloakly Proxy"));
    start->setObjectName(QStringLiteral("miStartProxy"));
    QAction* stop = ProxyStateMenu->addAction(QStringLiteral("Stop Cloakly Proxy"));
    stop->setObjectName(QStringLiteral("miStopProxy"));
    connect(start, &QAction::triggered, this, [this] { miStartProxyClick(); });
    connect(stop, &QAction::triggered, this, [this] { miStopProxyClick(); });
    // Neither button has a menu of its own; a click runs popUpAt with the matching menu.
    connect(m_frame.btnActivateProxy, &QPushButton::clicked, this, [this] { btnActivateProxyClick(); });

    ConnectTypeMenu = new QMenu(sheet);
    ConnectTypeMenu->setObjectName(QStringLiteral("ConnectTypeMenu"));
    QAction* remote = ConnectTypeMenu->addAction(QStringLiteral("Use Remote Proxy"));
    remote->setObjectName(QStringLiteral("miUseRemoteProxy"));
    QAction* direct = ConnectTypeMenu->addAction(QStringLiteral("Direct Connection"));
    direct->setObjectName(QStringLiteral("miDoNotUseRemoteProxy"));
    connect(remote, &QAction::triggered, this, [this] { m_policy.miUseRemoteProxyClick(); });
    connect(direct, &QAction::triggered, this, [this] { m_policy.miDoNotUseRemoteProxyClick(); });
    connect(m_frame.btnConnectionType, &QPushButton::clicked, this, [this] { btnConnectionTypeClick(); });
    // The menus open where the mouse last moved over their button.
    for (QPushButton* button : {m_frame.btnActivateProxy, m_frame.btnConnectionType}) {
        // Tracking makes MouseMove arrive with no button pressed, so the filter can record the
        // position.
        button->setMouseTracking(true);
        button->installEventFilter(this);
    }
}

void RelayPolicyUi::buildSettings()
{
    QWidget* proxyPage = m_frame.page(QStringLiteral("ProxySettingsSheet"));
    cbShowWarningBox = new QCheckBox(QStringLiteral("Show Warning When Remote Proxy Is Down!"), proxyPage);
    cbShowWarningBox->setObjectName(QStringLiteral("cbShowWarningBox"));
    // When the local proxy group is not found, the box stays an unplaced child of the page.
    if (auto* local = proxyPage->findChild<QGroupBox*>(QStringLiteral("LocalProxyGroup")))
        static_cast<QFormLayout*>(local->layout())->addRow(cbShowWarningBox);

    auto* rotation = proxyPage->findChild<QGroupBox*>(QStringLiteral("ProxyRotationGroup"));
    auto* row = new QHBoxLayout;
    cbRotateProxy = new QCheckBox(QStringLiteral("Rotate favorite proxies every"), rotation);
    cbRotateProxy->setObjectName(QStringLiteral("cbRotateProxy"));
    ProxyCountEdit = new QLineEdit(QStringLiteral("10"), rotation);
    ProxyCountEdit->setObjectName(QStringLiteral("ProxyCountEdit"));
    // Limits typing to 1 through 1000000, though the field can still be left empty.
    ProxyCountEdit->setValidator(new QIntValidator(1, 1000000, ProxyCountEdit));
    ProxyCountEdit->setMaximumWidth(60);
    ProxyCountEdit->setEnabled(false);
    row->addWidget(cbRotateProxy);
    row->addWidget(ProxyCountEdit);
    row->addWidget(new QLabel(QStringLiteral("connections."), rotation));
    row->addStretch();
    static_cast<QFormLayout*>(rotation->layout())->insertRow(0, row);
    // clicked comes only from the user and runs the favourites check; toggled follows every
    // change, including the uncheck that check makes, and keeps the count field's enabled state
    // with it.
    connect(cbRotateProxy, &QCheckBox::clicked, this, [this] { cbRotateProxyClick(); });
    connect(cbRotateProxy, &QCheckBox::toggled, ProxyCountEdit, &QLineEdit::setEnabled);
}

bool RelayPolicyUi::eventFilter(QObject* watched, QEvent* event)
{
    // Enter carries no position, so the cursor's global position is read; MouseMove carries a
    // local one, mapped to global through the button.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        if (auto* button = qobject_cast<QWidget*>(watched))
            m_lastMouse = event->type() == QEvent::MouseMove
                              ? button->mapToGlobal(static_cast<QMouseEvent*>(event)->position().toPoint())
                              : QCursor::pos();
    }
    // The base filter passes every event on, so the buttons behave as usual.
    return QObject::eventFilter(watched, event);
}

void RelayPolicyUi::popUpAt(QMenu* menu, QWidget* button)
{
    // m_lastMouse is shared by both buttons and holds the last move over either; before any move
    // it is null and the menu opens under the button's bottom-left corner.
    const QPoint at = m_lastMouse.isNull() ? button->mapToGlobal(QPoint(0, button->height())) : m_lastMouse;
    menu->popup(at);
}

void RelayPolicyUi::btnActivateProxyClick()
{
    popUpAt(ProxyStateMenu, m_frame.btnActivateProxy);
}

void RelayPolicyUi::btnConnectionTypeClick()
{
    popUpAt(ConnectTypeMenu, m_frame.btnConnectionType);
}

void RelayPolicyUi::cbRotateProxyClick()
{
    // Rotation needs at least one favourite; otherwise the error is shown and the box unchecked
    // again, which through toggled also disables the count field.
    if (cbRotateProxy->isChecked() && m_policy.favoriteLines().isEmpty()) {
        m_prompts.error(QStringLiteral(
            "Your favorite proxy list is empty! You have to add one or more proxy to your favorite list!"));
        cbRotateProxy->setChecked(false);
    }
    ProxyCountEdit->setEnabled(cbRotateProxy->isChecked());
}

void RelayPolicyUi::miStartProxyClick()
{
    // The policy gets the port and address text as typed and returns an error text, empty on
    // success.
    const QString error = m_policy.miStartProxyClick(m_frame.ProxyPortEdit->text(), m_frame.ProxyAddressEdit->currentText());
    if (!error.isEmpty())
        m_prompts.error(error);
}

void RelayPolicyUi::miStopProxyClick()
{
    m_policy.miStopProxyClick();
}

void RelayPolicyUi::showState()
{
    const bool running = m_policy.isRunning();
    m_frame.btnActivateProxy->setText(running ? QStringLiteral("Proxy State - Running")
                                              : QStringLiteral("Proxy State - Stopped"));
    m_frame.btnActivateProxy->setIcon(ShellIcons::icon(running ? QStringLiteral("proxy-on") : QStringLiteral("proxy-off")));
    // For a port field of " 8080 " slot 0 shows " Proxy Server Active On Port:8080".
    m_frame.setStatusText(0, running ? QLatin1String(" Proxy Server Active On Port:") + m_frame.ProxyPortEdit->text().trimmed()
                                     : QStringLiteral(" Proxy OFF!"));
    m_frame.action(QStringLiteral("miActivateProxy"))->setChecked(running);
    m_frame.action(QStringLiteral("miDeActivateProxy"))->setChecked(!running);

    // The policy's field is read directly; labels, icons and the two checked actions follow it.
    const bool direct = m_policy.DirectConnection;
    m_frame.btnConnectionType->setText(direct ? QStringLiteral("Connection - Direct")
                                              : QStringLiteral("Connection - Over Proxy"));
    m_frame.btnConnectionType->setIcon(ShellIcons::icon(direct ? QStringLiteral("monitor") : QStringLiteral("analyzer")));
    m_frame.action(QStringLiteral("miInDirectConnection"))->setChecked(!direct);
    m_frame.action(QStringLiteral("miDirectConnection"))->setChecked(direct);
    // Refreshed here as well as through the policy's own onDisplayChanged calls.
    ProxyMonitorDisplay->setText(m_policy.displayText());
}

} // namespace cloakly
