/*
 * Tests HistoryList, a sorted list of unique strings that is loaded from and saved to a text file,
 * one entry per line.
 */
#include "core/HistoryList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

TEST(HistoryListTest, LoadsSortedFromAnyLineEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("KeywordHistory.txt");
    // The file mixes CRLF, LF and CR-only line ends with blank lines and a final line that has no
    // line end.
    writeFile(path, "beta\r\nAlpha\n\n\rgamma\ralpha\r\n\r\ncaf\xe9");

    EXPECT_EQ(HistoryList::load(path).entries(),
              (QStringList{"Alpha", "alpha", "beta", QString::fromLatin1("caf\xe9"), "gamma"}));
    // A missing file gives an empty list instead of an error.
    EXPECT_TRUE(HistoryList::load(dir.filePath("missing.txt")).entries().isEmpty());
}

TEST(HistoryListTest, AddKeepsOrderAndSkipsCaseDuplicates)
{
    HistoryList list;
    EXPECT_TRUE(list.add("www.b.com"));
    EXPECT_TRUE(list.add("WWW.C.COM"));
    EXPECT_TRUE(list.add("www.a.com"));
    // Duplicates are found without regard to case, so the earlier spelling stays.
    EXPECT_FALSE(list.add("WWW.B.COM"));
    EXPECT_FALSE(list.add(""));
    // CR and LF each become a space, so the entry cannot break into extra lines when saved.
    EXPECT_TRUE(list.add("two\r\nlines"));  // one entry, not two lines in the file
    EXPECT_EQ(list.entries(), (QStringList{"two  lines", "www.a.com", "www.b.com", "WWW.C.COM"}));
}

TEST(HistoryListTest, SaveRewritesWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("URLHistory.txt");
    writeFile(path, "zeta\nAlpha\rold stuff that is longer than the new file\n");

    HistoryList list = HistoryList::load(path);
    list.add("middle");
    // An empty string means success, and any other string is the error text.
    EXPECT_EQ(list.save(path), QString());
    // The whole file is rewritten in sorted order with CRLF, leaving none of the old bytes behind.
    EXPECT_EQ(readFile(path), "Alpha\r\nmiddle\r\nold stuff that is longer than the new file\r\nzeta\r\n");

    // Saving an empty list still writes the file, leaving it zero bytes long.
    EXPECT_EQ(HistoryList().save(path), QString());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readFile(path), QByteArray());

    // A missing folder makes save fail with a message.
    EXPECT_FALSE(list.save(dir.filePath("missing/URLHistory.txt")).isEmpty());
}
