#pragma once

#include <QStringList>

namespace cloakly {

// This machine's own IPv4 addresses, dotted, from the interfaces that are up,
// loopback left out, in interface order.
QStringList LocalIPv4Addresses();

} // namespace cloakly
