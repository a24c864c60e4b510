/*
 * Checks how AccessRules decides whether a client address is refused, and how it stores its rows
 * in a file. A rule set is built by setting a mode and appending From/To rows. It is then asked
 * through accessDenied, which takes the mode into account, and through IsBlockedAddress, which
 * judges the list alone. The file tests save a list, load it back and compare rows. They also
 * cover odd line ends, an odd last line, a missing file and raw bytes.
 */
#include "proxy_server/AccessRules.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// Sets the mode before appending the rows. Returns the rule set by value, so each case gets a
// fresh one.
AccessRules rulesWith(AccessMode mode, const QList<AccessRule>& rows)
{
    AccessRules rules;
    rules.setMode(mode);
    for (const AccessRule& row : rows)
        rules.append(row);
    return rules;
}

QList<AccessRule> rowsOf(const AccessRules& rules)
{
    return rules.rows();
}

} // namespace

namespace cloakly {
// Defined in the cloakly namespace so that googletest finds it by argument-dependent lookup.
// Failing comparisons of AccessRule values then print as {from, to} instead of raw bytes.
void PrintTo(const AccessRule& rule, std::ostream* os)
{
    *os << '{' << rule.from.toStdString() << ", " << rule.to.toStdString() << '}';
}
} // namespace cloakly

