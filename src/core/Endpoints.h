#pragma once

#include <QString>

namespace cloakly {

// Addresses outside this machine that the program's defaults name. They live
// here only, and each can be overridden by an environment variable so tests and
// scripts point the program at loopback servers instead.
struct Endpoints {
    static QString makerWebSite();  // CLOAKLY_MAKER_URL
};

} // namespace cloakly
