/*
 * Drives PrivacyPage end to end against a home built inside a temporary folder. The fixture fills
 * that home with a trash, a recent list, typed-URL and keyword histories, a browser profile with
 * cookies and a cache, and a URL-cache store. PrivacyPlaces points the page at these paths, and
 * ScriptedPrompts answers each confirmation or warning in the order scripted. TearDown fails any
 * test that leaves a scripted prompt unused. The tests cover navigation, how the selection tree
 * and the group lists mirror each other, clearing by tree selection, a locked profile, a clear
 * started during another, and deleting and sorting track lists.
 */
#include "platform/Registry.h"
#include "platform/UrlCache.h"
#include "privacy/ui/PrivacyPage.h"
#include "privacy/ui/PrivacyTrackPages.h"
#include "privacy/ui/TrackListView.h"

#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;

namespace {

// A home as a user has it, all inside the test's temporary folder: a trash,
// recent documents, the program's histories, a Firefox profile, and a decoy
// folder of documents that links in the trash and the cache lead to.
class PrivacyPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Stops before any file is created when HOME is not under the temp path.
        ASSERT_TRUE(QDir::homePath().startsWith(QDir::tempPath())) << "refusing to run outside a temporary HOME";
        home = dir.path();
        QDir().mkpath(home + "/decoy");
        writeFile(home + "/decoy/doc.txt", "keep me");

        QDir().mkpath(home + "/Trash/files/folder");
        QDir().mkpath(home + "/Trash/info");
        writeFile(home + "/Trash/files/folder/old.txt", "old");
        // A link from the trash into the decoy folder; a clear that followed it would fail
        // expectDocumentsUntouched.
        QFile::link(home + "/decoy", home + "/Trash/files/link-to-decoy");

        QString xbel = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n";
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            writeFile(home + "/decoy/" + name, "document");
            // Three bookmarks point at real decoy documents, so deleting an entry can be checked
            // not to delete the document.
            xbel += "<bookmark href=\"" + QUrl::fromLocalFile(home + "/decoy/" + name).toString() + "\"/>\n";
        }
        writeFile(home + "/recently-used.xbel", (xbel + "</xbel>\n").toUtf8());

        // Lines end in CRLF; after a delete, the remaining line must keep its own terminator.
        writeFile(home + "/URLHistory.txt", "http://one.test/\r\nhttp://two.test/\r\n");
        writeFile(home + "/KeywordHistory.txt", "proxy list\r\n");

        profile = home + "/.mozilla/firefox/abc.default/";
        QDir().mkpath(profile + "cache2/entries");
        // prefs.js must survive every clear, as expectDocumentsUntouched checks, while cookies and
        // cache entries go.
        writeFile(profile + "prefs.js", "// Mozilla User Preferences\nuser_pref(\"a\", 1);\n");
        writeFile(profile + "compatibility.ini", "[Compatibility]\nLastVersion=115.0\n");
        writeFile(profile + "cookies.sqlite", "cookies");
        writeFile(profile + "cookies.sqlite-wal", "wal");
        writeFile(profile + "cache2/entries/E1", "cached");
        QFile::link(home + "/decoy", profile + "cache2/link-to-decoy");

        // Written to the same folder given as platformFolder; tests reopen a UrlCache there to see
        // what remains.
        UrlCache cache(home + "/platform");
        cache.add({"Cookie:user@site.test/", UrlCache::kCookieCacheEntry, 3, {}, {}});
        cache.add({"http://page.test/", UrlCache::kNormalCacheEntry, 1, {}, {}});

        sheet.setLayout(new QVBoxLayout);
        PrivacyPlaces places;
        places.programDir = home + "/";
        places.trash = home + "/Trash";
        places.recentList = home + "/recently-used.xbel";
        places.platformFolder = home + "/platform";
        places.cacheHome = home + "/.cache";
        // Called by the page to find profiles; it returns the single profile built above.
        places.profileDirs = [this] { return QStringList{profile}; };
        // SetUp builds the tree right after the page, so every test starts with nodes and lists in
        // place.
        page = std::make_unique<PrivacyPage>(sheet, places, prompts);
        page->initPrivacyTree();
    }
    // Every scripted prompt must have been shown; the message lists the prompts actually seen.
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    template <typename T>
    T* find(const char* name) const
    {
        // Looks widgets up by objectName under the sheet; a missing name is recorded as a failure
        // naming the widget.
        T* w = sheet.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) { find<QPushButton>(button)->click(); }
    void tick(int node, bool on = true)
    {
        // Sets column 0 of the tree node, which triggers the page's own reaction to a check
        // change.
        page->executeNode(node)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    QList<bool> rows(const char* list) const
    {
        QList<bool> checks;
        auto* w = find<QListWidget>(list);
        for (int i = 0; i < w->count(); ++i)
            checks.append(w->item(i)->checkState() == Qt::Checked);
        return checks;
    }
    // Looks only in Trash/files; the filter omits QDir::Hidden, so dot-files there are not
    // counted.
    bool trashEmpty() const { return QDir(home + "/Trash/files").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System); }
    void expectDocumentsUntouched()
    {
        for (const char* name : {"doc.txt", "a.txt", "b.txt", "c.txt"})
            EXPECT_TRUE(QFile::exists(home + "/decoy/" + name)) << name;
        EXPECT_EQ(readFile(home + "/decoy/doc.txt"), "keep me");
        EXPECT_TRUE(QFile::exists(profile + "prefs.js"));
    }

    QTemporaryDir dir;
    QString home;
    QString profile;
    QWidget sheet;
    ScriptedPrompts prompts;
    std::unique_ptr<PrivacyPage> page;
};

} // namespace

