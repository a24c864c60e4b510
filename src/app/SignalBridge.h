#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace cloakly {

// Turns SIGTERM and SIGINT (log-out, kill, Ctrl-C) into a call on the event
// loop, so they run the same shutdown as the tray's "Exit" and nothing is lost.
// The handler only writes a byte to a socket pair; the work happens later.
class SignalBridge : public QObject {
    Q_OBJECT
public:
    explicit SignalBridge(std::function<void()> onSignal, QObject* parent = nullptr);
    ~SignalBridge() override;

private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace cloakly
