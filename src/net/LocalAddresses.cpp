#include "net/LocalAddresses.h"

#include <QElapsedTimer>
#include <QNetworkInterface>

namespace cloakly {

namespace {

QHostAddress plain(const QHostAddress& address)
{
    // An IPv4 address seen through an IPv6 socket compares as the IPv4 one.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool isUnspecified(const QHostAddress& address)
{
    return address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6);
}

} // namespace

bool IsThisMachine(const QHostAddress& address)
{
    const QHostAddress a = plain(address);
    if (a.isNull())
        return false;
    if (a.isLoopback() || isUnspecified(a))
        return true;
    // Reading the interfaces costs a netlink round trip; addresses come and go,
    // so the list is kept for a moment only.
    constexpr qint64 kRefreshMs = 2000;
    thread_local QList<QHostAddress> own;
    thread_local QElapsedTimer age;
    if (!age.isValid() || age.elapsed() > kRefreshMs) {
        own = QNetworkInterface::allAddresses();
        age.start();
    }
    for (const QHostAddress& o : std::as_const(own)) {
        if (plain(o).isEqual(a, QHostAddress::StrictConversion))
            return true;
    }
    return false;
}

bool ListenerAccepts(const QHostAddress& listenAddress, quint16 listenPort, const QHostAddress& address,
                     quint16 port)
{
    if (port != listenPort || listenPort == 0)
        return false;
    const QHostAddress listen = plain(listenAddress);
    const QHostAddress target = plain(address);
    if (isUnspecified(listen))
        return IsThisMachine(target);
    if (isUnspecified(target))  // connects to loopback
        return listen.isLoopback();
    return listen.isEqual(target, QHostAddress::StrictConversion);
}

} // namespace cloakly
