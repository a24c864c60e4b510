#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace cloakly {

// Why the engine could not relay a request. Each one is answered by the engine
// itself, so the browser learns why instead of waiting or seeing an empty reply.
enum class RelayFailure {
    NoHost,           // the target names no host: a client took the proxy for a web site
    BadHost,          // the host is not a name or an address
    BadPort,          // the port is not 1 to 65535
    NotResolved,      // the name lookup failed
    ConnectFailed,    // refused, unreachable, reset while connecting
    NoAnswer,         // connected, but closed without a response byte
    TimedOut,         // no connection within the connect limit
    Loop,             // the request would come back to this proxy
};

// The whole answer for a failure: a status line with the request's HTTP version,
// "Content-Type: text/html", "Connection: close", a Content-Length and a short
// page naming what was asked for and why it failed. A tunnel (CONNECT) gets the
// status line with an empty body, which a browser reports as the proxy's failure.
// target is what the page names ("example.com", "the proxy 10.0.0.1:3128");
// detail is the socket layer's reason where there is one ("Connection refused").
QByteArray RelayFailureAnswer(RelayFailure failure, QByteArrayView httpVersion, QByteArrayView target,
                              const QString& detail, bool tunnel);

// The status code the answer carries (400, 502, 504 or 508).
int RelayFailureStatus(RelayFailure failure);

} // namespace cloakly
