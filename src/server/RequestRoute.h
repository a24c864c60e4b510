#pragma once

#include <QByteArrayView>
#include <QString>

namespace cloakly {

// Where a request target leads on the maker's server. The target comes from
// the network: it is decoded once and checked, and anything that is not
// plainly one of the two paths leads nowhere.
struct RequestRoute {
    enum class Kind { Judge, UpdateFile, NotFound };

    Kind kind = Kind::NotFound;
    // UpdateFile: a plain file name (PublishedFiles::isPlainInstallerName),
    // never a folder, a parent or a hidden file.
    QString name;

    // The target in origin form ("/updates/x") or absolute form
    // ("http://host/updates/x"); a query is ignored. The judge's path matches
    // as it is; the part after "/updates/" is percent-decoded once, and a "%"
    // not followed by two hex digits leads nowhere.
    static RequestRoute of(QByteArrayView target);

    // The path of the target: no scheme and authority, no query. For the log.
    static QByteArrayView pathOf(QByteArrayView target);
};

} // namespace cloakly
