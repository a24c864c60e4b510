/*
 * Splits a browser's first request into method, target, version, header block and trailing bytes,
 * then rebuilds the header either for a next-hop proxy or for the origin server. Both builders go
 * through withRequestLine, which swaps only the first line and keeps the other header lines.
 * DirectRequestPort supplies the port for the direct case.
 */
#include "proxy_server/RequestHead.h"

#include "proxy_server/HeaderOps.h"

#include <QStringBuilder>

namespace cloakly {

namespace {

// The header with its request line replaced by method target "HTTP/"version.
QByteArray withRequestLine(const RequestHead& head, const QByteArray& target)
{
    QByteArray line;
    line.reserve(head.method.size() + target.size() + 16);
    // For example, method GET, target /a and version 1.1 give "GET /a HTTP/1.1\r\n".
    line.append(head.method).append(' ').append(target).append(" HTTP/").append(head.httpVersion).append("\r\n");
    QByteArray header = head.header;
    const qsizetype eol = header.indexOf("\r\n");
    // Replaces everything up to and including the first CR LF; a header with no CR LF is replaced
    // whole.
    header.replace(0, eol < 0 ? header.size() : eol + 2, line);
    return header;
}

bool isOptions(const QByteArray& method)
{
    // Case-insensitive, so "options" also gets the "*" target.
    return method.compare("OPTIONS", Qt::CaseInsensitive) == 0;
}

} // namespace

RequestHead SplitRequestHead(QByteArrayView buffer)
{
    RequestHead head;
    const qsizetype sp1 = buffer.indexOf(' ');
    const qsizetype sp2 = buffer.indexOf(' ', sp1 + 1);
    const QByteArray all = buffer.toByteArray();
    head.method = all.left(sp1);
    head.url = all.mid(sp1 + 1, sp2 - sp1 - 1);
    // Skips the blank and the five characters "HTTP/" and takes three: for "GET /x HTTP/1.1\r\n"
    // this gives "1.1".
    head.httpVersion = all.mid(sp2 + 1 + 5, 3);
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // The header keeps the last line's CR LF but not the blank line's; rest begins after all four
    // bytes.
    head.header = all.left(end + 2);
    head.rest = all.mid(end + 4);
    return head;
}

QByteArray NextHopRequestHeader(const RequestHead& head, const QByteArray& url, const QByteArray& hdrHost)
{
    QByteArray header = withRequestLine(head, url);
    SetHeaderValue(header, "Host", hdrHost);
    return header;
}

QByteArray DirectRequestHeader(const RequestHead& head, const UrlParts& url, const QByteArray& hdrHost)
{
    // An absolute URL may name no path ("http://host", "http://host?q"); the
    // server still needs one.
    QByteArray target = isOptions(head.method) ? QByteArray("*") : url.path;
    // The "*" of OPTIONS is kept as it is; any other target without a leading slash gets one.
    if (!target.startsWith('/') && target != "*")
        target.prepend('/');
    QByteArray header = withRequestLine(head, target);
    // Proxy-Connection is addressed to this proxy and is dropped; Connection: close asks the
    // server to end the connection after its answer.
    RemoveHeader(header, "Proxy-Connection");
    SetHeaderValue(header, "Host", hdrHost);
    SetHeaderValue(header, "Connection", "close");
    if (!url.user.isEmpty()) {
        QByteArray credentials = url.user;
        credentials.append(':').append(url.password);
        // User "a" with password "b" becomes "Basic " followed by the Base64 of "a:b".
        SetHeaderValue(header, "Authorization", QByteArray("Basic " + credentials.toBase64()));
    }
    return header;
}

int DirectRequestPort(const UrlParts& url)
{
    if (url.port.isEmpty())
        return 80;
    bool ok = false;
    const int port = url.port.toInt(&ok, 10);
    // A non-decimal port gives 0, which the client refuses as a bad port.
    return ok ? port : 0;
}

} // namespace cloakly
