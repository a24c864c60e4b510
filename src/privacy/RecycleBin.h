#pragma once

#include <QString>

namespace cloakly {

// The home trash ($XDG_DATA_HOME/Trash): "Clear All Recycle Contents" empties
// files/, info/ and expunged/ and removes directorysizes; the folders stay.
// Other drives' trash folders are not touched, and a trash (or one of its
// folders) that is a link is left alone.
class RecycleBin {
public:
    static QString trashFolder();  // without a trailing separator
    // True when everything inside could be removed.
    static bool empty(const QString& trash = trashFolder());
};

} // namespace cloakly
