// The response side of the proxy engine on arbitrary bytes: status line check,
// HTML body collection in every framing, and body decoding.
//
// Input: one byte n, then n & 15 block lengths (each byte + 1, used in turn to
// cut the body into blocks), two bytes of a fallback Content-Length (little
// endian), then what the server sent. A response head at its front is cut off
// and read as the engine reads it.

#include "FuzzSupport.h"

#include "proxy_server/BodyDecoder.h"
#include "proxy_server/HeaderOps.h"
#include "proxy_server/HtmlBodyCollector.h"

#include <QList>

#include <libdeflate.h>

#include <memory>

using namespace cloakly;
using cloakly::fuzz::guarded;
using Result = HtmlBodyCollector::Result;

namespace {

struct Input {
    QList<int> cuts;        // block lengths, used in turn
    qint64 fallbackLength;  // Content-Length when the head gives none
    QByteArray wire;
};

Input split(const uint8_t* data, size_t size)
{
    Input in;
    size_t pos = 0;
    const int count = size > 0 ? data[pos++] & 15 : 0;
    for (int i = 0; i < count && pos < size; ++i)
        in.cuts.append(data[pos++] + 1);
    in.fallbackLength = 0;
    for (int i = 0; i < 2 && pos < size; ++i)
        in.fallbackLength |= qint64(data[pos++]) << (8 * i);
    in.wire = fuzz::bytes(data + pos, size - pos);
    return in;
}

struct Outcome {
    Result result = Result::NeedMore;
    QByteArray body;
    QByteArray raw;
    QByteArray rest;  // what followed the body (Complete) or was not taken (Malformed)
    bool lastChunkSeen = false;
};

// Feeds the blocks as the engine does, stopping at the first answer other than
// NeedMore, and checks what holds after every call.
Outcome collectAll(TBodyMode mode, qint64 length, const QList<QByteArray>& parts)
{
    HtmlBodyCollector c;
    c.startBody(mode, length);
    Outcome out;
    QByteArray taken;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QByteArray data = parts[i];
        const Result r = guarded("HtmlBodyCollector::collect", [&] { return c.collect(data); });
        // Only bytes from the front are taken; the rest stays in data.
        FUZZ_CHECK(data.size() <= parts[i].size());
        FUZZ_CHECK(QByteArrayView(parts[i]).endsWith(data));
        taken += QByteArrayView(parts[i]).first(parts[i].size() - data.size());
        const qint64 held = mode == TBodyMode::Chunked ? taken.size() + c.Body.size() : taken.size();
        FUZZ_CHECK(c.heldBytes() == held);
        if (mode != TBodyMode::Chunked)
            FUZZ_CHECK(c.Body.size() == taken.size());
        if (r == Result::NeedMore) {
            FUZZ_CHECK(data.isEmpty());
            continue;
        }
        out.result = r;
        out.rest = data;
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            out.rest += parts[j];
        break;
    }
    out.body = c.Body;
    out.raw = guarded("HtmlBodyCollector::rawBytes", [&] { return c.rawBytes(); });
    FUZZ_CHECK(out.raw == taken);
    out.lastChunkSeen = c.lastChunkSeen();
    return out;
}

QByteArray chunkedWire(const QByteArray& body, const QList<int>& cuts)
{
    QByteArray wire;
    for (const QByteArray& chunk : fuzz::pieces(body, cuts))
        wire += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    return wire + "0\r\n\r\n";
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

enum class Wrap { Gzip, Zlib, Raw };

QByteArray compress(const QByteArray& in, Wrap wrap)
{
    static std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(1));
    const auto bound = libdeflate_gzip_compress_bound(compressor.get(), size_t(in.size())) + 64;
    QByteArray out(qsizetype(bound), Qt::Uninitialized);
    size_t n = 0;
    switch (wrap) {
    case Wrap::Gzip:
        n = libdeflate_gzip_compress(compressor.get(), in.constData(), size_t(in.size()), out.data(), bound);
        break;
    case Wrap::Zlib:
        n = libdeflate_zlib_compress(compressor.get(), in.constData(), size_t(in.size()), out.data(), bound);
        break;
    case Wrap::Raw:
        n = libdeflate_deflate_compress(compressor.get(), in.constData(), size_t(in.size()), out.data(), bound);
        break;
    }
    FUZZ_CHECK(n > 0);
    out.resize(qsizetype(n));
    return out;
}

