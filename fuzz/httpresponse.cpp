// The HTTP client's response reader on arbitrary bytes in arbitrary pieces.
//
// Input: one byte of flags (bit 0: the stream ends after the bytes; bit 1: a
// CONNECT answer, head only; bits 2-7: a body limit of that many bytes times
// 7, none when 0), one byte n and n & 15 piece lengths (each byte + 1, used in
// turn), then what the server sent.

#include "FuzzSupport.h"

#include "net/HttpResponseParser.h"

#include <QList>

using namespace cloakly;
using cloakly::fuzz::guarded;
using Parser = HttpResponseParser;

namespace {

struct Input {
    bool streamEnds = false;
    bool headOnly = false;
    qint64 maxBody = -1;
    QList<int> cuts;
    QByteArray wire;
};

Input split(const uint8_t* data, size_t size)
{
    Input in;
    size_t pos = 0;
    if (pos < size) {
        const uint8_t flags = data[pos++];
        in.streamEnds = flags & 1;
        in.headOnly = flags & 2;
        in.maxBody = (flags >> 2) == 0 ? -1 : qint64(flags >> 2) * 7;
    }
    const int count = pos < size ? data[pos++] & 15 : 0;
    for (int i = 0; i < count && pos < size; ++i)
        in.cuts.append(data[pos++] + 1);
    in.wire = fuzz::bytes(data + pos, size - pos);
    return in;
}

struct Outcome {
    Parser::Status status = Parser::Status::NeedMore;
    Parser::Error error = Parser::Error::None;
    QByteArray header;
    QByteArray body;
    qsizetype consumed = 0;
    Parser::Framing framing = Parser::Framing::None;
    qint64 length = -1;
};

// Feeds the pieces and checks what holds after every call.
Outcome run(const QList<QByteArray>& parts, bool streamEnds, qint64 maxBody, bool headOnly)
{
    Parser parser(maxBody, headOnly);
    Outcome out;
    qint64 fed = 0;
    int heads = 0;
    for (const QByteArray& part : parts) {
        const Parser::Status before = parser.status();
        const Parser::Result r = guarded("HttpResponseParser::feed", [&] { return parser.feed(part); });
        fed += part.size();
        FUZZ_CHECK(r.consumed >= 0 && r.consumed <= part.size());
        // Body bytes come out of the bytes taken, never from anywhere else.
        FUZZ_CHECK(r.body.size() <= r.consumed);
        FUZZ_CHECK(r.status == parser.status());
        if (before != Parser::Status::NeedMore) {
            // Once over, it stays over and takes nothing more.
            FUZZ_CHECK(r.status == before && r.consumed == 0 && r.body.isEmpty() && !r.headerReady);
        }
        if (r.status == Parser::Status::NeedMore)
            FUZZ_CHECK(r.consumed == part.size());
        heads += r.headerReady ? 1 : 0;
        out.body += r.body;
        out.consumed += r.consumed;
        FUZZ_CHECK(out.body.size() <= fed);
        FUZZ_CHECK(parser.bodyBytes() == out.body.size());
    }
    if (streamEnds) {
        const Parser::Result r = guarded("HttpResponseParser::finish", [&] { return parser.finish(); });
        FUZZ_CHECK(r.body.isEmpty());
        FUZZ_CHECK(r.status != Parser::Status::NeedMore);
    }
    out.status = parser.status();
    out.error = parser.error();
    FUZZ_CHECK((out.status == Parser::Status::Failed) == (out.error != Parser::Error::None));
    out.header = parser.header();
    out.framing = parser.framing();
    out.length = parser.contentLength();

    FUZZ_CHECK(heads == (parser.headerDone() ? 1 : 0));
    if (parser.headerDone()) {
        FUZZ_CHECK(out.header.startsWith("HTTP/"));
        FUZZ_CHECK(out.header.size() <= Parser::kMaxHeaderBytes);
        FUZZ_CHECK(out.header.endsWith("\n\n") || out.header.endsWith("\n\r\n"));
        FUZZ_CHECK(parser.statusCode() >= 200 && parser.statusCode() <= 999);
    } else {
        FUZZ_CHECK(out.body.isEmpty());
        FUZZ_CHECK(parser.statusCode() == 0);
    }
    if (maxBody >= 0)
        FUZZ_CHECK(out.body.size() <= maxBody);
    if (headOnly)
        FUZZ_CHECK(out.body.isEmpty());
    if (out.framing == Parser::Framing::Length) {
        // A Content-Length body delivers exactly that many bytes, or says why not.
        FUZZ_CHECK(out.length >= 0 && out.body.size() <= out.length);
        if (out.status == Parser::Status::Complete)
            FUZZ_CHECK(out.body.size() == out.length);
        if (streamEnds && out.body.size() < out.length)
            FUZZ_CHECK(out.status == Parser::Status::Failed);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input in = split(data, size);

    // However the bytes fall, the same answer.
    const Outcome cut = run(cloakly::fuzz::pieces(in.wire, in.cuts), in.streamEnds, in.maxBody, in.headOnly);
    const Outcome whole = run({in.wire}, in.streamEnds, in.maxBody, in.headOnly);
    FUZZ_CHECK(cut.status == whole.status);
    FUZZ_CHECK(cut.error == whole.error);
    FUZZ_CHECK(cut.header == whole.header);
    FUZZ_CHECK(cut.body == whole.body);
    if (whole.status == Parser::Status::Complete)
        FUZZ_CHECK(cut.consumed == whole.consumed);

    // The bytes as the body of a well-framed response come back whole, with
    // what follows left over.
    const QByteArray next = "HTTP/1.1 200 OK\r\n";
    const QByteArray byLength = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(in.wire.size())
                                + "\r\n\r\n" + in.wire + next;
    const Outcome length = run(cloakly::fuzz::pieces(byLength, in.cuts), false, -1, false);
    FUZZ_CHECK(length.status == Parser::Status::Complete);
    FUZZ_CHECK(length.body == in.wire);
    FUZZ_CHECK(length.consumed == byLength.size() - next.size());

    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const QByteArray& piece : cloakly::fuzz::pieces(in.wire, in.cuts)) {
        if (!piece.isEmpty())
            chunked += QByteArray::number(piece.size(), 16) + ";x=y\r\n" + piece + "\r\n";
    }
    chunked += "0\r\nTrailer: t\r\n\r\n";
    const Outcome reframed = run(cloakly::fuzz::pieces(chunked + next, in.cuts), false, in.maxBody, false);
    if (in.maxBody < 0 || in.wire.size() <= in.maxBody) {
        FUZZ_CHECK(reframed.status == Parser::Status::Complete);
        FUZZ_CHECK(reframed.body == in.wire);
        FUZZ_CHECK(reframed.consumed == chunked.size());
    } else {
        FUZZ_CHECK(reframed.error == Parser::Error::TooLarge);
        FUZZ_CHECK(reframed.body == in.wire.first(in.maxBody));
    }
    return 0;
}
