/*
 * Answers GET requests on one HttpServer. The constructor hooks a handler that routes each target
 * through RequestRoute to the judge page, an update file from UpdateFolder, or a 404. It then logs
 * the status read back out of the answer's status line. Requests the server turns away as
 * unimplemented are logged as 501. listen keeps the bound address so judge replies can report it
 * without asking each connection.
 */
#include "server/MakerServer.h"

#include "server/RemoteJudge.h"
#include "server/RequestRoute.h"

#include <QDateTime>

namespace cloakly {

namespace {

constexpr qsizetype kMaxLoggedPath = 256;

// The 404 body goes into head itself, with Content-Length counted from it (15 bytes), so no
// separate body is set.
HttpAnswer notFound()
{
    static const QByteArray kBody = "404 Not Found\r\n";
    HttpAnswer a;
    a.head = "HTTP/1.0 404 Not Found\r\n"
             "Content-Type: text/plain\r\n"
             "X-Content-Type-Options: nosniff\r\n"
             "Content-Length: " + QByteArray::number(kBody.size()) + "\r\n"
             "\r\n" + kBody;
    return a;
}

// Reads the status back from the head text: "HTTP/1.0 404 Not Found" gives mid(9, 3) = "404", so
// 404; this relies on every answer built here starting with "HTTP/1.0 ".
int statusOf(const HttpAnswer& answer)
{
    // "HTTP/1.0 " and three digits.
    return answer.head.mid(9, 3).toInt();
}

} // namespace

MakerServer::MakerServer(const QString& updatesFolder, QObject* parent)
    : QObject(parent)
    , m_updates(updatesFolder)
{
    m_http.onGetAnswer = [this](THttpClient& client) {
        HttpAnswer a = answer(client);
        logRequest(client, statusOf(a));
        return a;
    };
    m_http.onNotImplemented = [this](THttpClient& client) { logRequest(client, 501); };
}

QString MakerServer::listen(const QByteArray& address, quint16 port)
{
    const QString error = m_http.listen(address, port);
    // Reset first so a failed listen keeps no address from an earlier bind; wildcard and IPv6
    // binds also leave it null, so answer asks each connection instead.
    m_boundAddress = QHostAddress();
    if (error.isEmpty()) {
        const QHostAddress bound(QString::fromLatin1(address));
        if (bound.protocol() == QAbstractSocket::IPv4Protocol && bound != QHostAddress(QHostAddress::AnyIPv4))
            m_boundAddress = bound;
    }
    return error;
}

HttpAnswer MakerServer::answer(THttpClient& client)
{
    const RequestRoute route = RequestRoute::of(client.target);
    switch (route.kind) {
    case RequestRoute::Kind::Judge: {
        HttpAnswer a;
        const QHostAddress server = m_boundAddress.isNull() ? client.localAddress() : m_boundAddress;
        a.head = RemoteJudge::reply(client.peerAddress(), server, client.headerLines);
        return a;
    }
    case RequestRoute::Kind::UpdateFile: {
        std::optional<UpdateFolder::File> file = m_updates.open(route.name);
        if (!file)
            return notFound();
        HttpAnswer a;
        a.head = "HTTP/1.0 200 OK\r\n"
                 "Content-Type: " + file->contentType + "\r\n"
                 "X-Content-Type-Options: nosniff\r\n"
                 "Content-Length: " + QByteArray::number(file->size) + "\r\n"
                 "\r\n";
        a.bodyLength = file->size;
        a.body = std::move(file->file);
        return a;
    }
    case RequestRoute::Kind::NotFound:
        break;
    }
    return notFound();
}

void MakerServer::logRequest(THttpClient& client, int status)
{
    if (!log)
        return;
    const QByteArray time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    log(logLine(time, RemoteJudge::addressText(client.peerAddress()), client.target, status));
}

QByteArray MakerServer::logLine(const QByteArray& time, const QByteArray& peer, QByteArrayView target, int status)
{
    const QByteArrayView path = RequestRoute::pathOf(target);
    QByteArray shown;
    qsizetype i = 0;
    // A path "/a b" logs as "/a%20b"; a path longer than 256 bytes is cut there and ends in "...".
    for (; i < path.size() && i < kMaxLoggedPath; ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // A log line stays one line of text, whatever the request held.
        if (c <= 0x20 || c >= 0x7F)
            shown += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            shown += char(c);
    }
    if (i < path.size())
        shown += "...";
    if (shown.isEmpty())
        shown = "-";
    return time + ' ' + peer + ' ' + shown + ' ' + QByteArray::number(status);
}

} // namespace cloakly
