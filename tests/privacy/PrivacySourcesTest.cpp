/*
 * Checks two cleanup sources against a temporary home: emptying a trash folder and removing
 * entries from a recent-documents bookmark list. The fixture's SetUp stops unless HOME lies under
 * the system temp path, then builds a decoy folder of two documents that every test reaches
 * through links or bookmarks. After each destructive call, expectDecoyUntouched re-reads both
 * decoy files. A pass therefore shows the operation stayed inside its own store and never followed
 * a link out of it.
 */
#include "platform/TreeRemover.h"
#include "privacy/RecentDocuments.h"
#include "privacy/RecycleBin.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// Everything below lives in the test's own data folder, never the user's.
class PrivacySources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Stops before any file is written when HOME is not under the temp path, so a run can
        // never act on a real user's trash or recent list.
        ASSERT_TRUE(QDir::homePath().startsWith(QDir::tempPath())) << "refusing to run outside a temporary HOME";
        home = dir.path();
        QDir().mkpath(home + "/decoy/inner");
        writeFile(home + "/decoy/doc.txt", "keep me");
        writeFile(home + "/decoy/inner/more.txt", "keep me too");
    }
    // Compares contents, not just existence, so a decoy file that was truncated or replaced
    // through a followed link also fails.
    void expectDecoyUntouched()
    {
        EXPECT_EQ(readFile(home + "/decoy/doc.txt"), "keep me");
        EXPECT_EQ(readFile(home + "/decoy/inner/more.txt"), "keep me too");
    }

    QTemporaryDir dir;
    QString home;
};

} // namespace

// The trash is emptied, its folders stay, and a link inside it to a folder of
// documents goes as a link: the documents stay.
TEST_F(PrivacySources, RecycleBinEmptiesTheTrashAndFollowsNoLink)
{
    const QString trash = home + "/Trash";
    QDir().mkpath(trash + "/files/folder/deep");
    QDir().mkpath(trash + "/info");
    QDir().mkpath(trash + "/expunged/x");
    writeFile(trash + "/files/a.txt", "a");
    writeFile(trash + "/files/folder/deep/b.txt", "b");
    writeFile(trash + "/info/a.txt.trashinfo", "[Trash Info]");
    writeFile(trash + "/directorysizes", "1 2 folder");
    // One link points at the decoy folder and one at a single decoy file; if emptying followed
    // either link, the decoy contents would change and expectDecoyUntouched would fail.
    ASSERT_TRUE(QFile::link(home + "/decoy", trash + "/files/link-to-decoy"));
    ASSERT_TRUE(QFile::link(home + "/decoy/doc.txt", trash + "/files/link-to-doc"));

    EXPECT_TRUE(RecycleBin::empty(trash));
    // The filter counts hidden and system entries, so a leftover dot-file or dangling link inside
    // files, info or expunged still makes the folder non-empty.
    for (const char* folder : {"files", "info", "expunged"}) {
        EXPECT_TRUE(QDir(trash + '/' + folder).exists()) << folder;
        EXPECT_TRUE(QDir(trash + '/' + folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            << folder;
    }
    // Unlike the three subfolders, the top-level directorysizes file is expected to be gone, not
    // emptied.
    EXPECT_FALSE(QFile::exists(trash + "/directorysizes"));
    expectDecoyUntouched();

    // A trash that is itself a link is left alone.
    ASSERT_TRUE(QFile::link(home + "/decoy", home + "/LinkedTrash"));
    // The return value is ignored on purpose; the test only needs the linked-to decoy, including
    // its inner subfolder, to survive.
    RecycleBin::empty(home + "/LinkedTrash");
    expectDecoyUntouched();
    EXPECT_TRUE(QFile::exists(home + "/decoy/inner"));

    // A folder 200 deep goes too.
    QString deep = trash + "/files";
    // Appends 200 "/d" segments, so emptying must also remove a chain 200 folders deep under
    // files.
    for (int i = 0; i < 200; ++i)
        deep += "/d";
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_TRUE(RecycleBin::empty(trash));
    EXPECT_TRUE(QDir(trash + "/files").isEmpty());
}

// Rows by bookmark, deletion by href: two documents of one name stay
// distinct, the documents themselves are never touched, and a list that does
// not parse is neither shown nor rewritten.
TEST_F(PrivacySources, RecentDocumentsGoByTheirAddress)
{
    writeFile(home + "/decoy/Report 1.txt", "doc");
    QDir().mkpath(home + "/other");
    writeFile(home + "/other/Report 1.txt", "doc");
    // FullyEncoded percent-encodes the space in "Report 1.txt", matching the href text stored in
    // the list; the two documents share a file name and differ only by folder.
    const QString first = QUrl::fromLocalFile(home + "/decoy/Report 1.txt").toString(QUrl::FullyEncoded);
    const QString second = QUrl::fromLocalFile(home + "/other/Report 1.txt").toString(QUrl::FullyEncoded);
    const QByteArray xbel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n"
                            "  <bookmark href=\"" + first.toUtf8() + "\" added=\"2026-01-01T00:00:00Z\">\n"
                            "    <info><metadata owner=\"http://freedesktop.org\"/></info>\n  </bookmark>\n"
                            "  <bookmark href=\"" + second.toUtf8() + "\" added=\"2026-01-02T00:00:00Z\"/>\n"
                            "  <bookmark href=\"https://site.test/page\" added=\"2026-01-03T00:00:00Z\"/>\n</xbel>\n";
    const QString path = home + "/recently-used.xbel";
    writeFile(path, xbel);

    // Rows come back in file order; both local files caption as the bare file name, while the web
    // address captions as itself.
    const QList<RecentDocuments::Entry> rows = RecentDocuments::read(path);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].caption, QStringLiteral("Report 1.txt"));
    EXPECT_EQ(rows[1].caption, QStringLiteral("Report 1.txt"));
    EXPECT_EQ(rows[2].caption, QStringLiteral("https://site.test/page"));

    // remove takes a list of hrefs and returns an empty string on success; the malformed case
    // below shows it returns non-empty text on failure.
    EXPECT_EQ(RecentDocuments::remove({rows[0].href}, path), QString());
    const QList<RecentDocuments::Entry> left = RecentDocuments::read(path);
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].href, second);
    EXPECT_EQ(left[1].href, QStringLiteral("https://site.test/page"));
    // The owner attribute appeared only inside the first bookmark's nested info element, so its
    // absence shows the whole element was removed, not just its href.
    EXPECT_FALSE(readFile(path).contains("freedesktop"));  // the whole bookmark went
    EXPECT_EQ(readFile(home + "/decoy/Report 1.txt"), "doc");
    expectDecoyUntouched();

    // Truncated XML: read yields no rows, remove reports an error, and the file stays
    // byte-for-byte as written.
    writeFile(path, "<xbel><bookmark href=\"x\">");
    EXPECT_TRUE(RecentDocuments::read(path).isEmpty());
    EXPECT_NE(RecentDocuments::remove({"x"}, path), QString());
    EXPECT_EQ(readFile(path), "<xbel><bookmark href=\"x\">");
    // A list file that does not exist reads as empty rather than failing.
    EXPECT_TRUE(RecentDocuments::read(home + "/missing.xbel").isEmpty());
}
