#include "proxy_list/ProxySortOrder.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace cloakly {

namespace {

// A 32-bit decimal integer with an optional sign, as the analyzer writes it.
std::optional<std::int32_t> speedValue(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(value);
}

// Text that is not a number sorts first. Letting it win against either side
// would make the order inconsistent, and sorting with such a comparator
// gives an undefined order.
int compareSpeed(const ProxyRecord& a, const ProxyRecord& b)
{
    const std::optional<std::int32_t> left = speedValue(a.Speed);
    const std::optional<std::int32_t> right = speedValue(b.Speed);
    if (!left || !right)
        return int(left.has_value()) - int(right.has_value());
    return *left < *right ? -1 : (*left > *right ? 1 : 0);
}

int compareStatus(const ProxyRecord& a, const ProxyRecord& b)
{
    const int left = int(proxyStatusFromText(a.Status));
    const int right = int(proxyStatusFromText(b.Status));
    if (left != right)
        return right - left;
    const qsizetype longer = b.Features.size() - a.Features.size();
    return longer < 0 ? -1 : (longer > 0 ? 1 : 0);
}

} // namespace

int compareProxies(const ProxyRecord& a, const ProxyRecord& b, ProxySortOrder order)
{
    switch (order) {
    case ProxySortOrder::BySpeed:
        return compareSpeed(a, b);
    case ProxySortOrder::ByStatus:
        return compareStatus(a, b);
    case ProxySortOrder::ByStatusAndSpeed:
        if (const int byStatus = compareStatus(a, b); byStatus != 0)
            return byStatus;
        return compareSpeed(a, b);
    }
    return 0;
}

} // namespace cloakly
