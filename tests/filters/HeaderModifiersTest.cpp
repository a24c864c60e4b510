/*
 * Tests the header modifier engine: its table of 13 rows, the helpers that remove, put and
 * normalise header lines, the request rules run by ApplyRequestModifiers and the response rules
 * run by HttpProxyRemoteHeaderAvailable. The fixture enables the engine, installs a random source
 * that returns 0, 1, 2 and so on while logging each bound, and fills the URL lists the rules
 * consult. tickOnly chooses which rows run. Request rules may edit the header, change the host and
 * the Host-line host, or produce content to answer with, while the response rules shown only edit
 * the header.
 */
#include "filters/HeaderModifiers.h"
#include "filters/UrlLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QRegularExpression>

#include <set>

using namespace cloakly;

namespace {

// What a browser sends; the handler hands the header over without its blank line.
const QByteArray kRequest = "GET / HTTP/1.1\r\n"
                            "Host: www.example.com\r\n"
                            "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\n"
                            "Accept-Language: de-DE,de;q=0.9\r\n"
                            "Referer: http://news.example.org/\r\n"
                            "If-None-Match: \"abc\"\r\n"
                            "If-Modified-Since: Tue, 01 Jan 2030 00:00:00 GMT\r\n"
                            "cookie: a=1\r\n"
                            "Pragma: cache\r\n"
                            "Connection: keep-alive\r\n";

// A typical reply carrying every header the response rules touch; the image/png type keeps the
// HTML length rule out of the way.
const QByteArray kResponse = "HTTP/1.1 200 OK\r\n"
                             "Cache-Control: max-age=60\r\n"
                             "Expires: Tue, 01 Jan 2030 00:00:00 GMT\r\n"
                             "ETag: \"abc\"\r\n"
                             "Last-Modified: Mon, 31 Dec 2029 00:00:00 GMT\r\n"
                             "Vary: Accept-Encoding\r\n"
                             "Pragma: public\r\n"
                             "Set-Cookie: a=1\r\n"
                             "Content-Type: image/png\r\n"
                             "Content-Length: 42\r\n";

// Works on a copy and replaces every occurrence of from.
QByteArray replaced(QByteArray text, const char* from, const char* to)
{
    return text.replace(from, to);
}

class HeaderModifiersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mods.setEnabled(true);
        // Counts up, so each address shows which draws produced it.
        mods.setRandomSource([this](int bound) {
            bounds.push_back(bound);
            return next++;
        });
    }

    // Adds one pattern and target pair to the list of the given kind.
    void list(UrlListKind kind, const char* pattern, const char* target = "")
    {
        lists.list(kind).append({QString::fromLatin1(pattern), QString::fromLatin1(target)});
    }

    // Clears all rows first, so an empty list turns every rule off.
    void tickOnly(std::initializer_list<int> rows)
    {
        for (int row = 0; row < kHeaderModifierCount; ++row)
            mods.setRowTicked(row, false);
        for (int row : rows)
            mods.setRowTicked(row, true);
    }

    // Holds the in/out arguments of one request pass: the header, the host to connect to, the host
    // the engine writes into the Host line, and any content to answer with instead.
    struct Request {
        QByteArray header = kRequest;
        QByteArray host = "www.example.com";
        QByteArray hdrHost = "www.example.com";
        QByteArray returnContent;
    };

    // Starts host and hdrHost at the given host, which is also passed as the host the lists are
    // matched against.
    Request request(const QByteArray& header = kRequest, const QByteArray& host = "www.example.com")
    {
        Request r;
        r.header = header;
        r.host = host;
        r.hdrHost = host;
        mods.ApplyRequestModifiers(host, r.header, r.host, r.hdrHost, r.returnContent);
        return r;
    }

    // targetHost is the host the cookie lists are matched against.
    QByteArray response(const QByteArray& header = kResponse, const QByteArray& targetHost = "www.example.com")
    {
        QByteArray data = header;
        mods.HttpProxyRemoteHeaderAvailable(targetHost, data);
        return data;
    }

    UrlLists lists;
    // Built from lists and declared after it, so lists exists before the engine is constructed.
    HeaderModifiers mods{lists};
    // Reset to 0 before each case, so the first address drawn is 0.1.2.3.
    int next = 0;
    // Every bound passed to the random source, in call order.
    std::vector<int> bounds;
};

