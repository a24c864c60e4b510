#pragma once

#include "net/TcpConnection.h"

#include <QHash>
#include <QTimer>

namespace cloakly::test {

// A name resolver that answers from a table, from the event loop as the
// system's does; a name not in the table is not found. Tests that look names up
// use it, so no lookup leaves the machine.
inline TcpConnection::Resolver scriptedResolver(QHash<QByteArray, QList<QHostAddress>> table = {
                                                    {"localhost", {QHostAddress(QHostAddress::LocalHost)}}})
{
    return [table](const QByteArray& host, QObject* context,
                   std::function<void(const QList<QHostAddress>&)> done) {
        const QList<QHostAddress> addresses = table.value(host.toLower());
        QTimer::singleShot(0, context, [done, addresses] { done(addresses); });
    };
}

} // namespace cloakly::test
