#include "analysis/JudgePage.h"

#include <QByteArrayView>

namespace cloakly {

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Without a lower-cased copy of every line.
bool containsHostColon(QByteArrayView line)
{
    static constexpr QByteArrayView kNeedle = "host:";
    for (qsizetype i = 0; i + kNeedle.size() <= line.size(); ++i) {
        qsizetype k = 0;
        while (k < kNeedle.size() && asciiLower(line[i + k]) == kNeedle[k])
            ++k;
        if (k == kNeedle.size())
            return true;
    }
    return false;
}

} // namespace

QByteArray JudgePage(const QByteArray& version, const QList<QByteArray>& headerLines)
{
    QByteArray body;
    body.reserve(64 + headerLines.size() * 64);
    body += kJudgeMarker;
    body += "<BR>\r\n";
    for (qsizetype n = 0; n < headerLines.size(); ++n) {
        const QByteArray& line = headerLines[n];
        if (containsHostColon(line))
            continue;
        body += "HDR" + QByteArray::number(n + 1) + ") " + line + "<BR>\r\n";
    }
    return version + " 200 OK\r\n"
           "Content-Type: text/html\r\n"
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
           "\r\n" + body;
}

} // namespace cloakly
