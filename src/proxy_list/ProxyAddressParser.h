#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace cloakly {

// Finding proxy addresses in free text and taking host:port lines apart.
// Pure text functions; host characters are a-z, 0-9, "-" and "." (upper-case
// letters are not), and every test is case-sensitive.

struct HostAndPort {
    QString host;
    QString port; // may be empty
};

// "host:port" lines for the proxies in a text (a page, the clipboard), in text
// order with duplicates kept. A host is a dotted run of host characters: a
// valid IPv4 address, or a name ending with a known top-level domain; its
// port is the first run of digits between it and the next host.
QStringList findProxiesInText(QByteArrayView text);
// Characters outside Latin-1 are neither host characters nor digits, so
// scanning the Latin-1 form gives the same result.
QStringList findProxiesInText(const QString& text);

// Lower-cases a found line and keeps only host characters before its first
// ":" and only digits after it; a line without ":" gives an empty text.
QString normalizeFoundLine(QStringView line);

// Host and port of a loaded line: a scheme, user information and any path are
// dropped; relative paths and scheme-less "http:" or "/" lines give no host.
HostAndPort splitHostPort(QStringView line);

// Four decimal numbers 0 to 255 (leading zeros allowed) separated by three dots.
bool IsIPv4Address(QStringView text);
bool IsIPv4Address(QByteArrayView text);

// The host does not begin or end with "." and ends with a key of the country table.
bool hasKnownTopLevelDomain(QStringView host);

// The country table's name for the host's ending, or an empty text.
QString countryOfDomain(QStringView host);

// Drops from lines found on a web page those whose host is 255.255.255.255,
// 127.0.0.1 or 0.0.0.0 or whose port is not in acceptablePorts, a list of
// ports each followed by ";" (for example "80;3128;8080;").
QStringList filterPagePairs(const QStringList& lines, QStringView acceptablePorts);

} // namespace cloakly
