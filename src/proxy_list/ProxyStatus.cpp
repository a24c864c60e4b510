/*
 * Converts ProxyStatus values to and from their one-digit text.
 */
#include "proxy_list/ProxyStatus.h"

namespace cloakly {

// Compile-time check that entry i of ProxyStatusTable has status i.
static_assert([] {
    for (std::size_t i = 0; i < ProxyStatusTable.size(); ++i) {
        if (int(ProxyStatusTable[i].status) != int(i))
            return false;
    }
    return true;
}());

ProxyStatus proxyStatusFromText(QStringView status)
{
    // Only one digit 0 to 3 parses; "", "4", "01" or " 1" give Unchecked.
    if (status.size() == 1 && status[0] >= u'0' && status[0] <= u'3')
        return ProxyStatus(status[0].unicode() - u'0');
    return ProxyStatus::Unchecked;
}

QString proxyStatusText(ProxyStatus status)
{
    return QString::number(int(status));
}

} // namespace cloakly
