/*
 * Checks installer names character by character and writes checksum lines in the sha256sum format
 * that UpdateFiles::readChecksum parses.
 */
#include "update/PublishedFiles.h"

#include <QString>

namespace cloakly {

bool PublishedFiles::isPlainInstallerName(QStringView name)
{
    if (name.isEmpty() || name.size() > kMaxNameLength || name.front() == u'.')
        return false;
    // ASCII only: an accented letter or a blank refuses the name.
    for (const QChar c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                           || c == u'.' || c == u'_' || c == u'+' || c == u'-';
        if (!plain)
            return false;
    }
    return true;
}

QByteArray PublishedFiles::checksumLine(QByteArrayView sha256, QStringView name)
{
    Q_ASSERT(isPlainInstallerName(name));
    // Plain names are ASCII, so toLatin1 loses nothing; toHex writes lower case.
    return sha256.toByteArray().toHex() + "  " + name.toLatin1() + '\n';
}

} // namespace cloakly