TEST_F(PrivacyPageTest, TheNavigationTreeShowsEachPageWithItsHeader)
{
    struct Case {
        int node;
        const char* page;
        const char* header;
        const char* picture;
    };
    const Case cases[] = {
        {0, "PrivacyMainSheet", "All Tracks...", "PrivacyImage"},
        {3, "RecycleBinSheet", "Recycle Bin...", "WindowsImage"},
        {11, "ExplorerCacheFolderSheet", "Cache...", "BrowserImage"},
        {14, "NetscapeTypedURLSheet", "Typed URL...", "BrowserImage"},
        {18, "MediaPlayerSheet", "Media Player...", "ProgramsImage"},
    };
    QList<QTreeWidgetItem*> nodes;
    // Walks the tree in preorder; the 19 items include group nodes, and the case indexes refer to
    // that order.
    for (QTreeWidgetItemIterator it(page->PrivacyTree); *it; ++it)
        nodes.append(*it);
    ASSERT_EQ(nodes.size(), 19);
    for (const Case& c : cases) {
        page->PrivacyTree->setCurrentItem(nodes[c.node]);
        EXPECT_EQ(page->PrivacyPageControl->currentWidget()->objectName(), c.page);
        EXPECT_EQ(page->PrivacyHeaderLabel->text(), c.header);
        for (const char* picture : {"PrivacyImage", "WindowsImage", "BrowserImage", "ProgramsImage"})
            EXPECT_EQ(!find<QLabel>(picture)->isHidden(), QByteArray(picture) == c.picture) << c.node << picture;
    }
}

// The tree and the group lists mirror each other; Select All on a group page
// changes only its list until the next click in a group list.
TEST_F(PrivacyPageTest, TheSelectionTreeAndTheGroupListsFollowEachOther)
{
    tick(2);
    // Node 2 ticks the second row of its group list, node 11 ticks all four rows of its group, and
    // the root becomes partial.
    tick(11);  // a group node ticks its leaves
    EXPECT_EQ(rows("WindowsList"), (QList<bool>{false, true, false, false, false}));
    EXPECT_EQ(rows("NetscapeList"), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(page->executeNode(0)->checkState(0), Qt::PartiallyChecked);

    click("btnSelectAllWindows");
    EXPECT_EQ(find<QPushButton>("btnSelectAllWindows")->text(), "Unselect All");
    EXPECT_EQ(rows("WindowsList"), (QList<bool>{true, true, true, true, true}));
    // Select All changes only the group list; tree leaf 1 stays unticked until a row in a group
    // list is clicked.
    EXPECT_FALSE(page->leafChecked(1));  // the tree waits
    find<QListWidget>("ProgramsList")->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(page->leafChecked(1));
    EXPECT_TRUE(page->leafChecked(17));
    EXPECT_EQ(page->executeNode(0)->checkState(0), Qt::Checked);

    click("btnSelectAllPrivacy");  // first press checks everything
    // Two presses of the main Select All toggle back to nothing, and the button reads Select All
    // again.
    click("btnSelectAllPrivacy");  // the second unchecks it
    EXPECT_EQ(find<QPushButton>("btnSelectAllPrivacy")->text(), "Select All");
    for (int leaf : PrivacyPage::leafIndexes())
        EXPECT_FALSE(page->leafChecked(leaf)) << leaf;
    EXPECT_EQ(rows("WindowsList"), (QList<bool>{false, false, false, false, false}));
}

// Only "Cookies" under Internet Explorer: that group runs with one step, and
// only the cookie entry of the URL cache goes.
TEST_F(PrivacyPageTest, ClearAllRunsOnlyTheGroupsTheTreeSelects)
{
    tick(7);
    // Two confirmations in order: the overall one, then the group's own; a clear that ran returns
    // 0.
    prompts.expectConfirm("Do you want to clear all selected tracks?", true);
    prompts.expectConfirm("Do you want to clear selected tracks?", true);
    EXPECT_EQ(page->btnClearPrivacyClick(), 0);
    // One ticked leaf gives a progress maximum of 1, and only the cookie entry leaves the cache.
    EXPECT_EQ(find<QProgressBar>("ExplorerProgressBar")->maximum(), 1);
    EXPECT_EQ(find<QPushButton>("btnSelectAllExplorerCookies")->text(), "Unselect All");
    UrlCache cache(home + "/platform");
    const auto left = cache.first();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->source, "http://page.test/");
    EXPECT_FALSE(cache.next().has_value());
    EXPECT_FALSE(trashEmpty());
    EXPECT_TRUE(QFile::exists(profile + "cookies.sqlite"));
    // The page control switches to the group page that ran, while the tree's current item stays
    // null.
    EXPECT_EQ(page->PrivacyPageControl->currentWidget()->objectName(), "InternetExplorerSheet");
    EXPECT_EQ(page->PrivacyTree->currentItem(), nullptr);  // the navigation stays where it was
}