TEST(AccessRulesTest, DecisionForEachModeAndAddress)
{
    using M = AccessMode;
    const QList<AccessRule> none;
    const QList<AccessRule> single{{"192.168.1.20", "mybox"}};
    const QList<AccessRule> lowRange{{"10.0.0.1", "10.0.0.9"}};
    const QList<AccessRule> tenRange{{"192.168.1.2", "192.168.1.10"}};
    struct Case {
        const char* name;
        M mode;
        QList<AccessRule> rows;
        const char* client;
        bool denied;
    };
    const Case cases[] = {
        {"no rules: anyone", M::NoRules, lowRange, "203.0.113.7", false},
        {"this PC: loopback", M::OnlyThisPC, none, "127.0.0.1", false},
        {"this PC: other loopback address", M::OnlyThisPC, none, "127.0.0.2", true},
        {"this PC: its LAN address", M::OnlyThisPC, none, "192.168.1.20", true},
        {"this PC: rules do not count", M::OnlyThisPC, single, "192.168.1.20", true},
        {"list: loopback with empty list", M::OnlyTheseIP, none, "127.0.0.1", false},
        {"list: anyone else with empty list", M::OnlyTheseIP, none, "10.0.0.1", true},
        {"list: listed address", M::OnlyTheseIP, single, "192.168.1.20", false},
        {"list: neighbour of listed address", M::OnlyTheseIP, single, "192.168.1.21", true},
        {"list: listed address typed with zeros", M::OnlyTheseIP, {{"192.168.001.020", ""}}, "192.168.1.20", false},
        {"list: name in From compared ignoring case", M::OnlyTheseIP, {{"FE80::1", ""}}, "fe80::1", false},
        {"range: inside", M::OnlyTheseIP, lowRange, "10.0.0.5", false},
        {"range: lower end", M::OnlyTheseIP, lowRange, "10.0.0.1", false},
        {"range: upper end", M::OnlyTheseIP, lowRange, "10.0.0.9", false},
        {"range: below", M::OnlyTheseIP, lowRange, "10.0.0.0", true},
        {"range: 10 is above 9", M::OnlyTheseIP, lowRange, "10.0.0.10", true},
        {"range: 100 is above 9", M::OnlyTheseIP, lowRange, "10.0.0.100", true},
        {"range: 3 is inside 2 to 10", M::OnlyTheseIP, tenRange, "192.168.1.3", false},
        {"range: 11 is above 10", M::OnlyTheseIP, tenRange, "192.168.1.11", true},
        {"range: across a part", M::OnlyTheseIP, {{"10.0.0.250", "10.0.1.5"}}, "10.0.1.0", false},
        {"range: past the part", M::OnlyTheseIP, {{"10.0.0.250", "10.0.1.5"}}, "10.0.2.0", true},
        {"range: top half unsigned", M::OnlyTheseIP, {{"200.0.0.1", "255.255.255.254"}}, "240.1.2.3", false},
        {"range: below the top half", M::OnlyTheseIP, {{"200.0.0.1", "255.255.255.254"}}, "100.0.0.1", true},
        {"range: ends given reversed admit nothing", M::OnlyTheseIP, {{"10.0.0.9", "10.0.0.1"}}, "10.0.0.5", true},
        {"machine name that is an address makes a range", M::OnlyTheseIP, {{"10.0.0.1", "10.0.0.50"}}, "10.0.0.20", false},
        {"second row admits", M::OnlyTheseIP, {{"1.1.1.1", "pc"}, {"10.0.0.1", "10.0.0.9"}}, "10.0.0.2", false},
        {"broken row admits nothing", M::OnlyTheseIP, {{"10.0.0", "10.0.0.9"}}, "10.0.0.2", true},
        {"IPv6 client is outside every range", M::OnlyTheseIP, {{"0.0.0.1", "255.255.255.255"}}, "::1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccessRules rules = rulesWith(c.mode, c.rows);
        EXPECT_EQ(rules.accessDenied(QString::fromLatin1(c.client)), c.denied);
        // The list's own verdict ignores the mode.
        if (c.mode == M::OnlyTheseIP) {
            EXPECT_EQ(rules.IsBlockedAddress(QString::fromLatin1(c.client)), c.denied);
        }
    }
}

TEST(AccessRulesTest, PeerAddressesAreJudgedInTheirIPv4Form)
{
    const AccessRules rules = rulesWith(AccessMode::OnlyThisPC, {});
    EXPECT_FALSE(rules.accessDenied(QHostAddress("127.0.0.1")));
    EXPECT_FALSE(rules.accessDenied(QHostAddress("::ffff:127.0.0.1")));
    EXPECT_TRUE(rules.accessDenied(QHostAddress("127.0.0.2")));
    EXPECT_TRUE(rules.accessDenied(QHostAddress("::1")));
}

TEST(AccessRulesTest, ChangesApplyToTheNextDecision)
{
    AccessRules rules = rulesWith(AccessMode::OnlyTheseIP, {{"10.0.0.1", "10.0.0.9"}});
    EXPECT_FALSE(rules.accessDenied(QStringLiteral("10.0.0.5")));
    rules.replace(0, {"10.0.0.6", "10.0.0.9"});
    EXPECT_TRUE(rules.accessDenied(QStringLiteral("10.0.0.5")));
    rules.append({"10.0.0.5", "pc"});
    EXPECT_FALSE(rules.accessDenied(QStringLiteral("10.0.0.5")));
    rules.removeAt(1);
    EXPECT_TRUE(rules.accessDenied(QStringLiteral("10.0.0.5")));
    rules.setMode(AccessMode::NoRules);
    EXPECT_FALSE(rules.accessDenied(QStringLiteral("10.0.0.5")));
}

// Only four dotted numbers, each 0 to 255, are storable. An all-zero address is refused even when
// written with padded zeros. Empty text, letters, empty parts and a fifth part are refused too.
TEST(AccessRulesTest, StorableAddresses)
{
    const struct {
        const char* text;
        bool storable;
    } cases[] = {
        {"192.168.1.5", true}, {"1.0.0.0", true},   {"0.0.0.0", false},   {"000.000.000.000", false},
        {"0.0.0.1", true},     {"10.1..", false},   {"256.1.1.1", false}, {"", false},
        {"a.b.c.d", false},    {"1.2.3.4.5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AccessRules::isStorableAddress(QString::fromLatin1(c.text)), c.storable);
    }
}

TEST(AccessRulesTest, FileRoundTripWritesPairsWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AccessRules::FileName);
    AccessRules rules = rulesWith(AccessMode::OnlyTheseIP,
                                  {{"192.168.1.2", "192.168.1.10"}, {"10.0.0.7", ""}, {"10.0.0.8", "Front Desk"}});
    // save returns an empty string on success and an error text on failure.
    ASSERT_EQ(rules.save(path), QString());
    // Each row becomes two lines, From then To, each ending CRLF. An empty To still writes its
    // empty line, which keeps the pairs aligned.
    EXPECT_EQ(readFile(path), QByteArray("192.168.1.2\r\n192.168.1.10\r\n10.0.0.7\r\n\r\n10.0.0.8\r\nFront Desk\r\n"));

    AccessRules loaded;
    loaded.load(path);
    EXPECT_EQ(rowsOf(loaded), rowsOf(rules));
    EXPECT_FALSE(loaded.IsBlockedAddress(QStringLiteral("192.168.1.3")));
}

TEST(AccessRulesTest, LoadTakesPairsFromAnyLineEndsAndDropsAnOddLastLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AccessRules::FileName);
    writeFile(path, "10.0.0.1\r10.0.0.9\n10.0.0.20\r\nbox\r\n10.0.0.30");
    AccessRules rules = rulesWith(AccessMode::OnlyTheseIP, {{"1.2.3.4", "old"}});
    rules.load(path);
    EXPECT_EQ(rowsOf(rules), (QList<AccessRule>{{"10.0.0.1", "10.0.0.9"}, {"10.0.0.20", "box"}}));
    EXPECT_TRUE(rules.accessDenied(QStringLiteral("10.0.0.30")));
    EXPECT_TRUE(rules.accessDenied(QStringLiteral("1.2.3.4")));  // replaced, not merged

    // A file that cannot be read leaves the list empty; it does not keep the previous rows.
    rules.load(dir.filePath("missing.Cfg"));
    EXPECT_TRUE(rules.rows().isEmpty());
}

