#pragma once

#include <QString>

namespace cloakly {

// A proxy as the loaders hand it over: a row of "Load Proxy List", of the
// wizard's list, or a favourite line taken apart.
struct DefinedProxy {
    QString ip;
    QString port;
    QString domain;
    QString country;
    friend bool operator==(const DefinedProxy&, const DefinedProxy&) = default;
};

} // namespace cloakly
