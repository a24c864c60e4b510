#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace cloakly {

// One row of a track list: the caption, the further visible columns ("Hits",
// "Expires") and the hidden values the delete commands go by. Deletion always
// uses a hidden value, never the caption, so two rows showing one name stay
// distinct.
struct TrackRow {
    QString caption;
    QStringList columns;
    QStringList hidden;
    // The time the "Expires" text was made from: rows sort by it rather than by
    // the text read back, which a two-digit year would misplace.
    QDateTime shownTime;
};

// Orders two rows by a list's sort key: +k ascending by column k (1-based),
// -k descending. Column 1 compares captions (locale-aware, case-sensitive),
// column 2 the first further column as an integer, column 3 the shown time.
// Returns -1, 0 or 1; key 0 (unsorted) gives 0.
int CompareTrackRows(const TrackRow& a, const TrackRow& b, int key);

} // namespace cloakly
