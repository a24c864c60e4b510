/*
 * Plays scripted replies to lookups started through NameResolver. begin records the text, refuses
 * it or schedules the scripted reply on a timer, and abort drops the lookup. Both share m_live and
 * m_inFlight, so whichever of reply or abort comes first lowers the count, once.
 */
#include "support/ScriptedNameResolver.h"

#include <QTimer>

namespace cloakly::test {

bool ScriptedNameResolver::begin(LookupId id, Direction, const QString& text)
{
    m_asked << text;
    if (m_refused.contains(text))
        return false;
    // A silent reply still counts as in flight and stays in m_live until abort is called.
    const Reply reply = m_script.value(text, m_default);
    m_live.insert(id, true);
    m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    if (reply.kind == Reply::Silent)
        return true;
    QTimer::singleShot(reply.delayMs, this, [this, id, reply] {
        // take gives false for an aborted id, so the count is not lowered twice. With m_late set,
        // the reply is still delivered.
        const bool live = m_live.take(id);
        if (live)
            --m_inFlight;
        if (!live && !m_late)
            return;
        NameResolver::answer(id, reply.kind == Reply::Answer, reply.kind == Reply::Answer ? QStringList{reply.text} : QStringList{});
    });
    return true;
}

void ScriptedNameResolver::abort(LookupId id)
{
    if (m_live.remove(id))
        --m_inFlight;
}

} // namespace cloakly::test
