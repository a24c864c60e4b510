/*
 * Tests the proxy list commands that sit between parsing and the list model. They cover reading
 * pairs from files and from found text, adding rows without duplicates, reading and writing
 * favourite lines, keeping favourites and each row's FavoriteMark in step, and removing rows by
 * status. Each test builds a ProxyListModel, and where needed a FavoriteProxyList, runs a command
 * and checks the rows, marks or lines that result. The pairs and marks helpers flatten results
 * into strings, so a whole list compares in one EXPECT_EQ.
 */
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListCommands.h"
#include "proxy_list/ProxyListModel.h"

#include <gtest/gtest.h>

using namespace cloakly;
namespace Commands = cloakly::ProxyListCommands;

namespace {

// Joins each pair as host|port, so an empty pair shows as "|".
QStringList pairs(const QList<HostAndPort>& list)
{
    QStringList out;
    for (const HostAndPort& p : list)
        out << p.host + QLatin1Char('|') + p.port;
    return out;
}

QStringList marks(const ProxyListModel& list)
{
    QStringList out;
    for (const ProxyRecord& r : list.records())
        out << r.Address + QLatin1Char('=') + r.FavoriteMark;
    return out;
}

} // namespace

// A file's lines, whatever their ends and bytes, each become one pair (empty
// ones included); found text gives only the proxies in it.
TEST(ProxyListCommands, PairsFromFilesAndText)
{
    // Lines end at CRLF, a lone CR or a lone LF. Spaces around host and port are trimmed, the
    // scheme, user part and path dropped, and letter case kept. The blank line from "\n\n" gives
    // the pair "|", and the NUL inside "bad\0line" stays in the host.
    static const char bytes[] = "10.0.0.1:80\r\n 10.0.0.2 : 8080 \rhttp://user@Proxy.Example.DE:3128/path\n\nbad\0line:1\n";
    // Subtracting one leaves off the literal's closing NUL while keeping the one inside it.
    const QByteArray file(bytes, sizeof bytes - 1);
    EXPECT_EQ(pairs(Commands::pairsFromFile(file)),
              (QStringList{"10.0.0.1|80", "10.0.0.2|8080", "Proxy.Example.DE|3128", "|", QString::fromLatin1("bad\0line|1", 10)}));
    EXPECT_EQ(pairs(Commands::pairsFromText("use 10.0.0.1:80, or proxy.example.de port 3128!")),
              (QStringList{"10.0.0.1|80", "proxy.example.de|3128"}));

    // One 50 MB line without a line end is one pair, read without a crash.
    QByteArray huge(50 * 1024 * 1024, 'x');
    // There is no line end anywhere, so all 50 MB plus ":80" form one line and one pair.
    huge.append(":80");
    const QList<HostAndPort> big = Commands::pairsFromFile(huge);
    ASSERT_EQ(big.size(), 1);
    EXPECT_EQ(big.first().port, QStringLiteral("80"));
}

// Handing rows over adds each address once, whatever its letter case, and
// nothing already in the list.
TEST(ProxyListCommands, AppendNewDropsDuplicatesIgnoringCase)
{
    ProxyListModel list;
    list.append({.Address = "Proxy.Example.DE", .Port = "80"});
    const int added = Commands::appendNew(list, {{"proxy.example.de", "8080", "x", ""},
                                                 {"10.0.0.1", "80", "Unknown!", ""},
                                                 {"10.0.0.1", "81", "Unknown!", ""},
                                                 {"HOST.example.com", "80", "host.example.com", "Commercial"},
                                                 {"host.EXAMPLE.com", "80", "", ""}});
    EXPECT_EQ(added, 2);
    ASSERT_EQ(list.rowCount(), 3);
    // A new row gets Features "Unknown!", Domain and Country as given in the third and fourth
    // values (an empty one stays empty), Speed and Status "0", and mark "No".
    EXPECT_EQ(list.record(1), (ProxyRecord{"10.0.0.1", "80", "Unknown!", "Unknown!", "", "0", "0", "No"}));
    EXPECT_EQ(list.record(2).Address, QStringLiteral("HOST.example.com"));
}

