/*
 * Reaches ProxyRecord fields by index through a table of member pointers, and builds the record's
 * favourite line.
 */
#include "proxy_list/ProxyRecord.h"

#include <array>

namespace cloakly {

namespace {

// Must list the members in Field enum order, since file lines and list columns both use these
// indexes.
constexpr std::array<QString ProxyRecord::*, ProxyRecord::FieldCount> kFields{
    &ProxyRecord::Address, &ProxyRecord::Port,  &ProxyRecord::Features, &ProxyRecord::Domain,
    &ProxyRecord::Country, &ProxyRecord::Speed, &ProxyRecord::Status,   &ProxyRecord::FavoriteMark,
};

} // namespace

QString& ProxyRecord::field(int index)
{
    // An out-of-range index is caught by Q_ASSERT in debug builds only.
    Q_ASSERT(index >= 0 && index < FieldCount);
    return this->*kFields[index];
}

const QString& ProxyRecord::field(int index) const
{
    Q_ASSERT(index >= 0 && index < FieldCount);
    return this->*kFields[index];
}

QString ProxyRecord::favoriteLine() const
{
    return Address + u':' + Port + u',' + Domain + u',' + Country;
}

} // namespace cloakly
