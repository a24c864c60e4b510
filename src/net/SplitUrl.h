#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace cloakly {

struct UrlParts {
    QByteArray scheme;
    QByteArray user;
    QByteArray password;
    QByteArray host;
    QByteArray port;
    QByteArray path;  // from the first "/" or "?" on, query included
};

// Splits a request target or a host:port text:
// - an optional scheme ends at "://";
// - a text beginning with a single "/" is a path only;
// - otherwise the host part runs up to the first "/" or "?" and the path is the rest;
// - in the host part the last "@" ends the user information (user ":" password at
//   its first colon) and the last ":" after it starts the port. A bracketed IPv6
//   literal keeps its colons and loses its brackets.
UrlParts SplitUrl(QByteArrayView url);

// A host as SplitUrl gives it can be looked up: an IPv4 or IPv6 address, or a
// name of labels of 1 to 63 letters, digits, "-" or "_" (bytes above 127 too,
// for names not yet in their ASCII form), at most 253 characters, a trailing dot
// allowed.
bool IsValidHost(QByteArrayView host);

// A port a connection can use: decimal digits only (no sign, no blanks), 1 to 65535.
std::optional<quint16> PortNumber(QStringView text);

} // namespace cloakly
