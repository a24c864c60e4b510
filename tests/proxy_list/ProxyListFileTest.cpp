/*
 * Tests the proxy list file and the favourites file. The list file stores each record as eight
 * lines in field order, each ending in CRLF, and reads back only complete groups of eight,
 * whatever the line ends. The favourites file stores one line per favourite. Each test writes into
 * a temporary directory owned by the fixture, so files never outlive a test. save returns an empty
 * string on success, and saving an empty list or no favourites deletes the file.
 */
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListFile.h"
#include "proxy_list/ProxyListModel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// A full record, one with empty and single-space fields, and one with an empty address; saving and
// loading must keep every field exactly, spaces included.
const QList<ProxyRecord> kThreeRows{
    {"10.0.0.7", "8080", "Anonymous, SSL, Tunneling", "proxy.example.de", "Germany", "3", "3", "Favorite"},
    {"10.0.0.8", "", "Unknown!", " ", " ", "0", "0", "No"},
    {"", "3128", "Transparent", "", "", "12", "2", "No"},
};

class ProxyListFileTest : public ::testing::Test {
protected:
    // Joins the fixed file name onto the fixture's temporary directory.
    QString path() const { return m_dir.filePath(ProxyListFile::FileName); }

    QTemporaryDir m_dir;
};

TEST_F(ProxyListFileTest, SavedListLoadsBackIdentical)
{
    ProxyListModel saved;
    for (const ProxyRecord& record : kThreeRows)
        saved.append(record);
    ASSERT_EQ(ProxyListFile::save(path(), saved.records()), QString());

    EXPECT_TRUE(readFile(path()).startsWith("10.0.0.7\r\n8080\r\nAnonymous, SSL, Tunneling\r\nproxy.example.de\r\n"
                                            "Germany\r\n3\r\n3\r\nFavorite\r\n10.0.0.8\r\n\r\nUnknown!\r\n \r\n \r\n"));
    EXPECT_TRUE(readFile(path()).endsWith("\r\n2\r\nNo\r\n"));

    ProxyListModel loaded;
    loaded.setRecords(ProxyListFile::load(path()));
    EXPECT_EQ(loaded.records(), kThreeRows);
    for (int row = 0; row < loaded.rowCount(); ++row)
        EXPECT_EQ(loaded.data(loaded.index(row, 0), ProxyListModel::StatusRole), kThreeRows[row].Status.toInt());
}

TEST_F(ProxyListFileTest, ReadsCompleteGroupsOfEightLines)
{
    const QByteArray record = "10.0.0.7\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n1\r\nNo\r\n";
    // A short trailing group is dropped. A missing final line end or one empty last line changes
    // nothing, and CRLF, LF and CR may mix freely.
    const struct {
        const char* name;
        QByteArray bytes;
        int records;
    } cases[] = {
        {"16 lines", record + record, 2},
        {"17 lines, empty last one", record + record + "\r\n", 2},
        {"no final line end", record + record.chopped(2), 2},
        {"15 lines", record + record.chopped(4), 1},
        {"LF only", QByteArray(record).replace("\r\n", "\n"), 1},
        {"CR only", QByteArray(record).replace("\r\n", "\r"), 1},
        {"mixed", "10.0.0.7\n80\rUnknown!\r\n \n \r0\n1\r\nNo", 1},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ProxyRecord> records = ProxyListFile::parse(c.bytes);
        ASSERT_EQ(records.size(), c.records);
        if (c.records > 0) {
            EXPECT_EQ(records[0], (ProxyRecord{"10.0.0.7", "80", "Unknown!", " ", " ", "0", "1", "No"}));
        }
    }
    // LF CR is two line ends, not one.
    EXPECT_EQ(ProxyListFile::parse("a\n\rb\nc\nd\ne\nf\ng\nh\n").size(), 1);
    // The empty line between LF and CR becomes the Port, shifting every later field by one and
    // leaving the ninth line "h" with no record.
    EXPECT_EQ(ProxyListFile::parse("a\n\rb\nc\nd\ne\nf\ng\nh\n")[0].Port, "");
}

