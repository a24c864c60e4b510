#pragma once

#include <QString>
#include <QStringView>

namespace cloakly {

// Analysis state of a proxy; the code is also the index of the row's icon.
enum class ProxyStatus : int {
    Unchecked = 0,
    Down = 1,
    Transparent = 2,
    Anonymous = 3,
};

// The status a Status text stands for; anything but "0" to "3" is Unchecked,
// so every row has an icon.
ProxyStatus proxyStatusFromText(QStringView status);
QString proxyStatusText(ProxyStatus status);

// One remote proxy, one row of the proxy list. Every field is text, stored as
// shown; the defaults are those of a freshly added row, so
// ProxyRecord{.Address = ip, .Port = port} is a new, unchecked proxy.
struct ProxyRecord {
    static constexpr int FieldCount = 8;

    QString Address;
    QString Port;
    QString Features = QStringLiteral("Unknown!");
    QString Domain = QStringLiteral(" ");
    QString Country = QStringLiteral(" ");
    QString Speed = QStringLiteral("0");
    QString Status = QStringLiteral("0");
    QString FavoriteMark = QStringLiteral("No");

    // Fields by their index in the order above (the column and file order).
    QString& field(int index);
    const QString& field(int index) const;

    // Address ":" Port "," Domain "," Country; single blanks are kept.
    QString favoriteLine() const;

    friend bool operator==(const ProxyRecord&, const ProxyRecord&) = default;
};

} // namespace cloakly
