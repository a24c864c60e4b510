#pragma once

#include "privacy/TrackRow.h"

#include <QList>

namespace cloakly {

// The program's own input histories ("URLHistory.txt" for typed addresses,
// "KeywordHistory.txt" for search words) as track lists: a row per line, the
// line itself as the hidden value.
class HistoryFileTracks {
public:
    static QList<TrackRow> list(const QString& path);
    // Reads the file again and removes exactly the lines equal to one of lines.
    // Returns an empty string on success, else the reason.
    static QString remove(const QString& path, const QStringList& lines);
};

} // namespace cloakly
