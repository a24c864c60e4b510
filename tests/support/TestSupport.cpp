#include "support/TestSupport.h"

#include <QTcpServer>

#include <QFile>

namespace cloakly::test {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

quint16 freeLoopbackPort(bool any)
{
    QTcpServer probe;
    if (!probe.listen(any ? QHostAddress::Any : QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace cloakly::test
