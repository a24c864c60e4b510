#pragma once

#include <QHostAddress>

namespace cloakly {

// A connection made to this address reaches this machine: a loopback address,
// the unspecified address (which Linux connects to loopback), or an address of
// one of its network interfaces.
bool IsThisMachine(const QHostAddress& address);

// A socket listening on listenAddress:listenPort would accept a connection made
// to address:port ("0.0.0.0" listens on every address of this machine).
bool ListenerAccepts(const QHostAddress& listenAddress, quint16 listenPort, const QHostAddress& address,
                     quint16 port);

} // namespace cloakly