TEST_F(ProxyListFileTest, StatusOutsideTheCodesLoadsAsUnchecked)
{
    // Only the status texts the codes use survive; a sign, a space or a leading zero also loads as
    // "0".
    for (const char* status : {"4", "-1", "x", "", " 3", "03"}) {
        SCOPED_TRACE(status);
        const QList<ProxyRecord> records = ProxyListFile::parse(
            QByteArray("a\r\n1\r\nf\r\nd\r\nc\r\n0\r\n" + QByteArray(status) + "\r\nNo\r\n"));
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].Status, "0");
    }
}

TEST_F(ProxyListFileTest, LineBreaksInsideFieldsDoNotShiftLaterRecords)
{
    QList<ProxyRecord> records = kThreeRows;
    // On save, each CR or LF inside a field becomes a space (two for CRLF), so every record stays
    // eight lines and the third record loads unchanged.
    records[0].Domain = "two\r\nlines";
    records[1].Country = "cr\ronly";
    ASSERT_EQ(ProxyListFile::save(path(), records), QString());

    const QList<ProxyRecord> loaded = ProxyListFile::load(path());
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].Domain, "two  lines");
    EXPECT_EQ(loaded[1].Country, "cr only");
    EXPECT_EQ(loaded[2], kThreeRows[2]);
}

TEST_F(ProxyListFileTest, EmptyListDeletesTheFile)
{
    // A missing file loads as an empty list.
    EXPECT_TRUE(ProxyListFile::load(path()).isEmpty());
    EXPECT_EQ(ProxyListFile::save(path(), {}), QString());
    EXPECT_FALSE(QFile::exists(path()));

    // Even an existing file is removed rather than left with stale rows.
    writeFile(path(), "stale");
    EXPECT_EQ(ProxyListFile::save(path(), {}), QString());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ProxyListFileTest, FavoritesLoadSaveAndCompareIgnoringCase)
{
    const QString favorites = m_dir.filePath(FavoriteProxyList::FileName);
    EXPECT_TRUE(FavoriteProxyList::load(favorites).isEmpty());

    // Lines are split at CR, LF or CRLF and kept as written, spaces and capitals included.
    writeFile(favorites, "10.0.0.7:8080,proxy.example.de,Germany\n10.0.0.8:80, , \rHOST.EXAMPLE.COM:3128,,\r\n");
    FavoriteProxyList list = FavoriteProxyList::load(favorites);
    EXPECT_EQ(list.lines(), (QStringList{"10.0.0.7:8080,proxy.example.de,Germany", "10.0.0.8:80, , ",
                                         "HOST.EXAMPLE.COM:3128,,"}));

    // Lines compare ignoring case but not spacing, so ", , " and ",," differ.
    EXPECT_TRUE(list.contains(u"10.0.0.7:8080,PROXY.example.DE,germany"));
    EXPECT_FALSE(list.contains(u"10.0.0.8:80,,"));
    // add returns false for a line already present in another case; remove returns whether a line
    // was found.
    EXPECT_FALSE(list.add("host.example.com:3128,,"));
    EXPECT_TRUE(list.add("10.0.0.9:80, , "));
    EXPECT_TRUE(list.remove(u"10.0.0.7:8080,Proxy.Example.De,Germany"));
    EXPECT_FALSE(list.remove(u"10.0.0.7:8080,proxy.example.de,Germany"));

    ASSERT_EQ(list.save(favorites), QString());
    // Lines are saved in list order, the added one last, each followed by CRLF.
    EXPECT_EQ(readFile(favorites), "10.0.0.8:80, , \r\nHOST.EXAMPLE.COM:3128,,\r\n10.0.0.9:80, , \r\n");

    list.clear();
    ASSERT_EQ(list.save(favorites), QString());
    EXPECT_FALSE(QFile::exists(favorites));
}

} // namespace
