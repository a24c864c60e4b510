/*
 * Keeps one process-wide map from each key code to the instance that holds it. Each instance
 * counts its own repeated registrations, and a key leaves the map only when its holder has
 * unregistered it as often as it registered it, or when the holder is destroyed. simulatePress
 * looks the code up in that map.
 */
#include "platform/InProcessHotKeys.h"

namespace cloakly {

namespace {

// Which instance holds each key; the event loop is the only thread.
QHash<int, InProcessHotKeys*>& holders()
{
    static QHash<int, InProcessHotKeys*> map;
    return map;
}

// A code needs a nonzero low byte and no bits outside 0xE0FF. For example, 0x2041 passes, 0x0100
// fails (low byte zero), and 0x1041 fails (bit 0x1000 set).
bool isWellFormed(int code)
{
    return (code & 0xFF) != 0 && (code & ~0xE0FF) == 0;
}

} // namespace

InProcessHotKeys::~InProcessHotKeys()
{
    // Every code this instance counted is removed, whatever its count, so the map never points at
    // a destroyed instance.
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        holders().remove(it.key());
}

bool InProcessHotKeys::registerKey(int code)
{
    if (!isWellFormed(code))
        return false;
    InProcessHotKeys* holder = holders().value(code);
    // A repeat by the same holder succeeds and only raises its count; a key held by another
    // instance is refused.
    if (holder && holder != this)
        return false;
    holders().insert(code, this);
    ++m_counts[code];
    return true;
}

void InProcessHotKeys::unregisterKey(int code)
{
    auto it = m_counts.find(code);
    if (it == m_counts.end())
        return;
    if (--it.value() == 0) {
        m_counts.erase(it);
        holders().remove(code);
    }
}

bool InProcessHotKeys::simulatePress(int code)
{
    InProcessHotKeys* holder = holders().value(code);
    if (!holder)
        return false;
    // A held key counts as delivered even when its holder has no onPressed set.
    if (holder->onPressed)
        holder->onPressed(code);
    return true;
}

} // namespace cloakly
