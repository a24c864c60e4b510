#include "core/ui/BlinkService.h"

#include <QTimer>
#include <QWidget>

namespace cloakly {

BlinkService::BlinkService(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("BlinkTimer"));
    m_timer->setInterval(IntervalMs);
    connect(m_timer, &QTimer::timeout, this, &BlinkService::tick);
}

void BlinkService::StartBlink(QWidget* target)
{
    if (m_target && m_target != target)
        m_target->show();
    m_target = target;
    m_timer->start();
}

void BlinkService::StopBlink()
{
    m_timer->stop();
    if (m_target)
        m_target->show();
    m_target = nullptr;
}

void BlinkService::tick()
{
    // The control's own hidden state, so a page that is not shown at the
    // moment does not stop the blinking.
    if (m_target)
        m_target->setHidden(!m_target->isHidden());
}

} // namespace cloakly
