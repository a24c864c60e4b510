#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace cloakly {

// Analysis state of a proxy; the code is also the index of the row's icon.
enum class ProxyStatus : int {
    Unchecked = 0,
    Down = 1,
    Transparent = 2,
    Anonymous = 3,
};

struct ProxyStatusInfo {
    ProxyStatus status;
    const char* iconColour;    // 10 x 10 circle
    const char* legendCaption; // strip under the list, in this order
    const char* featuresHead;  // first word of Features
    const char* messageKey;    // asked before using such a proxy; nullptr: no question
};

// Indexed by the status code.
inline constexpr std::array<ProxyStatusInfo, 4> ProxyStatusTable{{
    {ProxyStatus::Unchecked, "orange", "Unchecked!", "Unknown!", "UnCheckedProxy"},
    {ProxyStatus::Down, "red", "Not Working!", "Unknown!", "OffProxy"},
    {ProxyStatus::Transparent, "blue", "Working! Transparent!", "Transparent", "TransparentProxy"},
    {ProxyStatus::Anonymous, "green", "Working! Anonymous!", "Anonymous", nullptr},
}};

// The status a Status text stands for; anything but "0" to "3" is Unchecked,
// so every row has an icon.
ProxyStatus proxyStatusFromText(QStringView status);
QString proxyStatusText(ProxyStatus status);

} // namespace cloakly
