// The request head on arbitrary bytes: recognising it, cutting it up, taking
// its target apart, the header operations, and the headers the engine sends on
// to a next-hop proxy or to the web server.
//
// Input: what a browser sent.

#include "FuzzSupport.h"

#include "net/SplitUrl.h"
#include "proxy_server/HeaderOps.h"
#include "proxy_server/RelayFailure.h"
#include "proxy_server/RequestHead.h"

#include <QList>

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

// The parts put together again with the separators they lost must give the
// target back: nothing dropped, nothing doubled.
bool reassembles(const QByteArray& url, const UrlParts& p)
{
    const QList<QByteArray> schemes =
        p.scheme.isEmpty() ? QList<QByteArray>{"", "://"} : QList<QByteArray>{p.scheme + "://"};
    QList<QByteArray> users;
    if (p.user.isEmpty() && p.password.isEmpty())
        users = {"", "@", ":@"};
    else if (p.password.isEmpty())
        users = {p.user + "@", p.user + ":@"};
    else
        users = {p.user + ":" + p.password + "@"};
    const QList<QByteArray> hosts{p.host, "[" + p.host + "]"};
    const QList<QByteArray> ports = p.port.isEmpty() ? QList<QByteArray>{"", ":"} : QList<QByteArray>{":" + p.port};
    for (const QByteArray& s : schemes)
        for (const QByteArray& u : users)
            for (const QByteArray& h : hosts)
                for (const QByteArray& o : ports)
                    if (s + u + h + o + p.path == url)
                        return true;
    return false;
}

void checkUrl(const QByteArray& url)
{
    const UrlParts p = guarded("SplitUrl", [&] { return SplitUrl(url); });
    FUZZ_CHECK(p.path.isEmpty() || p.path.startsWith('/') || p.path.startsWith('?'));
    FUZZ_CHECK(url.endsWith(p.path));
    FUZZ_CHECK(!p.user.contains(':'));
    FUZZ_CHECK(!p.host.contains('/') && !p.host.contains('?'));
    // A bracketed address followed by anything but a port loses that tail.
    QByteArrayView hostPart = url;
    if (const qsizetype scheme = hostPart.indexOf("://"); scheme >= 0)
        hostPart = hostPart.sliced(scheme + 3);
    for (qsizetype i = 0; i < hostPart.size(); ++i) {
        if (hostPart[i] == '/' || hostPart[i] == '?') {
            hostPart = hostPart.first(i);
            break;
        }
    }
    hostPart = hostPart.sliced(hostPart.lastIndexOf('@') + 1);
    const qsizetype close = hostPart.indexOf(']');
    const bool bracketTail =
        hostPart.startsWith('[') && close > 0 && close + 1 < hostPart.size() && hostPart[close + 1] != ':';
    if (!bracketTail)
        FUZZ_CHECK(reassembles(url, p));
}

qsizetype lineCount(const QByteArray& header)
{
    return header.count("\r\n");
}

// A header part as the engine holds it: its first line is never touched, it
// ends with CR LF and holds no blank line.
void checkShape(const QByteArray& header, const QByteArray& firstLine)
{
    FUZZ_CHECK(header.startsWith(firstLine));
    FUZZ_CHECK(header.endsWith("\r\n"));
    FUZZ_CHECK(!header.contains("\r\n\r\n"));
}

void checkHeaderOps(const QByteArray& header, const QByteArray& value)
{
    const QByteArray firstLine = header.left(header.indexOf("\r\n") + 2);
    QList<QByteArray> names{"Host", "Proxy-Connection", "Connection", "Authorization"};
    for (const QByteArray& line : header.sliced(firstLine.size()).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && names.size() < 8)
            names.append(line.first(colon));
    }
    for (const QByteArray& name : names) {
        guarded("GetHeaderValue", [&] { return GetHeaderValue(header, name); });

        QByteArray set = header;
        guarded("SetHeaderValue", [&] { SetHeaderValue(set, name, value); });
        checkShape(set, firstLine);
        FUZZ_CHECK(GetHeaderValue(set, name) == value);
        const qsizetype added = lineCount(set) - lineCount(header);
        FUZZ_CHECK(added == 0 || added == 1);

        QByteArray removed = header;
        guarded("RemoveHeader", [&] { RemoveHeader(removed, name); });
        checkShape(removed, firstLine);
        const qsizetype gone = lineCount(header) - lineCount(removed);
        FUZZ_CHECK(gone == (removed.size() < header.size() ? 1 : 0));
    }
}

