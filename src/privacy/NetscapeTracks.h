#pragma once

#include <QString>
#include <QStringList>

namespace cloakly {

// What one command left behind, for the page's warning and the wizard's report.
struct NetscapeOutcome {
    int profilesInUse = 0;    // profiles skipped because a running browser holds them
    bool leftTracks = false;  // something could not be removed (in-use profiles included)
};

// The Firefox track commands over the stored profile folders. A profile a
// running browser holds is skipped whole: the browser keeps its databases open
// and would write the tracks back. Only folders that pass the profile test are
// ever touched, so a stray prefs.js never makes a folder beside it go.
class NetscapeTracks {
public:
    // storedDirs: the stored profile folders (each normally ending in "/"). Only those
    // passing ProfileSearch::isProfile are used, as cleaned absolute paths ending in "/",
    // duplicates dropped, order kept. cacheHome: the user's cache folder
    // ($XDG_CACHE_HOME, default ~/.cache); empty means work it out from the environment.
    explicit NetscapeTracks(const QStringList& storedDirs, QString cacheHome = {});

    const QStringList& profiles() const;

    // "Clear All Netscape Cookie Contents": cookies.sqlite with its journal
    // files, and a legacy cookies.txt.
    NetscapeOutcome deleteCookies();
    // Typed URLs and history, one command: places.sqlite loses its visits and
    // every place no bookmark needs, in one transaction (it also holds the
    // bookmarks, so the file itself stays); a legacy history.dat goes.
    NetscapeOutcome clearHistory();
    // Empties the profile's cache and cache2 folders and, for a profile in one
    // of the browser's own roots, its cache2 under the cache folder.
    NetscapeOutcome clearCache();

private:
    QStringList cacheFolders(const QString& profile) const;

    QStringList m_profiles;
    QString m_cacheHome;
    QString m_home;
    QString m_configHome;
};

} // namespace cloakly
