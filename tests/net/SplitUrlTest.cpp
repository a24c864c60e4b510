#include "net/SplitUrl.h"

#include <gtest/gtest.h>

using namespace cloakly;

TEST(SplitUrl, Cases)
{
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
