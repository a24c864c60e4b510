#pragma once

#include "net/SplitUrl.h"

#include <QByteArray>
#include <QByteArrayView>

namespace cloakly {

// The first request of a browser connection, taken apart. Pure functions over
// bytes, so the request step can be tested and fuzzed apart from any socket.
struct RequestHead {
    QByteArray method;       // up to the first blank
    QByteArray url;          // up to the next blank
    QByteArray httpVersion;  // characters 6 to 8 of the version word ("1.1")
    QByteArray header;       // request line and header lines, each ending in CR LF
    QByteArray rest;         // what follows the blank line: the start of a body
};

// buffer holds a complete request header (IsRequestHeader holds for it).
RequestHead SplitRequestHead(QByteArrayView buffer);

// The header for a next-hop proxy: the request line keeps the absolute URL,
// "Host" is set, everything else passes unchanged.
QByteArray NextHopRequestHeader(const RequestHead& head, const QByteArray& url, const QByteArray& hdrHost);

// The header for the web server itself: the origin-form target ("*" for
// OPTIONS), no "Proxy-Connection", "Host" set, "Connection: close", and the
// URL's user name and password as Basic credentials.
QByteArray DirectRequestHeader(const RequestHead& head, const UrlParts& url, const QByteArray& hdrHost);

// The port of a direct request: the URL's, 80 when it names none, 0 when it
// is not a decimal number.
int DirectRequestPort(const UrlParts& url);

} // namespace cloakly
