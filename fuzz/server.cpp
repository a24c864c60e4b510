// The maker's server on arbitrary bytes: the request head, where its target
// leads, the remote judge's page and the log line.
//
// Input: what a client sent. A target may lead to the judge or to a plain
// name, decoded once, and never anywhere else; the page must state its body's
// length, begin with the marker, carry no markup but its own, and give the
// program's IP check the visitor's address once and the server's never.

#include "FuzzSupport.h"

#include "analysis/IpCheck.h"
#include "net/HttpRequestHead.h"
#include "server/MakerServer.h"
#include "server/RemoteJudge.h"
#include "server/RequestRoute.h"
#include "update/PublishedFiles.h"

#include <QHostAddress>

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;

void checkRoute(const QByteArray& target)
{
    const RequestRoute route = guarded("RequestRoute::of", [&] { return RequestRoute::of(target); });
    const QByteArrayView path = RequestRoute::pathOf(target);
    FUZZ_CHECK(!path.contains('?') && !path.contains('#'));
    switch (route.kind) {
    case RequestRoute::Kind::Judge:
        FUZZ_CHECK(path == QByteArrayView(RemoteJudge::kPath));
        break;
    case RequestRoute::Kind::UpdateFile:
        FUZZ_CHECK(path.startsWith("/updates/"));
        FUZZ_CHECK(PublishedFiles::isPlainInstallerName(route.name));
        FUZZ_CHECK(!route.name.contains(u'/') && !route.name.startsWith(u'.') && !route.name.contains(QChar(0)));
        // Without escapes the name is the path's last part as it stands.
        if (!path.contains('%'))
            FUZZ_CHECK(route.name.toLatin1() == path.sliced(9));
        break;
    case RequestRoute::Kind::NotFound:
        FUZZ_CHECK(route.name.isEmpty());
        break;
    }
}

void checkJudge(const QList<QByteArray>& headerLines)
{
    const QByteArray answer = guarded("RemoteJudge::reply", [&] {
        return RemoteJudge::reply(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), QHostAddress(QStringLiteral("127.0.0.3")),
                                  headerLines);
    });
    const qsizetype end = answer.indexOf("\r\n\r\n");
    FUZZ_CHECK(answer.startsWith("HTTP/1.0 200 OK\r\n") && end > 0);
    const QByteArray head = answer.first(end + 2);
    const QByteArray body = answer.sliced(end + 4);
    FUZZ_CHECK(head.contains(QByteArray("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")));
    FUZZ_CHECK(body.startsWith(RemoteJudge::kMarker));

    // Without its own markup the page holds no "<" or ">" at all.
    QByteArray rest = body.sliced(qsizetype(sizeof RemoteJudge::kMarker) - 1);
    rest.replace("<BR>", "").replace("<br>", "");
    FUZZ_CHECK(!rest.contains('<') && !rest.contains('>'));

    int remote = 0;
    for (const IpRow& row : guarded("JudgeReplyRows", [&] { return JudgeReplyRows(body); })) {
        if (row.type == QLatin1String("REMOTE_ADDR")) {
            FUZZ_CHECK(row.ip == QLatin1String("127.0.0.1"));
            ++remote;
        } else {
            FUZZ_CHECK(row.type.startsWith(QLatin1String("HTTP_")));
        }
    }
    FUZZ_CHECK(remote == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    // Any bytes as a target, and the target of a whole head.
    checkRoute(bytes);
    const QByteArray line = MakerServer::logLine("t", "p", bytes, 404);
    FUZZ_CHECK(!line.contains('\n') && !line.contains('\r') && line.size() <= 2 + 2 + 3 * 256 + 3 + 5);

    const HttpRequestHead head = guarded("HttpRequestHead::parse", [&] { return HttpRequestHead::parse(bytes, kMaxHead); });
    if (head.status != HttpRequestHead::Status::Complete)
        return 0;
    checkRoute(head.target);
    checkJudge(head.headerLines);
    return 0;
}