// Select All on the Windows page ticks every row of its list but the tree
// still shows only Clipboard: the clear follows the tree, so the trash stays.
TEST_F(PrivacyPageTest, ClearAllClearsWhatTheTreeShowsNotWhatTheGroupListsHold)
{
    QApplication::clipboard()->setText("secret");
    tick(1);
    // All five Windows rows are ticked, but only leaf 1 is ticked in the tree, so the clear runs
    // one step and empties only the clipboard.
    click("btnSelectAllWindows");
    prompts.expectConfirm("Do you want to clear all selected tracks?", true);
    prompts.expectConfirm("Do you want to clear selected Windows tracks?", true);
    page->btnClearPrivacyClick();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(trashEmpty());
    EXPECT_EQ(find<QProgressBar>("WindowsProgressBar")->maximum(), 1);
    EXPECT_EQ(readFile(home + "/KeywordHistory.txt"), "proxy list\r\n");
}

// Everything selected, and the wizard open: no question, every store emptied,
// nothing beyond the tracks touched.
TEST_F(PrivacyPageTest, ClearingEverythingEmptiesEachStoreAndNothingElse)
{
    // With the wizard reported open, no confirmations are scripted, so a question from the page
    // would be unexpected.
    page->wizardExists = [] { return true; };
    UserRegistry(home + "/platform");
    click("btnSelectAllPrivacy");
    EXPECT_EQ(page->btnClearPrivacyClick(), 0);

    EXPECT_TRUE(trashEmpty());
    EXPECT_TRUE(QDir(home + "/Trash/info").exists());
    // Every store ends empty but keeps its place: the trash info folder, the recent list without
    // bookmarks, zero-byte histories, and an empty cache2 folder.
    EXPECT_FALSE(readFile(home + "/recently-used.xbel").contains("bookmark"));
    EXPECT_EQ(readFile(home + "/URLHistory.txt"), "");
    EXPECT_EQ(readFile(home + "/KeywordHistory.txt"), "");
    EXPECT_FALSE(UrlCache(home + "/platform").first().has_value());
    EXPECT_FALSE(QFile::exists(profile + "cookies.sqlite"));
    EXPECT_FALSE(QFile::exists(profile + "cookies.sqlite-wal"));
    EXPECT_TRUE(QDir(profile + "cache2").exists());
    EXPECT_TRUE(QDir(profile + "cache2").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    expectDocumentsUntouched();
}

// A profile a running browser holds keeps its tracks, and one warning follows
// the group clear however many of its steps met the profile.
TEST_F(PrivacyPageTest, AProfileInUseIsLeftAloneWithOneWarning)
{
    // A lock link whose target ends in this process's id marks the profile as held.
    ASSERT_TRUE(QFile::link("127.0.0.1:+" + QString::number(::getpid()), profile + "lock"));
    for (int leaf : {12, 13, 15})
        tick(leaf);
    // Three leaves are ticked, yet only one warning follows the group's confirmation; the return
    // value is 3.
    prompts.expectConfirm("Do you want to clear selected Netscape tracks?", true);
    prompts.expectWarning("Browser tracks could not be cleared while the browser is running!");
    EXPECT_EQ(page->btnClearNetscapeClick(), 3);
    EXPECT_TRUE(QFile::exists(profile + "cookies.sqlite"));
    EXPECT_TRUE(QFile::exists(profile + "cache2/entries/E1"));

    // The whole-store buttons warn once each.
    prompts.expectWarning("Please close all browser windows and try again!");
    // The whole-store cookie button shows its own warning and leaves the cookie file in place.
    click("btnDeleteAllNetscapeCookies");
    EXPECT_TRUE(QFile::exists(profile + "cookies.sqlite"));
}

// A No leaves everything as it was; a clear cannot start inside another.
TEST_F(PrivacyPageTest, AnsweringNoOrClickingAgainDuringAClearChangesNothing)
{
    tick(2);
    // Answering No stops the clear before anything is touched.
    prompts.expectConfirm("Do you want to clear all selected tracks?", false);
    page->btnClearPrivacyClick();
    EXPECT_FALSE(trashEmpty());

    // While the first clear lets events through, a second click finds it busy.
    int nested = -1;
    // Set before connecting, so this change does not fire the handler.
    QApplication::clipboard()->setText("x");
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, page.get(), [&] {
        // Acts only once, since clearing the clipboard during the outer clear fires dataChanged
        // again.
        if (nested < 0) {
            // The nested call comes while the outer clear lets events through; it returns 0, and
            // the delete-button click during it changes nothing.
            nested = page->btnClearPrivacyClick();
            click("btnDeleteRecentDocumentList");
        }
    });
    tick(1);
    page->wizardExists = [] { return true; };
    page->btnClearPrivacyClick();
    EXPECT_EQ(nested, 0);
    // The outer clear still empties the trash ticked by node 2, and the recent list, never
    // refreshed, still has no rows.
    EXPECT_TRUE(trashEmpty());
    EXPECT_EQ(find<TrackListView>("RecentDocumentList")->rowCount(), 0);
    expectDocumentsUntouched();
}

