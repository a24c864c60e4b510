#pragma once

#include <QString>

namespace cloakly {

// Whether a running Firefox holds a profile: it keeps a lock on ".parentlock"
// (fcntl) and a "lock" link naming "address:+pid". Firefox reads prefs.js when
// it starts and writes it back when it quits, so a change made under it is lost.
bool ProfileInUse(const QString& folder);

} // namespace cloakly