// Favourite lines taken apart at the first ":" and the next two ",".
TEST(ProxyListCommands, FavoriteLinesRoundTrip)
{
    const struct {
        const char* line;
        DefinedProxy proxy;
    } cases[] = {
        {"10.0.0.1:80,host.example.de,Germany", {"10.0.0.1", "80", "host.example.de", "Germany"}},
        {"10.0.0.1:80, , ", {"10.0.0.1", "80", " ", " "}},
        {"10.0.0.1:80,a,Korea, Republic of", {"10.0.0.1", "80", "a", "Korea, Republic of"}},
        {"10.0.0.1:80", {"10.0.0.1", "80", "", ""}},
        {"nocolon", {"nocolon", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Commands::splitFavoriteLine(QString::fromLatin1(c.line)), c.proxy);
    }
    // favoriteLine rebuilds the exact line, commas in the country included.
    EXPECT_EQ(Commands::favoriteLine(cases[2].proxy), QStringLiteral("10.0.0.1:80,a,Korea, Republic of"));
}

// Adding, removing and organizing favourites keep the marks and the lines in step.
TEST(ProxyListCommands, FavoritesAndTheirMarks)
{
    ProxyListModel list;
    list.append({.Address = "10.0.0.1", .Port = "80"});
    list.append({.Address = "10.0.0.2", .Port = "81", .Status = "3"});
    FavoriteProxyList favorites;
    // Row 1 is listed twice but gives one line. The blank " " Domain and Country defaults make
    // each line end in ", , ".
    Commands::addToFavorites(list, favorites, {0, 1, 1});
    EXPECT_EQ(favorites.lines(), (QStringList{"10.0.0.1:80, , ", "10.0.0.2:81, , "}));
    EXPECT_EQ(marks(list), (QStringList{"10.0.0.1=Favorite", "10.0.0.2=Favorite"}));

    // Removal drops the line and sets the mark to "No" but leaves the row's status alone.
    Commands::removeFromFavorites(list, favorites, 1);
    EXPECT_EQ(favorites.lines(), (QStringList{"10.0.0.1:80, , "}));
    EXPECT_EQ(marks(list), (QStringList{"10.0.0.1=Favorite", "10.0.0.2=No"}));
    EXPECT_EQ(list.status(1), ProxyStatus::Anonymous);

    Commands::replaceFavorites(list, favorites, {{"10.0.0.2", "81", "b.example.de", "Germany"}, {"10.9.9.9", "1", "", ""}});
    EXPECT_EQ(favorites.lines(), (QStringList{"10.0.0.2:81,b.example.de,Germany", "10.9.9.9:1,,"}));
    EXPECT_EQ(marks(list), (QStringList{"10.0.0.1=No", "10.0.0.2=Favorite"}));

    Commands::replaceFavorites(list, favorites, {});
    EXPECT_TRUE(favorites.isEmpty());
    EXPECT_EQ(marks(list), (QStringList{"10.0.0.1=No", "10.0.0.2=No"}));
}

TEST(ProxyListCommands, RemoveWithStatus)
{
    ProxyListModel list;
    // Addresses repeat where statuses do, which removal by status does not depend on.
    for (const char* status : {"1", "2", "3", "1", "0", "2"})
        list.append({.Address = QStringLiteral("10.0.0.") + QLatin1String(status), .Port = "80", .Status = status});
    // The first call removes both "1" rows, the second both "2" rows, and the rest keep their old
    // order.
    Commands::removeWithStatus(list, ProxyStatus::Down);
    Commands::removeWithStatus(list, ProxyStatus::Transparent);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.record(0).Status, QStringLiteral("3"));
    EXPECT_EQ(list.record(1).Status, QStringLiteral("0"));
}
