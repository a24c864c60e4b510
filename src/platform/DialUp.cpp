#include "platform/DialUp.h"

#include "platform/KeyFile.h"

#include <QDir>
#include <QFile>

namespace cloakly {

QStringList DialUp::entries(const QString& folder)
{
    QFile file(QDir(folder.isEmpty() ? PlatformDataFolder() : folder).filePath(QStringLiteral("dialup-entries.txt")));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace cloakly
