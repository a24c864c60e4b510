#pragma once

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace cloakly {

// Makes one control blink (hide, show, hide...) to draw the eye to it, e.g.
// while a long job runs.
class BlinkService : public QObject {
    Q_OBJECT

public:
    static constexpr int IntervalMs = 500;

    explicit BlinkService(QObject* parent = nullptr);

    // Blinks target from the next tick on. A control that blinked before is
    // made visible again, so switching targets never leaves one hidden.
    void StartBlink(QWidget* target);
    // Stops the timer, makes the target visible and forgets it.
    void StopBlink();

    QWidget* target() const { return m_target; }
    QTimer* blinkTimer() const { return m_timer; }

private:
    void tick();

    QTimer* m_timer;
    QPointer<QWidget> m_target; // a control may be destroyed while it blinks
};

} // namespace cloakly
