/*
 * Table-driven checks of the header helpers on raw HTTP head bytes: reading a field's value,
 * removing or setting a field in place, and recognising complete request and response heads. Each
 * row carries a name for SCOPED_TRACE, so a failing expectation reports its row. The shared
 * kHeader sample holds a padded, an empty and a duplicated field, with the duplicate spelled in
 * two letter cases, so one input covers most lookup rules.
 */
#include "proxy_server/HeaderOps.h"

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

// Fields begin after the request line. Host has three leading spaces and X-Empty has no value. The
// two spellings of X-Lower show that matching ignores letter case and stops at the first match,
// whose value ends in a blank.
const QByteArray kHeader = "GET / HTTP/1.1\r\n"
                           "Host:   example.com\r\n"
                           "X-Empty:\r\n"
                           "x-lower: v1 \r\n"
                           "X-Lower: v2\r\n";

struct GetCase {
    const char* name;
    QByteArray header;
    const char* field;
    QByteArray expected;
};

TEST(HeaderOps, GetHeaderValue)
{
    // The expected values show the lookup rules. A name must be followed directly by its colon, so
    // X-Low does not match X-Lower. Only blanks and tabs before the value are dropped. The request
    // line is never taken as a field, and a last line without CR LF still counts.
    const GetCase cases[] = {
        {"leading blanks skipped", kHeader, "Host", "example.com"},
        {"any letter case", kHeader, "HOST", "example.com"},
        {"empty value", kHeader, "X-Empty", ""},
        {"first occurrence, trailing blank kept", kHeader, "X-LOWER", "v1 "},
        {"absent", kHeader, "Cookie", ""},
        {"first line never matches", "Host: a\r\nX: 1\r\n", "Host", ""},
        {"prefix of a longer name does not match", kHeader, "X-Low", ""},
        {"tab skipped", "GET / HTTP/1.1\r\nA:\t\tb\r\n", "A", "b"},
        {"last line without CR LF", "GET / HTTP/1.1\r\nA: b", "A", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetHeaderValue(c.header, c.field), c.expected);
    }
}

struct EditCase {
    const char* name;
    QByteArray header;
    const char* field;
    const char* value;  // nullptr: remove
    QByteArray expected;
};

TEST(HeaderOps, RemoveAndSet)
{
    const EditCase cases[] = {
        {"remove first only", kHeader, "x-lower", nullptr,
         "GET / HTTP/1.1\r\nHost:   example.com\r\nX-Empty:\r\nX-Lower: v2\r\n"},
        {"remove absent is a no-op", kHeader, "Cookie", nullptr, kHeader},
        {"set replaces leading blanks by one", "GET / HTTP/1.1\r\nHost:   old\r\n", "Host", "new",
         "GET / HTTP/1.1\r\nHost: new\r\n"},
        {"set keeps the header's spelling", "GET / HTTP/1.1\r\nhOsT: old\r\n", "Host", "new",
         "GET / HTTP/1.1\r\nhOsT: new\r\n"},
        {"set on an empty value keeps the next line", "GET / HTTP/1.1\r\nA:\r\nB: 2\r\n", "A", "1",
         "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n"},
        {"set appends when absent", "GET / HTTP/1.1\r\n", "Connection", "close",
         "GET / HTTP/1.1\r\nConnection: close\r\n"},
        {"empty Host appended", "GET / HTTP/1.1\r\n", "Host", "", "GET / HTTP/1.1\r\nHost: \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table rows are const, so each edit works on a copy.
        QByteArray h = c.header;
        if (c.value)
            SetHeaderValue(h, c.field, c.value);
        else
            RemoveHeader(h, c.field);
        EXPECT_EQ(h, c.expected);
    }
}

TEST(HeaderOps, RecognisesRequestAndResponseHeads)
{
    // Both recognisers need the whole head up to the blank line. The rows also show that the
    // method is matched case sensitively and that the version and the status code must be digits.
    const struct {
        QByteArray bytes;
        bool request;
        bool response;
    } cases[] = {
        {"GET http://h/ HTTP/1.1\r\nHost: h\r\n\r\n", true, false},
        {"CONNECT h:443 HTTP/1.0\r\n\r\n", true, false},
        {"get http://h/ HTTP/1.1\r\n\r\n", false, false},    // method is case sensitive
        {"BREW http://h/ HTTP/1.1\r\n\r\n", false, false},   // unknown method
        {"GET http://h/ HTTP/x.1\r\n\r\n", false, false},    // version digit
        {"GET http://h/ HTTP/1.1\r\nHost: h\r\n", false, false},  // no blank line yet
        {"GET /", false, false},
        {"HTTP/1.1 200 OK\r\n\r\n", false, true},
        {"HTTP/1.1 2x0 OK\r\n\r\n", false, false},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", false, false},
        {QByteArray("\0\0\0\0", 4), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(IsRequestHeader(c.bytes), c.request);
        EXPECT_EQ(IsResponseHeader(c.bytes), c.response);
    }
}

} // namespace
