/*
 * Exposes HistoryList files as track rows and removes chosen lines from them, reloading the file
 * on each call.
 */
#include "privacy/HistoryFileTracks.h"

#include "core/HistoryList.h"

#include <QFile>
#include <QSet>

namespace cloakly {

QList<TrackRow> HistoryFileTracks::list(const QString& path)
{
    QList<TrackRow> rows;
    const HistoryList history = HistoryList::load(path);
    for (const QString& line : history.entries())
        rows.append(TrackRow{line, {}, {line}, {}});
    return rows;
}

QString HistoryFileTracks::remove(const QString& path, const QStringList& lines)
{
    if (lines.isEmpty() || !QFile::exists(path))
        return {};
    HistoryList history = HistoryList::load(path);
    // When no line matched, nothing is written and success is reported.
    if (!history.removeAll(QSet<QString>(lines.begin(), lines.end())))
        return {};
    return history.save(path);
}

} // namespace cloakly