// Pins the row order, since the tests address rules by index.
TEST(HeaderModifierTable, RowsInStoredOrder)
{
    ASSERT_EQ(kHeaderModifierCount, 13);
    EXPECT_STREQ(kHeaderModifiers[0].name, "Always Cache");
    EXPECT_STREQ(kHeaderModifiers[0].type, "In");
    EXPECT_STREQ(kHeaderModifiers[2].type, "In+Out");
    EXPECT_STREQ(kHeaderModifiers[7].name, "Add \"Client-IP\" Header Decleration");
    EXPECT_STREQ(kHeaderModifiers[12].name, "Change Accept Language");
    EXPECT_STREQ(kHeaderModifiers[4].description,
                 "This modifier will completely block connections to any host listed in your the \"AdList\" "
                 "blockfile!");
}

// RemoveHeaderLines drops every line after the first whose start matches the name ignoring case.
// So "Cookie:" removes "COOKIE: b" but not "Cookie2: c", and a name without a colon matches as a
// plain prefix. PutHeaderLine rewrites each such line as the name, a space and the value, spelled
// as the rule has it, and appends one line when nothing matches. The first line never counts as a
// match.
TEST(HeaderLineOps, RemoveAndPut)
{
    struct Case {
        const char* what;
        QByteArray header;
        bool put;
        const char* name;
        QByteArray expected;
    };
    const QByteArray twoCookies = "GET / HTTP/1.1\r\nCookie: a\r\nCOOKIE: b\r\nCookie2: c\r\nHost: h\r\n";
    const QList<Case> cases = {
        {"remove: every line, any case, not a longer name", twoCookies, false, "Cookie:",
         "GET / HTTP/1.1\r\nCookie2: c\r\nHost: h\r\n"},
        {"remove: prefix without colon", "GET / HTTP/1.1\r\nASPSESSIONIDX=1\r\nHost: h\r\n", false, "ASPSESSIONID",
         "GET / HTTP/1.1\r\nHost: h\r\n"},
        {"remove: last line", "GET / HTTP/1.1\r\nHost: h\r\nCookie: a\r\n", false, "cookie:",
         "GET / HTTP/1.1\r\nHost: h\r\n"},
        {"remove: absent", twoCookies, false, "Referer:", twoCookies},
        {"remove: first line never matches", "GET / HTTP/1.1\r\nGet: x\r\n", false, "GET", "GET / HTTP/1.1\r\n"},
        {"put: every line replaced, spelled as the rule", twoCookies, true, "Cookie:",
         "GET / HTTP/1.1\r\nCookie: XcX\r\nCookie: XcX\r\nCookie2: c\r\nHost: h\r\n"},
        {"put: appended when absent", "GET / HTTP/1.1\r\nHost: h\r\n", true, "Cookie:",
         "GET / HTTP/1.1\r\nHost: h\r\nCookie: XcX\r\n"},
        {"put: first line only", "HTTP/1.1 200 OK\r\n", true, "HTTP", "HTTP/1.1 200 OK\r\nHTTP XcX\r\n"},
    };
    for (const Case& c : cases) {
        QByteArray header = c.header;
        if (c.put)
            PutHeaderLine(header, c.name, "XcX");
        else
            RemoveHeaderLines(header, c.name);
        EXPECT_EQ(header, c.expected) << c.what;
    }
}