TEST(AccessRulesTest, EmptyListDeletesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AccessRules::FileName);
    writeFile(path, "10.0.0.1\r\npc\r\n");
    AccessRules rules;
    rules.load(path);
    rules.removeAt(0);
    // Saving an empty list removes the file instead of writing an empty one.
    EXPECT_EQ(rules.save(path), QString());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(rules.save(path), QString());  // already gone is fine
}

TEST(AccessRulesTest, SaveReportsAFailure)
{
    QTemporaryDir dir;
    const AccessRules rules = rulesWith(AccessMode::OnlyTheseIP, {{"10.0.0.1", "pc"}});
    // A path inside a folder that does not exist makes save return a non-empty message.
    EXPECT_NE(rules.save(dir.filePath("no-such-folder/" + QString(AccessRules::FileName))), QString());
}

TEST(AccessRulesTest, HostileFileBytesLoadAndSurviveASave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AccessRules::FileName);
    // The explicit length of 12 keeps the NUL byte and the "x" after it in the first line.
    QByteArray bytes("10.0.0.1\0x\r\n", 12);
    bytes += QByteArray("\xff\xfe<script>\r\n");
    bytes += QByteArray(1 << 20, 'A') + "\n";
    bytes += "10.0.0.2\r\n";
    bytes += "\r\n\r\n";  // an empty row
    writeFile(path, bytes);

    AccessRules rules;
    rules.setMode(AccessMode::OnlyTheseIP);
    rules.load(path);
    // The six lines pair up as three rows. Row 0 is the NUL-bearing From with the second line. Row
    // 1 is the 1 MiB line with 10.0.0.2. Row 2 is the two empty lines.
    ASSERT_EQ(rules.rows().size(), 3);
    EXPECT_EQ(rules.rows()[0].from, QString::fromLatin1("10.0.0.1\0x", 10));
    EXPECT_EQ(rules.rows()[1].to, "10.0.0.2");
    // A From with a stray byte names no address.
    EXPECT_TRUE(rules.accessDenied(QStringLiteral("10.0.0.1")));
    // An empty client address is refused too.
    EXPECT_TRUE(rules.accessDenied(QStringLiteral("")));

    // Every byte is kept, and a line break inside a value cannot shift the pairs.
    rules.append({"10.0.0.3", "two\r\nlines"});
    ASSERT_EQ(rules.save(path), QString());
    AccessRules again;
    again.load(path);
    ASSERT_EQ(again.rows().size(), 4);
    EXPECT_EQ(again.rows()[0], rules.rows()[0]);
    EXPECT_EQ(again.rows()[1], rules.rows()[1]);
    // The CR and LF inside the To each come back as a space. The saved value stays on one line, so
    // the file still loads as four rows.
    EXPECT_EQ(again.rows()[3], (AccessRule{"10.0.0.3", "two  lines"}));
}