std::optional<QByteArray> decode(const QByteArray& body, QByteArrayView encoding)
{
    return guarded("DecodeBody", [&] { return DecodeBody(body, encoding); });
}

void checkDecoding(const QByteArray& body)
{
    // Arbitrary bytes: any answer, but no crash.
    decode(body, "gzip");
    decode(body, "deflate");

    FUZZ_CHECK(decode(body, "") == body);
    FUZZ_CHECK(decode(body, "identity") == body);
    FUZZ_CHECK(!decode(body, "br"));

    // What a server would send for this page decodes back to it.
    FUZZ_CHECK(decode(compress(body, Wrap::Gzip), "gzip") == body);
    const qsizetype half = body.size() / 2;
    const QByteArray members = compress(body.first(half), Wrap::Gzip) + compress(body.sliced(half), Wrap::Gzip);
    FUZZ_CHECK(decode(members, "gzip") == body);
    FUZZ_CHECK(decode(compress(body, Wrap::Zlib), "deflate") == body);
    FUZZ_CHECK(decode(compress(body, Wrap::Raw), "deflate") == body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input in = split(data, size);

    QByteArray stream = in.wire;
    qint64 length = in.fallbackLength;
    if (guarded("IsResponseHeader", [&] { return IsResponseHeader(in.wire); })) {
        // The head ends at the first blank line, as the engine cuts it.
        const qsizetype end = in.wire.indexOf("\r\n\r\n");
        FUZZ_CHECK(end >= 0);
        const QByteArray header = in.wire.left(end + 2);
        stream = in.wire.mid(end + 4);
        const qint64 fromHead = guarded("ContentLengthValue", [&] {
            return ContentLengthValue(GetHeaderValue(header, "Content-Length"));
        });
        if (fromHead >= 0)
            length = fromHead;
        guarded("GetHeaderValue", [&] { return GetHeaderValue(header, "Transfer-Encoding"); });
        guarded("GetHeaderValue", [&] { return GetHeaderValue(header, "Content-Encoding"); });
    }
    const QList<QByteArray> parts = fuzz::pieces(stream, in.cuts);

    // By length: exactly the first `length` bytes, the rest left over.
    const Outcome byLength = collectAll(TBodyMode::ByLength, length, parts);
    if (!parts.isEmpty() && stream.size() >= length) {
        FUZZ_CHECK(byLength.result == Result::Complete);
        FUZZ_CHECK(byLength.body == stream.first(length));
        FUZZ_CHECK(byLength.rest == stream.sliced(length));
    } else {
        FUZZ_CHECK(byLength.result == Result::NeedMore);
        FUZZ_CHECK(byLength.body == stream);
    }

    // Until close: everything, never complete.
    const Outcome untilClose = collectAll(TBodyMode::UntilClose, -1, parts);
    FUZZ_CHECK(untilClose.result == Result::NeedMore);
    FUZZ_CHECK(untilClose.body == stream);

    // Chunked: nothing lost, and the same answer however the blocks fall.
    const Outcome chunked = collectAll(TBodyMode::Chunked, -1, parts);
    FUZZ_CHECK(chunked.raw + chunked.rest == stream);
    const Outcome whole = collectAll(TBodyMode::Chunked, -1, fuzz::pieces(stream, {}));
    FUZZ_CHECK(chunked.result == whole.result);
    FUZZ_CHECK(chunked.body == whole.body);
    FUZZ_CHECK(chunked.lastChunkSeen == whole.lastChunkSeen);
    if (chunked.result == Result::Complete)
        FUZZ_CHECK(chunked.rest == whole.rest);

    // A well-framed chunked copy of the bytes gives them back, with what follows.
    const QByteArray framed = chunkedWire(stream, in.cuts);
    const Outcome reframed = collectAll(TBodyMode::Chunked, -1, fuzz::pieces(framed + "HTTP/1.1 200 OK\r\n", in.cuts));
    FUZZ_CHECK(reframed.result == Result::Complete);
    FUZZ_CHECK(reframed.body == stream);
    FUZZ_CHECK(reframed.raw == framed);
    FUZZ_CHECK(reframed.rest == "HTTP/1.1 200 OK\r\n");

    checkDecoding(stream);
    if (chunked.body != stream)
        checkDecoding(chunked.body);
    return 0;
}