// LF-only endings and a missing final ending both become CRLF; existing CRLF is kept and an empty
// header stays empty.
TEST(HeaderLineOps, NormalizeEndsEveryLineInCrLf)
{
    const QList<std::pair<QByteArray, QByteArray>> cases = {
        {"GET / HTTP/1.1\r\nHost: h\r\n", "GET / HTTP/1.1\r\nHost: h\r\n"},
        {"GET / HTTP/1.1\nHost: h\n", "GET / HTTP/1.1\r\nHost: h\r\n"},
        {"GET / HTTP/1.1\r\nHost: h", "GET / HTTP/1.1\r\nHost: h\r\n"},
        {"GET / HTTP/1.1\r\nA: 1\nB: 2\r\n", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n"},
        {"", ""},
    };
    for (const auto& [in, expected] : cases) {
        QByteArray header = in;
        NormalizeHeaderLines(header);
        EXPECT_EQ(header, expected) << in.constData();
    }
}

TEST_F(HeaderModifiersTest, EachRequestRuleAloneOnATypicalHeader)
{
    list(UrlListKind::FakeCookie, "example");
    list(UrlListKind::KillCookie, "example");
    struct Case {
        int row;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {0, kRequest},
        {1, "GET / HTTP/1.1\r\n"
            "Host: www.example.com\r\n"
            "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\n"
            "Accept-Language: de-DE,de;q=0.9\r\n"
            "Referer: http://news.example.org/\r\n"
            "cookie: a=1\r\n"
            "Pragma: no-cache\r\n"
            "Connection: keep-alive\r\n"},
        {2, replaced(kRequest, "cookie: a=1", "Cookie: XcX") + "Cookie2: XcX\r\nASPSESSIONID XcX\r\n"},
        {3, replaced(kRequest, "cookie: a=1\r\n", "")},
        {7, kRequest + "Client-ip: 0.1.2.3\r\n"},
        {8, kRequest + "Forwarded: 0.1.2.3\r\n"},
        {9, kRequest + "X-Forwarded-For: 0.1.2.3\r\n"},
        {10, replaced(kRequest, "Referer: http://news.example.org/\r\n", "")},
        {11, replaced(kRequest, "User-Agent: Mozilla/5.0 (X11; Linux x86_64)", "User-Agent: Cloakly/2.0 (Win67; X; SK)")},
        {12, replaced(kRequest, "Accept-Language: de-DE,de;q=0.9", "Accept-Language: us")},
    };
    for (const Case& c : cases) {
        tickOnly({c.row});
        // Resets the counter so every address row draws 0 to 3.
        next = 0;
        const Request r = request();
        EXPECT_EQ(r.header, c.expected) << "row " << c.row;
        EXPECT_EQ(r.host, "www.example.com") << "row " << c.row;
        EXPECT_TRUE(r.returnContent.isEmpty()) << "row " << c.row;
    }
}

TEST_F(HeaderModifiersTest, ReloadAppendsPragmaWhenMissing)
{
    tickOnly({1});
    EXPECT_EQ(request("GET / HTTP/1.1\r\nHost: a\r\n").header, "GET / HTTP/1.1\r\nHost: a\r\nPragma: no-cache\r\n");
}

TEST_F(HeaderModifiersTest, CookieRulesOnlyForListedTargetHost)
{
    list(UrlListKind::FakeCookie, "Example");  // letter case counts
    list(UrlListKind::KillCookie, "other.net");
    tickOnly({2, 3});
    EXPECT_EQ(request().header, kRequest);

    const QByteArray bare = "GET / HTTP/1.1\r\nHost: www.Example.com\r\n";
    EXPECT_EQ(request(bare, "www.Example.com").header,
              QByteArray(bare + "Cookie: XcX\r\nCookie2: XcX\r\nASPSESSIONID XcX\r\n"));

    // The lists are asked about the host the handler first saw, not a redirected one.
    Request r;
    mods.ApplyRequestModifiers("www.other.net", r.header, r.host, r.hdrHost, r.returnContent);
    EXPECT_EQ(r.header, replaced(kRequest, "cookie: a=1\r\n", ""));
}

// Kill patterns match anywhere in the host, so "ads" hits "loads.example.net".
TEST_F(HeaderModifiersTest, KillUrlAnswersWithTheClosingPage)
{
    list(UrlListKind::Kill, "ads");
    tickOnly({4});
    const Request killed = request(kRequest, "loads.example.net");
    EXPECT_EQ(killed.returnContent, "<body onload=\"javascript:dummy=window.self; dummy.opener=window.self; "
                                    "dummy.close();\">\r\n</body>");
    EXPECT_TRUE(request(kRequest, "www.example.com").returnContent.isEmpty());
}

// Row 5 uses the Redirect list, where the first matching entry wins ("example" before "www"); row
// 6 uses the Alias list. Both set host and hdrHost, and an unlisted host keeps both.
TEST_F(HeaderModifiersTest, RedirectorsChangeHostAndHostLine)
{
    list(UrlListKind::Redirect, "example", "mirror.example.net");
    list(UrlListKind::Redirect, "www", "never.used");
    list(UrlListKind::Alias, "yt", "video.example.org");

    tickOnly({5});
    Request r = request();
    EXPECT_EQ(r.host, "mirror.example.net");
    EXPECT_EQ(r.hdrHost, "mirror.example.net");
    EXPECT_EQ(r.header, kRequest);  // the engine writes the Host line from hdrHost

    tickOnly({6});
    r = request(kRequest, "yt");
    EXPECT_EQ(r.host, "video.example.org");
    EXPECT_EQ(r.hdrHost, "video.example.org");

    r = request(kRequest, "plain.org");
    EXPECT_EQ(r.host, "plain.org");
    EXPECT_EQ(r.hdrHost, "plain.org");
}

TEST_F(HeaderModifiersTest, EveryRowTickedAppliesTheRulesInOrder)
{
    list(UrlListKind::FakeCookie, "example");
    list(UrlListKind::KillCookie, "example");  // killing runs after faking
    for (int row = 0; row < kHeaderModifierCount; ++row)
        mods.setRowTicked(row, true);
    const Request r = request();
    EXPECT_EQ(r.header, "GET / HTTP/1.1\r\n"
                        "Host: www.example.com\r\n"
                        "User-Agent: Cloakly/2.0 (Win67; X; SK)\r\n"
                        "Accept-Language: us\r\n"
                        "Pragma: no-cache\r\n"
                        "Connection: keep-alive\r\n"
                        "Client-ip: 0.1.2.3\r\n"
                        "Forwarded: 4.5.6.7\r\n"
                        "X-Forwarded-For: 8.9.10.11\r\n");
    EXPECT_EQ(bounds, std::vector<int>(12, 245));
}

// 1000 addresses make 4000 draws over 245 values, so every value from 0 to 244 is expected to
// appear. More than 990 distinct addresses shows that the four parts do not repeat together.
TEST_F(HeaderModifiersTest, RandomAddressPartsSpanZeroTo244)
{
    const HeaderModifiers real(lists);  // the process's random generator
    const QRegularExpression form(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$"));
    std::set<int> seen;
    std::set<QByteArray> addresses;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray address = real.randomAddress();
        addresses.insert(address);
        const auto m = form.match(QString::fromLatin1(address));
        ASSERT_TRUE(m.hasMatch()) << address.constData();
        for (int part = 1; part <= 4; ++part) {
            const int value = m.captured(part).toInt();
            ASSERT_GE(value, 0);
            ASSERT_LE(value, 244);
            seen.insert(value);
        }
    }
    EXPECT_EQ(seen.size(), 245u);  // both ends reached, nothing beyond
    EXPECT_GT(addresses.size(), 990u);
}

// With the engine off, even an LF-only header is left as it is, neither host nor answer changes,
// and an HTML response keeps its length.
TEST_F(HeaderModifiersTest, EngineOffTouchesNothing)
{
    list(UrlListKind::Kill, "example");
    list(UrlListKind::Redirect, "example", "elsewhere.net");
    for (int row = 0; row < kHeaderModifierCount; ++row)
        mods.setRowTicked(row, true);
    mods.setEnabled(false);

    const QByteArray lfOnly = "GET / HTTP/1.1\nHost: www.example.com\n";
    const Request r = request(lfOnly);
    EXPECT_EQ(r.header, lfOnly);
    EXPECT_EQ(r.host, "www.example.com");
    EXPECT_TRUE(r.returnContent.isEmpty());

    const QByteArray html = replaced(kResponse, "image/png", "text/html");
    EXPECT_EQ(response(html), html);
}

TEST_F(HeaderModifiersTest, EachResponseRuleAlone)
{
    list(UrlListKind::FakeCookie, "example");
    list(UrlListKind::KillCookie, "example");
    const QByteArray response0 = "HTTP/1.1 200 OK\r\n"
                                 "Last-Modified: Mon, 31 Dec 2029 00:00:00 GMT\r\n"
                                 "Set-Cookie: a=1\r\n"
                                 "Content-Type: image/png\r\n"
                                 "Content-Length: 42\r\n";
    struct Case {
        int row;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {0, response0},
        {1, replaced(replaced(kResponse, "ETag: \"abc\"\r\n", ""), "Last-Modified: Mon, 31 Dec 2029 00:00:00 GMT\r\n", "")},
        {2, replaced(kResponse, "Set-Cookie: a=1", "Set-cookie: XcX") + "Set-cookie2: XcX\r\nASPSESSIONID XcX\r\n"},
        {3, replaced(kResponse, "Set-Cookie: a=1\r\n", "")},
    };
    for (const Case& c : cases) {
        tickOnly({c.row});
        EXPECT_EQ(response(), c.expected) << "row " << c.row;
    }
    tickOnly({2, 3});
    EXPECT_EQ(response(kResponse, "unlisted.org"), kResponse);
    for (int row : {4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        tickOnly({row});
        EXPECT_EQ(response(), kResponse) << "row " << row;
    }
}

// The length is dropped for text/html type lines with a space after the colon, in any letter case
// and with or without a parameter. Without that space, or for other types including xhtml, the
// length stays.
TEST_F(HeaderModifiersTest, HtmlResponsesLoseTheirLengthWhateverIsTicked)
{
    tickOnly({});
    const QByteArray base = "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n";
    struct Case {
        QByteArray typeLine;
        bool lengthKept;
    };
    const QList<Case> cases = {
        {"Content-Type: text/html\r\n", false},
        {"content-type: TEXT/HTML; charset=utf-8\r\n", false},
        {"Content-Type:text/html\r\n", true},
        {"Content-Type: text/plain\r\n", true},
        {"Content-Type: application/xhtml+xml\r\n", true},
    };
    for (const Case& c : cases) {
        const QByteArray header = QByteArray(base + c.typeLine);
        EXPECT_EQ(response(header), c.lengthKept ? header : QByteArray("HTTP/1.1 200 OK\r\n" + c.typeLine))
            << c.typeLine.constData();
    }
}

} // namespace
