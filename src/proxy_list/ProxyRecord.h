#pragma once

#include "proxy_list/ProxyStatus.h"

#include <QString>

namespace cloakly {

// One remote proxy, one row of the proxy list. Every field is text, stored as
// shown; the defaults are those of a freshly added row, so
// ProxyRecord{.Address = ip, .Port = port} is a new, unchecked proxy.
struct ProxyRecord {
    // Field indexes: the file's line order, and the column order of the list.
    enum Field : int {
        AddressField,
        PortField,
        FeaturesField,
        DomainField,
        CountryField,
        SpeedField,
        StatusField,
        FavoriteMarkField,
        FieldCount,
    };

    QString Address;
    QString Port;
    QString Features = QStringLiteral("Unknown!");
    QString Domain = QStringLiteral(" ");
    QString Country = QStringLiteral(" ");
    QString Speed = QStringLiteral("0");
    QString Status = QStringLiteral("0");
    QString FavoriteMark = QStringLiteral("No");

    // Fields by their index in the order above.
    QString& field(int index);
    const QString& field(int index) const;

    // Address ":" Port "," Domain "," Country; single blanks are kept.
    QString favoriteLine() const;

    friend bool operator==(const ProxyRecord&, const ProxyRecord&) = default;
};

} // namespace cloakly
