#pragma once

#include "filters/UrlLists.h"

#include <ostream>

namespace cloakly {

// Readable list entries in failure messages.
inline void PrintTo(const UrlLists::Entry& e, std::ostream* os)
{
    *os << '{' << e.pattern.toStdString() << ", " << e.target.toStdString() << '}';
}

} // namespace cloakly
