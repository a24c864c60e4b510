/*
 * Checks, case by case, how SplitUrl breaks an address into scheme, user, password, host, port and
 * path, and which texts PortNumber accepts as a port number.
 */
#include "net/SplitUrl.h"

#include <QString>

#include <gtest/gtest.h>

using namespace cloakly;

TEST(SplitUrl, Cases)
{
    // Each row pairs an input with its six expected parts; rows without a scheme show that a bare
    // host:port, a lone path or "*" is still split, and the bracketed host comes back without its
    // brackets.
    const struct {
        const char* url;
        UrlParts expected;
    } cases[] = {
        {"http://h/a?b=1", {"http", "", "", "h", "", "/a?b=1"}},
        {"http://u:p@h:8000/x", {"http", "u", "p", "h", "8000", "/x"}},
        {"http://u:p:q@a@h", {"http", "u", "p:q@a", "h", "", ""}},  // first colon, last at sign
        {"/only/path", {"", "", "", "", "", "/only/path"}},
        {"h:443", {"", "", "", "h", "443", ""}},
        {"*", {"", "", "", "*", "", ""}},
        {"h?q=1", {"", "", "", "h", "", "?q=1"}},
        {"http://[::1]:8080/x", {"http", "", "", "::1", "8080", "/x"}},
        {"", {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the failing input to every message from the six checks below, so one
        // loop can cover all rows.
        SCOPED_TRACE(c.url);
        const UrlParts p = SplitUrl(c.url);
        EXPECT_EQ(p.scheme, c.expected.scheme);
        EXPECT_EQ(p.user, c.expected.user);
        EXPECT_EQ(p.password, c.expected.password);
        EXPECT_EQ(p.host, c.expected.host);
        EXPECT_EQ(p.port, c.expected.port);
        EXPECT_EQ(p.path, c.expected.path);
    }
}

TEST(PortNumber, DigitsFrom1To65535Only)
{
    // -1 means no port: zero, values past 65535, empty text, a sign, whitespace on either side and
    // trailing letters are refused, while leading zeros are allowed, so "065535" gives 65535.
    const std::pair<const char*, int> cases[] = {{"80", 80},  {"065535", 65535}, {"65535", 65535}, {"0", -1},
                                                  {"99999999999", -1}, {"", -1},     {" 80", -1},      {"80\v", -1},
                                                  {"+80", -1},  {"8x", -1},    {"00080", 80}};
    for (const auto& [text, port] : cases) {
        const std::optional<quint16> parsed = cloakly::PortNumber(QString::fromLatin1(text));
        EXPECT_EQ(parsed ? int(*parsed) : -1, port) << text;
    }
}
