/*
 * Tests the helpers that turn a judge reply into address rows and then pick the active and proxy
 * addresses from those rows. JudgeReplyRows parses the echoed reply into rows. DecideActiveIp
 * compares the reported addresses with the machine's own list. LocalIpRows lists the machine's own
 * addresses and tags the dial-up one. Each test compares whole result lists, so row order and
 * every field must match.
 */
#include "analysis/IpCheck.h"

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

TEST(IpCheck, JudgeReplyLinesGiveTheirAddresses)
{
    const QByteArray reply = "<!Created by #Kestrune#><BR>\r\n"
                             "REMOTE_ADDR = 10.0.0.5<br>\r\n"
                             "SERVER_ADDR = 192.0.2.1<br>\n"           // the judge's own address
                             "HTTP_X_FORWARDED_FOR =1.2.3.4<br>\n"     // no separator: ".2.3.4"
                             "HTTP VIA = 203.0.113.7<br>trailing\n"   // what follows <br> stays
                             "HTTP_CLIENT_IP = 203.0.113.8<br>\r\n"
                             "REMOTE_HOST = 256.1.1.1<br>\n"
                             "NO_BREAK = 198.51.100.1\n"
                             "= 198.51.100.2<br>";
    // Only three of the nine lines become rows, kept in reply order and all labelled "Test
    // Result". The skipped lines show what the parser rejects, including the judge's own
    // SERVER_ADDR, an octet above 255 and a line without <br>. A line with an empty name still
    // keeps its address.
    const QList<IpRow> rows = JudgeReplyRows(reply);
    const QList<IpRow> expected = {
        {"10.0.0.5", "Test Result", "REMOTE_ADDR"},
        {"203.0.113.8", "Test Result", "HTTP_CLIENT_IP"},
        {"198.51.100.2", "Test Result", ""},
    };
    EXPECT_EQ(rows, expected);

    // Binary, no line ends, megabytes: no row and no crash.
    EXPECT_TRUE(JudgeReplyRows(QByteArray(3 * 1024 * 1024, '=')).isEmpty());
    // A megabyte of zero bytes followed by a malformed, non-text address must give no row and must
    // not crash.
    EXPECT_TRUE(JudgeReplyRows(QByteArray(QByteArray(1024 * 1024, '\0') + "=\xff\x01.2.3.4<br>")).isEmpty());
    EXPECT_TRUE(JudgeReplyRows("").isEmpty());
}

TEST(IpCheck, ActiveAndProxyAddressesFromWhatTheJudgeSaw)
{
    // Every reported address gets the same label and name, so the cases differ only in their
    // addresses.
    const auto rows = [](QStringList addresses) {
        QList<IpRow> r;
        for (const QString& a : addresses)
            r.append({a, "Test Result", "X"});
        return r;
    };
    struct Case {
        const char* what;
        QStringList reported;
        QStringList own;
        const char* active;
        const char* proxy;
        const char* type;
    };
    const Case cases[] = {
        {"own address: direct", {"10.0.0.5"}, {"10.0.0.5"}, "10.0.0.5", "0.0.0.0", "Direct"},
        {"behind translation", {"198.51.100.4"}, {"10.0.0.5"}, "198.51.100.4", "198.51.100.4", "Proxy"},
        {"several outside: last is the proxy, first the active",
         {"198.51.100.4", "198.51.100.5", "198.51.100.6"}, {"10.0.0.5"}, "198.51.100.4", "198.51.100.6", "Proxy"},
        {"own among them wins", {"198.51.100.4", "10.0.0.5", "198.51.100.6"}, {"10.0.0.5"}, "10.0.0.5",
         "198.51.100.6", "Proxy"},
        {"nothing reported", {}, {"10.0.0.5"}, "0.0.0.0", "0.0.0.0", "Unknown"},
    };
    for (const Case& c : cases) {
        const IpCheckResult r = DecideActiveIp(rows(c.reported), c.own);
        EXPECT_EQ(r.activeIP, c.active) << c.what;
        EXPECT_EQ(r.proxyIP, c.proxy) << c.what;
        EXPECT_EQ(r.connectionType, c.type) << c.what;
    }

    // With no addresses the list holds a single "Unknown!" row. The dial-up address is tagged
    // "Dial-UP" only when the third argument is true; otherwise every address is "Ethernet".
    EXPECT_EQ(LocalIpRows({}, {}, false), QList<IpRow>({{"Unknown!", "Local", ""}}));
    EXPECT_EQ(LocalIpRows({"10.0.0.5", "172.16.0.9"}, "172.16.0.9", true),
              QList<IpRow>({{"10.0.0.5", "Local", "Ethernet"}, {"172.16.0.9", "Local", "Dial-UP"}}));
    EXPECT_EQ(LocalIpRows({"172.16.0.9"}, "172.16.0.9", false), QList<IpRow>({{"172.16.0.9", "Local", "Ethernet"}}));
}

} // namespace