// The two headers the engine sends on. Checked only for a head whose request
// line is one line: a target holding a line break is carried into the new request
// line as the browser sent it.
void checkRewrites(const RequestHead& head, const UrlParts& parts)
{
    const QByteArray firstLine = head.header.left(head.header.indexOf("\r\n") + 2);
    const QByteArray hdrHost = GetHeaderValue(head.header, "Host");

    const QByteArray nextHop =
        guarded("NextHopRequestHeader", [&] { return NextHopRequestHeader(head, head.url, hdrHost); });
    if (firstLine != head.method + ' ' + head.url + " HTTP/" + head.httpVersion + "\r\n")
        return;
    checkShape(nextHop, firstLine);
    FUZZ_CHECK(GetHeaderValue(nextHop, "Host") == hdrHost);

    const QByteArray direct = guarded("DirectRequestHeader", [&] { return DirectRequestHeader(head, parts, hdrHost); });
    guarded("DirectRequestPort", [&] { return DirectRequestPort(parts); });
    const bool options = head.method.compare("OPTIONS", Qt::CaseInsensitive) == 0;
    const QByteArray prefix = head.method + ' ';
    const QByteArray suffix = " HTTP/" + head.httpVersion + "\r\n";
    const QByteArray line = direct.left(direct.indexOf("\r\n") + 2);
    FUZZ_CHECK(line.startsWith(prefix) && line.endsWith(suffix) && line.size() >= prefix.size() + suffix.size());
    checkShape(direct, line);
    // The server is asked for "*" or a path (origin-form), never for nothing.
    const QByteArray target = line.sliced(prefix.size(), line.size() - prefix.size() - suffix.size());
    if (options) {
        FUZZ_CHECK(target == "*");
    } else {
        FUZZ_CHECK(target == parts.path || target == '/' + parts.path);
        FUZZ_CHECK(target.startsWith('/'));
    }
    FUZZ_CHECK(GetHeaderValue(direct, "Host") == hdrHost);
    FUZZ_CHECK(GetHeaderValue(direct, "Connection") == "close");
    if (!parts.user.isEmpty())
        FUZZ_CHECK(GetHeaderValue(direct, "Authorization")
                   == "Basic " + QByteArray(parts.user + ':' + parts.password).toBase64());
}

// What the engine answers for a request it cannot relay: whatever the target,
// one well-formed answer whose length is its body's.
void checkFailureAnswer(const RequestHead& head, const UrlParts& parts)
{
    const bool validHost = guarded("IsValidHost", [&] { return IsValidHost(parts.host); });
    FUZZ_CHECK(!validHost || (!parts.host.contains('/') && !parts.host.contains(' ') && !parts.host.contains('\0')));
    const bool tunnel = head.method == "CONNECT";
    const RelayFailure failure = validHost ? RelayFailure::NotResolved : RelayFailure::BadHost;
    const QByteArray answer = guarded("RelayFailureAnswer", [&] {
        return RelayFailureAnswer(failure, head.httpVersion, parts.host, QString::fromLatin1(head.url), tunnel);
    });
    const qsizetype end = answer.indexOf("\r\n\r\n");
    FUZZ_CHECK(end > 0 && answer.startsWith("HTTP/"));
    const QByteArray headPart = answer.left(end + 2);
    // The request's bytes never reach the answer's head, only its escaped page.
    FUZZ_CHECK(headPart.count("\r\n") == (tunnel ? 3 : 4));
    FUZZ_CHECK(ContentLengthValue(GetHeaderValue(headPart, "Content-Length")) == answer.size() - end - 4);
    FUZZ_CHECK(!answer.mid(end + 4).contains("<b>") || parts.host.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray buffer = fuzz::bytes(data, size);
    if (!guarded("IsRequestHeader", [&] { return IsRequestHeader(buffer); }))
        return 0;

    const RequestHead head = guarded("SplitRequestHead", [&] { return SplitRequestHead(buffer); });
    // Cut at the first blank line, nothing lost.
    FUZZ_CHECK(head.header + "\r\n" + head.rest == buffer);
    FUZZ_CHECK(!head.header.contains("\r\n\r\n"));
    FUZZ_CHECK(buffer.startsWith(QByteArray(head.method + ' ' + head.url + " HTTP/" + head.httpVersion)));

    checkUrl(head.url);
    const UrlParts parts = SplitUrl(head.url);

    // A value as a header line can hold it: no line break, no leading blank.
    QByteArray value = head.url;
    value.replace('\r', "").replace('\n', "");
    while (!value.isEmpty() && static_cast<unsigned char>(value[0]) <= 32)
        value.remove(0, 1);
    checkHeaderOps(head.header, value);
    checkRewrites(head, parts);
    checkFailureAnswer(head, parts);
    return 0;
}
