#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cloakly {

// The desktop's list of recently used documents, $XDG_DATA_HOME/recently-used.xbel.
// A row per bookmark: its caption is the document's file name (the whole
// address when it is not a file), its hidden value the bookmark's href. The
// documents themselves are never touched.
class RecentDocuments {
public:
    struct Entry {
        QString caption;
        QString href;
    };

    static QString listFile();
    // A file that is missing or does not parse gives no rows.
    static QList<Entry> read(const QString& path = listFile());
    // Reads the file again and removes exactly the bookmarks with these hrefs,
    // keeping every other byte. A file that does not parse is not rewritten.
    // Returns an empty string on success, else the reason.
    static QString remove(const QStringList& hrefs, const QString& path = listFile());
};

} // namespace cloakly
