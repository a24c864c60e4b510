#pragma once

#include "tools/BandwidthFigures.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace cloakly {

class Clock;
class ConfigStore;
class TrendChart;

// "BandWidth Monitor": a small window without a title bar, above all others,
// showing twice a second the upload and download rates of the connections
// through the local proxy, a chart of the download rate and whether any
// connection (and any tunnel) is open. It is moved by dragging its content and
// snaps to the edges of its screen. Its place is read from the section "Band
// Width Monitor" when it is created and written there when it closes.
class TfrmBandWidthMonitor : public QWidget {
    Q_OBJECT
public:
    // Fills the list with the open connections of the moment.
    using Source = std::function<void(std::vector<ConnectionSample>& connections)>;

    static constexpr int kCalculateIntervalMs = 500;
    static constexpr const char* kSection = "Band Width Monitor";

    TfrmBandWidthMonitor(const Clock& clock, ConfigStore& store, Source source, QWidget* parent = nullptr);
    ~TfrmBandWidthMonitor() override;

    void CalculateTimerTimer();
    void btnCloseClick();
    void TrendDblClick();
    void TrendMouseDown(Qt::MouseButton button, const QPoint& globalPos);
    void TrendMouseMove(const QPoint& globalPos);
    void TrendMouseUp();

    // The close button; when empty it closes the window itself.
    std::function<void()> onCloseClick;

    QLabel* lblUploadRate = nullptr;
    QLabel* lblDownloadRate = nullptr;
    QLabel* ConnectStatusImage = nullptr;
    QLabel* SSLImage = nullptr;
    QPushButton* btnClose = nullptr;
    TrendChart* Trend = nullptr;
    QTimer* CalculateTimer = nullptr;

Q_SIGNALS:
    // The window has closed (its section is written).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void readPlacement();
    void writePlacement();

    const Clock& m_clock;
    ConfigStore& m_store;
    Source m_source;
    std::vector<ConnectionSample> m_connections;  // kept between updates: no allocation per tick
    bool m_dragging = false;
    QPoint m_dragOffset;  // the pointer's place in the window while dragging
};

} // namespace cloakly
