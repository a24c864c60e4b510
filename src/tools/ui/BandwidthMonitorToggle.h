#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QPushButton;

namespace cloakly {

class Clock;
class ConfigStore;
class TCKHttpProxy;
class TfrmBandWidthMonitor;
class TfrmMain;

// The bandwidth monitor wired to the main window: the toggle button
// btnShowBandWidthMonitor on the monitor page and the tray item
// miBandWidthMonitor open and close it, the window reads the local proxy's open
// connections. A child of the frame.
class BandwidthMonitorToggle : public QObject {
    Q_OBJECT
public:
    // store gives the program's settings file; it is asked for only when the
    // window opens, so it may be created after this object.
    BandwidthMonitorToggle(TfrmMain& frame, const TCKHttpProxy& engine, const Clock& clock,
                           std::function<ConfigStore&()> store);
    ~BandwidthMonitorToggle() override;

    // Opens the window when the button is down, closes it otherwise.
    void btnShowBandWidthMonitorClick();
    // Inverts the button and acts on it (also the window's close button).
    void miBandWidthMonitorClick();
    // The program ends: an open window closes now, writing its section.
    void closeForShutdown();

    TfrmBandWidthMonitor* monitor() const { return m_monitor; }

private:
    void monitorClosed();

    const TCKHttpProxy& m_engine;
    const Clock& m_clock;
    std::function<ConfigStore&()> m_store;
    QPushButton* m_button = nullptr;
    QAction* m_item = nullptr;
    QPointer<TfrmBandWidthMonitor> m_monitor;
    QPointer<TfrmBandWidthMonitor> m_released;  // closed, its deletion pending
};

} // namespace cloakly
