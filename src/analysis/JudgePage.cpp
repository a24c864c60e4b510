/*
 * Builds the judge's answer: the body is assembled first because Content-Length needs its byte
 * count, and the status line, which takes the request's own version, and the headers are then put
 * in front.
 */
#include "analysis/JudgePage.h"

#include "net/HttpRequestHead.h"

#include <QByteArrayView>

namespace cloakly {

QByteArray JudgePage(const QByteArray& version, const QList<QByteArray>& headerLines)
{
    QByteArray body;
    body.reserve(64 + headerLines.size() * 64);
    body += kJudgeMarker;
    body += "<BR>\r\n";
    for (qsizetype n = 0; n < headerLines.size(); ++n) {
        const QByteArray& line = headerLines[n];
        if (HttpRequestHead::mentionsHost(line))
            continue;
        body += "HDR" + QByteArray::number(n + 1) + ") " + line + "<BR>\r\n";
    }
    return version + " 200 OK\r\n"
           "Content-Type: text/html\r\n"
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
           "\r\n" + body;
}

} // namespace cloakly
