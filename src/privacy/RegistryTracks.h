#pragma once

#include "platform/Registry.h"
#include "privacy/TrackRow.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cloakly {

// The two lists over the user's registry hive: the Run dialog's history and
// the media player's recent files. A row's hidden value is the value name,
// which deletion goes by.
class RegistryTracks {
public:
    enum class Kind { RunProgram, MediaPlayer };

    static QString keyOf(Kind kind);
    // The key's values in stored order; the Run history's "MRUList" (the order
    // of the others) is no track and never listed.
    static QList<TrackRow> list(Kind kind, const UserRegistry& hive);
    // Deletes each named value that exists, never the Run history's "MRUList".
    // Returns how many went.
    static int remove(Kind kind, UserRegistry& hive, const QStringList& names);
};

} // namespace cloakly
