#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <span>
#include <string_view>

namespace cloakly {

// The known top-level domains and the names shown in the Country column.
class CountryTable {
public:
    struct Row {
        std::string_view key;  // ".de"
        std::string_view name; // "Germany"
    };

    // The whole table as one text: rows separated by CR, each the key, a comma
    // and the name (a name may contain commas itself).
    static std::string_view text();

    // The rows of text() in table order.
    static std::span<const Row> rows();

    // The row whose key the host ends with (case-sensitive), or nullptr.
    static const Row* findByHost(QByteArrayView host);
    static const Row* findByHost(QStringView host);
};

} // namespace cloakly
