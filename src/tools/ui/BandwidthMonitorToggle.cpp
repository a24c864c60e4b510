#include "tools/ui/BandwidthMonitorToggle.h"

#include "core/ui/TfrmMain.h"
#include "net/TcpListener.h"
#include "proxy_server/TCKHttpProxy.h"
#include "tools/ui/TfrmBandWidthMonitor.h"

#include <QAction>
#include <QPushButton>

namespace cloakly {

BandwidthMonitorToggle::BandwidthMonitorToggle(TfrmMain& frame, const TCKHttpProxy& engine, const Clock& clock,
                                               std::function<ConfigStore&()> store)
    : QObject(&frame)
    , m_engine(engine)
    , m_clock(clock)
    , m_store(std::move(store))
    , m_button(frame.findChild<QPushButton*>(QStringLiteral("btnShowBandWidthMonitor")))
    , m_item(frame.action(QStringLiteral("miBandWidthMonitor")))
{
    Q_ASSERT(m_button && m_item);
    setObjectName(QStringLiteral("BandwidthMonitorToggle"));
    // The button stays down and the item ticked while the window is open.
    m_button->setCheckable(true);
    m_item->setCheckable(true);
    connect(m_button, &QPushButton::clicked, this, &BandwidthMonitorToggle::btnShowBandWidthMonitorClick);
    connect(m_item, &QAction::triggered, this, &BandwidthMonitorToggle::miBandWidthMonitorClick);
}

BandwidthMonitorToggle::~BandwidthMonitorToggle()
{
    delete m_monitor;
    delete m_released;
}

void BandwidthMonitorToggle::btnShowBandWidthMonitorClick()
{
    if (!m_button->isChecked()) {
        if (m_monitor)
            m_monitor->close();
        m_item->setChecked(false);
        return;
    }
    if (!m_monitor) {
        // No window parent: a transient of the main window would go with it
        // into the tray, and the monitor is meant to stay up then. This object
        // (a child of the frame) owns it instead.
        m_monitor = new TfrmBandWidthMonitor(
            m_clock, m_store(), [this](std::vector<ConnectionSample>& connections) {
                BandwidthFigures::sample(m_engine.SocketServer()->clients(), connections);
            });
        m_monitor->onCloseClick = [this] { miBandWidthMonitorClick(); };
        connect(m_monitor, &TfrmBandWidthMonitor::closed, this, &BandwidthMonitorToggle::monitorClosed);
    }
    m_monitor->show();
    m_item->setChecked(true);
}

void BandwidthMonitorToggle::miBandWidthMonitorClick()
{
    m_button->setChecked(!m_button->isChecked());
    btnShowBandWidthMonitorClick();
}

void BandwidthMonitorToggle::closeForShutdown()
{
    if (m_monitor)
        m_monitor->close();
    // The event loop may not run again to delete it.
    delete m_released;
}

void BandwidthMonitorToggle::monitorClosed()
{
    // However it closed, the commands show it closed.
    m_button->setChecked(false);
    m_item->setChecked(false);
    // Released on close; later, since the close may run from its own button.
    delete m_released;
    m_released = m_monitor;
    m_monitor.clear();
    if (m_released)
        m_released->deleteLater();
}

} // namespace cloakly
