/*
 * Walks the list getifaddrs returns and keeps the IPv4 addresses of interfaces that are up and not
 * loopback, as dotted text. The list is freed afterwards. If the list cannot be read, the result
 * is empty.
 */
#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace cloakly {

QStringList LocalIPv4Addresses()
{
    QStringList result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        // An address on two interfaces appears once, at its first position.
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) && !result.contains(QLatin1String(text)))
            result << QLatin1String(text);
    }
    freeifaddrs(list);
    return result;
}

} // namespace cloakly
