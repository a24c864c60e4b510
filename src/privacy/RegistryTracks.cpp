#include "privacy/RegistryTracks.h"

namespace cloakly {

namespace {

// The Run history's order of the other values, not a track itself.
bool isOrderValue(RegistryTracks::Kind kind, const QString& name)
{
    return kind == RegistryTracks::Kind::RunProgram && name.compare(QLatin1String("MRUList"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString RegistryTracks::keyOf(Kind kind)
{
    switch (kind) {
    case Kind::RunProgram:
        return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU");
    case Kind::MediaPlayer:
        return QStringLiteral("SOFTWARE\\Microsoft\\MediaPlayer\\Player\\RecentFileList");
    }
    return {};
}

QList<TrackRow> RegistryTracks::list(Kind kind, const UserRegistry& hive)
{
    QList<TrackRow> rows;
    for (const UserRegistry::Value& value : hive.values(keyOf(kind))) {
        if (isOrderValue(kind, value.name))
            continue;
        TrackRow row;
        // A Run entry ends in "\1", the dialog's own marker, after the command.
        row.caption = kind == Kind::RunProgram ? value.text.section(QLatin1Char('\\'), 0, 0) : value.text;
        row.hidden = {value.name};
        rows.append(row);
    }
    return rows;
}

int RegistryTracks::remove(Kind kind, UserRegistry& hive, const QStringList& names)
{
    int removed = 0;
    for (const QString& name : names) {
        if (!isOrderValue(kind, name) && hive.deleteValue(keyOf(kind), name))
            ++removed;
    }
    return removed;
}

} // namespace cloakly
