/*
 * Splits a URL or a host:port text into scheme, user, password, host, port and path by narrowing
 * one view of the remaining bytes stage by stage, and checks a host and a port text for use in a
 * connection. The three functions share no state; SplitUrl only slices and never rejects, so its
 * host and port are meant to be checked with IsValidHost and PortNumber.
 */
#include "net/SplitUrl.h"

#include <QHostAddress>

namespace cloakly {

UrlParts SplitUrl(QByteArrayView url)
{
    UrlParts parts;
    QByteArrayView rest = url;

    const qsizetype schemeEnd = rest.indexOf("://");
    if (schemeEnd >= 0) {
        parts.scheme = rest.first(schemeEnd).toByteArray();
        rest = rest.sliced(schemeEnd + 3);
    }

    if (rest.startsWith('/') && !rest.startsWith("//")) {
        parts.path = rest.toByteArray();
        return parts;
    }

    qsizetype hostEnd = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '/' || rest[i] == '?') {
            hostEnd = i;
            break;
        }
    }
    parts.path = rest.sliced(hostEnd).toByteArray();
    QByteArrayView hostPart = rest.first(hostEnd);

    // The last "@" is used so that one inside the password stays there: "a:b@c@host" gives user
    // "a", password "b@c", host "host".
    const qsizetype at = hostPart.lastIndexOf('@');
    if (at >= 0) {
        const QByteArrayView userInfo = hostPart.first(at);
        const qsizetype colon = userInfo.indexOf(':');
        if (colon >= 0) {
            parts.user = userInfo.first(colon).toByteArray();
            parts.password = userInfo.sliced(colon + 1).toByteArray();
        } else {
            parts.user = userInfo.toByteArray();
        }
        hostPart = hostPart.sliced(at + 1);
    }

    // "[::1]:8080" gives host "::1" and port "8080"; any text after "]" not starting with ":" is
    // dropped, and a "[" with no "]" falls through to the plain split below.
    if (hostPart.startsWith('[')) {
        const qsizetype close = hostPart.indexOf(']');
        if (close > 0) {
            parts.host = hostPart.sliced(1, close - 1).toByteArray();
            const QByteArrayView after = hostPart.sliced(close + 1);
            if (after.startsWith(':'))
                parts.port = after.sliced(1).toByteArray();
            return parts;
        }
    }

    // The last colon starts the port: "host:80" gives host "host" and port "80"; with no colon the
    // port stays empty.
    const qsizetype colon = hostPart.lastIndexOf(':');
    if (colon >= 0) {
        parts.host = hostPart.first(colon).toByteArray();
        parts.port = hostPart.sliced(colon + 1).toByteArray();
    } else {
        parts.host = hostPart.toByteArray();
    }
    return parts;
}

bool IsValidHost(QByteArrayView host)
{
    if (host.isEmpty())
        return false;
    // Only a host with a colon is taken as an IPv6 literal; "%" is refused, so an address with a
    // zone suffix such as "fe80::1%eth0" fails.
    if (host.contains(':')) {
        QHostAddress address;
        return !host.contains('\0') && !host.contains('%') && address.setAddress(QString::fromLatin1(host))
               && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    QByteArrayView name = host;
    // The trailing dot is dropped before the length check, so "example.com." counts 11 characters.
    if (name.endsWith('.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    qsizetype label = 0;
    for (char c : name) {
        const uchar u = uchar(c);
        if (c == '.') {
            // An empty label fails: a leading dot or "a..b".
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                             || c == '_' || u >= 0x80;
        if (!allowed || ++label > 63)
            return false;
    }
    // Rejects a name whose last label is empty, such as "a.." (chopped to "a.").
    return label > 0;
}

std::optional<quint16> PortNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    uint value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + uint(c.unicode() - u'0');
        // Checking after each digit keeps the value from overflowing: "70000" fails at its fifth
        // digit, and leading zeros pass, so "080" is 80.
        if (value > 65535)
            return std::nullopt;
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

} // namespace cloakly