// Deleting checked rows removes exactly those; the cache list sorts by its
// columns with the shared header rule.
TEST_F(PrivacyPageTest, TrackListsDeleteCheckedRowsAndSortByColumn)
{
    PrivacyTrackPages& t = page->tracks();
    t.btnRefreshRecentDocumentListClick();
    ASSERT_EQ(t.RecentDocumentList->rowCount(), 3);
    t.RecentDocumentList->setChecked(1, true);
    // Hidden value 0 is the bookmark href, the text the delete matches in the file.
    const QString gone = t.RecentDocumentList->row(1).hidden.value(0);
    click("btnDeleteRecentDocumentList");
    EXPECT_EQ(t.RecentDocumentList->rowCount(), 2);
    EXPECT_FALSE(readFile(home + "/recently-used.xbel").contains(gone.toUtf8()));
    expectDocumentsUntouched();

    t.btnRefreshExplorerTypedURLClick();
    ASSERT_EQ(t.ExplorerTypedUrlList->rowCount(), 2);
    t.ExplorerTypedUrlList->setChecked(0, true);
    click("btnDeleteExplorerTypedURL");
    // Deleting row 0 removes only the first URL line.
    EXPECT_EQ(readFile(home + "/URLHistory.txt"), "http://two.test/\r\n");

    TrackListView list("Sorted", {"Address", "Hits", "Expires"}, true, true);
    const QDateTime base(QDate(2024, 5, 1), QTime(12, 0));
    // Rows give caption, columns, hidden values and shownTime: b has 9 hits and a time 30 years
    // before a's, a has 10 hits, and c has 2 hits and no time.
    list.setRows({{"b", {"9", ""}, {}, base.addYears(-30)}, {"a", {"10", ""}, {}, base}, {"c", {"2", ""}, {}, {}}});
    auto captions = [&] {
        QStringList c;
        for (int i = 0; i < list.rowCount(); ++i)
            c << list.topLevelItem(i)->text(0);
        return c.join("");
    };
    list.setChecked(0, true);  // "b" keeps its tick wherever it goes
    list.ExplorerCookieListColumnClick(2);
    // Column 2 sorts hits as numbers: 2, 9, 10 gives c, b, a.
    EXPECT_EQ(captions(), "cba");  // 10 after 9: numbers, not text
    list.ExplorerCookieListColumnClick(2);
    EXPECT_EQ(captions(), "abc");
    list.ExplorerCookieListColumnClick(3);
    // Column 3 puts the invalid time first, then the older time: c, b, a.
    EXPECT_EQ(captions(), "cba");  // no time first, then 1994 before 2024
    list.ExplorerCookieListColumnClick(1);
    EXPECT_EQ(captions(), "abc");
    EXPECT_EQ(list.checkedHidden(0).size(), 0);
    // After the last sort, b sits at row 1 and keeps its tick.
    EXPECT_TRUE(list.isChecked(1));
}
