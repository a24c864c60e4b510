/*
 * Empties the home trash by clearing the contents of its files, info and expunged folders and
 * deleting directorysizes, and reports whether every removal succeeded.
 */
#include "privacy/RecycleBin.h"

#include "platform/TreeRemover.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace cloakly {

QString RecycleBin::trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Trash");
}

bool RecycleBin::empty(const QString& trash)
{
    // A trash that is not a real folder counts as done only when nothing at all exists at that
    // path.
    if (!TreeRemover::isRealFolder(trash))
        return !QFileInfo::exists(trash);
    bool all = true;
    for (const char* folder : {"files", "info", "expunged"}) {
        const QString path = trash + QLatin1Char('/') + QLatin1String(folder);
        if (TreeRemover::isRealFolder(path))
            all = TreeRemover::removeContents(path) && all;
    }
    const QString sizes = trash + QLatin1String("/directorysizes");
    if (QFileInfo(sizes).exists() || QFileInfo(sizes).isSymLink())
        all = TreeRemover::removeTree(sizes) && all;
    return all;
}

} // namespace cloakly
