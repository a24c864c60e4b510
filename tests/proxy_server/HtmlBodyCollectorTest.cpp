/*
 * Checks that HtmlBodyCollector gathers an HTTP body, chunked or of a given length, however the
 * bytes are split, and that DecodeBody undoes gzip and deflate. startBody sets the mode first.
 * Each collect call returns NeedMore until the body ends and leaves any bytes past the body in the
 * buffer it was given. The result is read from Body and rawBytes.
 */
#include "proxy_server/BodyDecoder.h"
#include "proxy_server/HtmlBodyCollector.h"
#include "support/OriginServer.h"

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;

namespace {

QByteArray page(int n)
{
    QByteArray p;
    for (int i = 0; i < n; ++i)
        p += "<p>line " + QByteArray::number(i) + "</p>\n";
    return p;
}

// Feeds the body in pieces of `step` bytes and returns the result of the last call.
HtmlBodyCollector::Result feed(HtmlBodyCollector& c, const QByteArray& wire, int step, QByteArray* after)
{
    HtmlBodyCollector::Result r = HtmlBodyCollector::Result::NeedMore;
    for (qsizetype pos = 0; pos < wire.size(); pos += step) {
        QByteArray block = wire.mid(pos, step);
        r = c.collect(block);
        // Once collect stops asking for more, the tail it left in block plus the pieces never fed
        // are the bytes after the body. With step 100000 the whole wire is one block, and this
        // yields "NEXT".
        if (r != HtmlBodyCollector::Result::NeedMore) {
            *after = block + wire.mid(pos + step);
            return r;
        }
    }
    return r;
}

TEST(HtmlBodyCollector, ChunkedInAnyPiecesGivesTheSameBody)
{
    const QByteArray body = page(50);
    const QByteArray wire = OriginServer::chunked(body, 26, "ext=1") + "NEXT";
    for (int step : {1, 2, 3, 7, 64, 100000}) {
        SCOPED_TRACE(step);
        HtmlBodyCollector c;
        c.startBody(TBodyMode::Chunked, -1);
        QByteArray after;
        ASSERT_EQ(feed(c, wire, step, &after), HtmlBodyCollector::Result::Complete);
        EXPECT_EQ(c.Body, body);
        EXPECT_EQ(after, "NEXT");
        // The raw bytes are the chunked wire as it arrived, that is, the wire without the 4 bytes
        // of "NEXT".
        EXPECT_EQ(c.rawBytes(), wire.chopped(4));
    }
}

TEST(HtmlBodyCollector, ChunkSizeLines)
{
    // "1a" is hex for 26, the length of the alphabet. The 10000-digit line never ends with CR LF,
    // and the collector reports it Malformed instead of waiting for more.
    const struct {
        const char* name;
        QByteArray wire;
        HtmlBodyCollector::Result result;
        QByteArray body;
    } cases[] = {
        {"extension after a blank", "1a ext\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
         HtmlBodyCollector::Result::Complete, "abcdefghijklmnopqrstuvwxyz"},
        {"extension after a semicolon", "3;x=y\r\nabc\r\n0\r\n\r\n", HtmlBodyCollector::Result::Complete, "abc"},
        {"trailer lines", "3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", HtmlBodyCollector::Result::Complete, "abc"},
        {"not hexadecimal counts as the last chunk", "zz\r\n\r\n", HtmlBodyCollector::Result::Complete, ""},
        {"endless size line", QByteArray(10000, '1'), HtmlBodyCollector::Result::Malformed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlBodyCollector collector;
        collector.startBody(TBodyMode::Chunked, -1);
        QByteArray data = c.wire;
        EXPECT_EQ(collector.collect(data), c.result);
        if (c.result == HtmlBodyCollector::Result::Complete) {
            EXPECT_EQ(collector.Body, c.body);
        }
    }
}

TEST(HtmlBodyCollector, ByLengthStopsAtTheLengthAndKeepsTheRest)
{
    HtmlBodyCollector c;
    c.startBody(TBodyMode::ByLength, 5);
    QByteArray a = "abc";
    // Three of the five bytes have arrived. The next call takes only "de" and leaves the rest in
    // b.
    EXPECT_EQ(c.collect(a), HtmlBodyCollector::Result::NeedMore);
    QByteArray b = "deHTTP/1.1";
    EXPECT_EQ(c.collect(b), HtmlBodyCollector::Result::Complete);
    EXPECT_EQ(c.Body, "abcde");
    EXPECT_EQ(b, "HTTP/1.1");
}

TEST(BodyDecoder, Encodings)
{
    const QByteArray body = page(200);
    // Two gzip members back to back must decode to the whole body, not just the first member.
    const QByteArray twoMembers = OriginServer::gzip(body.left(100)) + OriginServer::gzip(body.mid(100));
    const struct {
        const char* encoding;
        QByteArray encoded;
        bool decodes;
    } cases[] = {
        {"gzip", OriginServer::gzip(body), true},
        {"gzip", twoMembers, true},
        {"deflate", OriginServer::deflateZlib(body), true},
        {"deflate", OriginServer::deflateRaw(body), true},
        {"", body, true},
        {"identity", body, true},
        {"gzip", OriginServer::gzip(body).left(40), false},  // truncated
        {"gzip", "not gzip at all", false},
        {"br", body, false},   // an encoding we cannot read
        {"GZIP", OriginServer::gzip(body), false},
    };
    // The rows show that "deflate" accepts both zlib-wrapped and raw streams, that an empty or
    // identity encoding passes bytes through unchanged, and that the name is matched case
    // sensitively, so "GZIP" fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto decoded = DecodeBody(c.encoded, c.encoding);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(*decoded, body);
        }
    }
}

// The size a gzip trailer claims is only a first guess: a few bytes claiming
// 256 MiB must not make a small page hold that much memory.
TEST(BodyDecoder, TrailerClaimingAHugeSizeDoesNotSizeTheBuffer)
{
    const QByteArray body = page(20);
    const QByteArray padded = OriginServer::gzip(body) + QByteArray("\x00\x00\x00\x10", 4);
    const auto decoded = DecodeBody(padded, "gzip");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, body);
    // 1 << 20 is 1 MiB, far below what the trailer claims.
    EXPECT_LT(decoded->capacity(), 1 << 20);
}

} // namespace
