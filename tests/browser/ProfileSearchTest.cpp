/*
 * Checks that ProfileSearch walks a home folder and returns only real browser profiles.
 * makeProfile writes a prefs.js and, unless told otherwise, a compatibility.ini. The test home
 * holds decoys: a project's own prefs.js, a notes folder without compatibility.ini, a mail
 * profile, and links that point back to the home, to the root or to .mozilla. Only the Firefox
 * profile and the absolute profile named in profiles.ini must be found. The onFolder callback sees
 * each folder once, always inside home, and returning false stops the search.
 */
#include "browser/ProfileSearch.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::writeFile;

namespace {

const QByteArray kPrefs = "// Mozilla User Preferences\n\nuser_pref(\"browser.startup.page\", 3);\n";

void makeProfile(const QString& folder, const QByteArray& prefs = kPrefs, bool compatibility = true)
{
    QDir().mkpath(folder);
    writeFile(folder + "/prefs.js", prefs);
    if (compatibility)
        writeFile(folder + "/compatibility.ini", "[Compatibility]\nLastVersion=115.6.0\n");
}

// A home as a user has it: a real profile, one named only by profiles.ini,
// a project's own prefs.js, a mail profile and links that lead back or out.
TEST(ProfileSearch, FindsExactlyTheBrowserProfiles)
{
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString elsewhere = dir.filePath("elsewhere/named.profile");
    makeProfile(home + "/.mozilla/firefox/abc.default-esr");
    makeProfile(elsewhere);
    // Profile0 is relative to the firefox folder, while Profile1 is an absolute path outside home
    // that can be reached only through this file.
    writeFile(home + "/.mozilla/firefox/profiles.ini",
              "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default-esr\n\n[Profile1]\nName=other\nIsRelative=0\nPath="
                  + QFile::encodeName(elsewhere) + "\n");
    makeProfile(home + "/code/app", "module.exports = { proxy: true };\n");
    makeProfile(home + "/notes", kPrefs, false);
    makeProfile(home + "/.thunderbird/mail.default");
    // These links would make the walk repeat folders or leave home if they were followed; the
    // checks below expect neither.
    ASSERT_TRUE(QFile::link(home, home + "/code/loop"));
    ASSERT_TRUE(QFile::link("/", home + "/code/root"));
    ASSERT_TRUE(QFile::link(home + "/.mozilla", home + "/mozilla-link"));

    QStringList entered;
    ProfileSearch search;
    search.onFolder = [&](const QString& folder) {
        entered << folder;
        return true;
    };
    const QStringList found = search.run(home);
    // Both results end in '/', with the profile found in the tree first and the one named in
    // profiles.ini second.
    EXPECT_EQ(found, QStringList({home + "/.mozilla/firefox/abc.default-esr/", elsewhere + "/"}));
    // Comparing the list size with its set size shows that no folder was entered twice.
    EXPECT_EQ(entered.size(), QSet<QString>(entered.cbegin(), entered.cend()).size());  // each folder once
    for (const QString& folder : entered)
        EXPECT_TRUE(folder.startsWith(home)) << folder.toStdString();

    // Stopped at once, nothing found.
    search.onFolder = [](const QString&) { return false; };
    // The callback refuses the first folder, so the search ends before finding anything.
    EXPECT_TRUE(search.run(home).isEmpty());
    // Stored folders pass the same test.
    EXPECT_TRUE(ProfileSearch::isProfile(elsewhere));
    EXPECT_FALSE(ProfileSearch::isProfile(home + "/code/app/"));
    EXPECT_FALSE(ProfileSearch::isProfile("/"));
    // A file, the root and a folder whose prefs.js is not Mozilla content are all rejected.
    EXPECT_FALSE(ProfileSearch::isProfile(home + "/.mozilla/firefox/profiles.ini"));
}

} // namespace
