#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace cloakly {

// Finds the Mozilla-family profiles under a folder (the user's home): every
// folder, hidden ones included, is entered once; links are not followed, so a
// link to an ancestor or to "/" neither loops nor leaves the folder. A folder is
// a profile when its prefs.js is a preference file with compatibility.ini beside
// it; mail profiles under ".thunderbird" are skipped; a profiles.ini met on the
// way adds the folders it names that pass the same test.
class ProfileSearch {
public:
    // Each folder entered, for the progress line; returning false stops the search.
    std::function<bool(const QString& folder)> onFolder;

    // The profile folders found, each ending in "/", in the order met.
    QStringList run(const QString& root);

    // The test above, for one folder (stored folders are checked with it too).
    static bool isProfile(const QString& folder);

    // A folder report for a search run on the window's thread: shows the folder
    // and lets pending events (repaints, clicks on Abort) through at most every
    // intervalMs, so a home of 100,000 folders is not slowed by 100,000 repaints.
    // The search goes on while keepGoing says so.
    static std::function<bool(const QString& folder)> reportEvery(int intervalMs,
                                                                  std::function<void(const QString& folder)> show,
                                                                  std::function<bool()> keepGoing);
};

} // namespace cloakly
