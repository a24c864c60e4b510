#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>

namespace cloakly {

// The judge the program asks from outside: an echo of what reached the server,
// one CGI-style variable a line, read by the program's active-IP check and
// proxy analyzer.
struct RemoteJudge {
    static constexpr char kPath[] = "/proxycheck/proxyjudge.cgi";
    // The page begins with it at its first byte; the analyzer knows a judge by it.
    static constexpr char kMarker[] = "<!Created by #Kestrune#>";

    // The whole answer: "HTTP/1.0 200 OK", its header, then the marker and
    // "<BR>" CR LF, then lines "NAME = value<br>" CR LF: REMOTE_ADDR (the peer),
    // every header line in arrival order as "HTTP_" + its name upper-cased with
    // "-" written "_", and last SERVER_ADDR. Lines holding "host:" in any letter
    // case are left out, as the program's own judge does: a Host line carries
    // the address the client asked for, not one a proxy passed on. Lines without
    // a name are left out too.
    static QByteArray reply(const QHostAddress& peer, const QHostAddress& server, const QList<QByteArray>& headerLines);

    // "&", "<" and ">" as entities, so an echo never carries markup of a
    // visitor's choosing (and never a "<br>" of its own).
    static QByteArray escaped(QByteArrayView text);
    // Dotted IPv4 for an IPv4 or an IPv4-mapped IPv6 address; the address's
    // usual text otherwise.
    static QByteArray addressText(const QHostAddress& address);
};

} // namespace cloakly
