#pragma once

#include "proxy_list/ProxyRecord.h"

namespace cloakly {

enum class ProxySortOrder {
    BySpeed,          // "Sort Proxies By Speed"
    ByStatus,         // "Sort Proxies By Status"
    ByStatusAndSpeed, // "Sort Proxies By Status And Speed"
};

// Negative when a comes first, positive when b does, 0 when equal.
// By speed: numeric Speed ascending; a Speed that is not an integer comes
// before every number. By status: Status descending, then the longer Features
// first. By status and speed: as by status, then as by speed.
int compareProxies(const ProxyRecord& a, const ProxyRecord& b, ProxySortOrder order);

} // namespace cloakly
