/*
 * Builds the engine's own HTTP answer for each RelayFailure from one table, kFailures, which pairs
 * each failure with its status, reason phrase, page title and sentence. textOf finds the entry by
 * a linear search. RelayFailureStatus returns its status, and RelayFailureAnswer puts together the
 * status line, the headers and an HTML page. The request's version is reused when it has the shape
 * d.d, else 1.1 is used. The target and the detail are made printable and HTML-escaped before they
 * fill the %1 and %2 places of the sentence.
 */
#include "proxy_server/RelayFailure.h"

#include <algorithm>
#include <iterator>

namespace cloakly {

namespace {

struct FailureText {
    RelayFailure failure;
    int status;
    const char* reason;
    const char* title;
    const char* sentence;  // %1 the target, %2 the detail
};

constexpr FailureText kFailures[] = {
    {RelayFailure::NoHost, 400, "Bad Request", "This is Cloakly's local proxy",
     "The request named no web site to fetch. This address is Cloakly's local proxy: browsers use it "
     "as their proxy server (HTTP proxy 127.0.0.1, port as set in Cloakly), not as a web site. Open the "
     "web site's own address in a browser set up that way."},
    {RelayFailure::BadHost, 400, "Bad Request", "Not a host name",
     "Cloakly cannot fetch %1: it is not a valid host name or address."},
    {RelayFailure::BadPort, 400, "Bad Request", "Not a port",
     "Cloakly cannot fetch %1: the port is not a number from 1 to 65535."},
    {RelayFailure::NotResolved, 502, "Bad Gateway", "Host not found",
     "Cloakly could not resolve %1: no address is known for that name."},
    {RelayFailure::ConnectFailed, 502, "Bad Gateway", "Connection failed",
     "Cloakly could not connect to %1: %2."},
    {RelayFailure::NoAnswer, 502, "Bad Gateway", "No answer",
     "%1 closed the connection without sending an answer."},
    {RelayFailure::TimedOut, 504, "Gateway Timeout", "Connection timed out",
     "Cloakly could not connect to %1: it did not answer in time."},
    {RelayFailure::Loop, 508, "Loop Detected", "Forwarding loop",
     "Cloakly would pass this request to %1, which leads back to Cloakly itself: a forwarding loop. "
     "Choose another proxy, or a direct connection."},
};

const FailureText& textOf(RelayFailure failure)
{
    for (const FailureText& t : kFailures) {
        if (t.failure == failure)
            return t;
    }
    // A failure not found in the table gets the last entry, the loop text with status 508.
    return kFailures[std::size(kFailures) - 1];
}

} // namespace

int RelayFailureStatus(RelayFailure failure)
{
    return textOf(failure).status;
}

QByteArray RelayFailureAnswer(RelayFailure failure, QByteArrayView httpVersion, QByteArrayView target,
                              const QString& detail, bool tunnel)
{
    const FailureText& t = textOf(failure);
    // The version word only promises digits in its first and last places.
    QByteArray version = "1.1";
    // A three-byte version with digits at both ends is kept, with its middle byte always written
    // as "."; "1.0" gives 1.0, while "2" or an empty view gives 1.1.
    if (httpVersion.size() == 3 && httpVersion[0] >= '0' && httpVersion[0] <= '9' && httpVersion[2] >= '0'
        && httpVersion[2] <= '9')
        version = QByteArray() + httpVersion[0] + '.' + httpVersion[2];
    const QByteArray statusLine = "HTTP/" + version + ' ' + QByteArray::number(t.status) + ' ' + t.reason + "\r\n";
    if (tunnel)
        return statusLine + "Content-Length: 0\r\nConnection: close\r\n\r\n";

    // The target comes from the request: it is shown, never interpreted, and a
    // hostile one stays short and printable.
    constexpr qsizetype kMaxShown = 200;
    // A 250-byte target shows its first 200 bytes followed by "...".
    QByteArray shown = target.first(std::min(target.size(), kMaxShown)).toByteArray();
    for (char& c : shown) {
        // Control bytes below 0x20 and DEL become "?"; bytes from 0x80 up stay and are read as
        // Latin-1 below.
        if (uchar(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    if (target.size() > kMaxShown)
        shown += "...";
    // Escaping comes after the cut and the "...", so an escape sequence is never cut in half.
    const QString what = QString::fromLatin1(shown).toHtmlEscaped();
    QString sentence = QString::fromLatin1(t.sentence);
    // An empty target reads "the host" and an empty detail reads "the connection failed".
    sentence.replace(QLatin1String("%1"), what.isEmpty() ? QStringLiteral("the host") : what);
    sentence.replace(QLatin1String("%2"), detail.isEmpty() ? QStringLiteral("the connection failed") : detail.toHtmlEscaped());
    const QByteArray heading = QByteArray::number(t.status) + ' ' + t.reason;
    const QByteArray body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + heading
                            + "</title></head>\n<body><h1>" + t.title + "</h1>\n<p>" + sentence.toUtf8()
                            + "</p>\n<p><small>" + heading + " &mdash; Cloakly</small></p></body></html>\n";
    // Content-Length is the size of body after UTF-8 encoding, counted in bytes rather than
    // characters.
    return statusLine + "Content-Type: text/html\r\nConnection: close\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace cloakly
