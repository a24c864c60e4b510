// The engine's pure pieces on a typical request header and a typical page.
#include "proxy_server/BodyDecoder.h"
#include "proxy_server/HeaderOps.h"
#include "proxy_server/HtmlBodyCollector.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

using namespace cloakly;

namespace {

// The lines end in CRLF but the blank line that closes a header is left off; the benchmark adds it
// only for the IsRequestHeader call, and the rewrite steps work on the header without it.
const QByteArray kRequest =
    "GET http://www.example.com/news/today/index.html?lang=en&page=2 HTTP/1.1\r\n"
    "Host: www.example.com\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "Accept-Language: en-US,en;q=0.5\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Referer: http://www.example.com/news/\r\n"
    "Cookie: session=0123456789abcdef0123456789abcdef; theme=dark; consent=yes\r\n"
    "Proxy-Connection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "Cache-Control: max-age=0\r\n";

// 1200 table rows, each with a numbered link and an image; i % 17 cycles the image name, so 17
// sources repeat while the link numbers keep rows different.
QByteArray page()
{
    QByteArray p = "<html><head><title>bench</title></head><body>\n";
    for (int i = 0; i < 1200; ++i)
        p += "<tr><td><a href=\"/item/" + QByteArray::number(i) + "\">Item " + QByteArray::number(i)
             + "</a></td><td><img src=\"/img/" + QByteArray::number(i % 17) + ".gif\"></td></tr>\n";
    return p + "</body></html>\n";
}

// Compresses the page once so the decode benchmark has input. Level 6 and memLevel 8 are zlib's
// usual settings, and adding 16 to MAX_WBITS asks for a gzip wrapper instead of a zlib one.
QByteArray gzip(const QByteArray& body)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper bound on the output for these settings, so the single Z_FINISH
    // call below has room to finish the stream.
    QByteArray out(int(deflateBound(&zs, uLong(body.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    zs.avail_in = uInt(body.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer down to the bytes deflate actually wrote.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// HTTP/1.1 chunked coding: each piece is its size in hex, CRLF, the data and CRLF, followed by a
// zero chunk and an empty trailer. For example, a 10,000-byte body at size 4096 gives chunks 1000,
// 1000 and 710 (1808 bytes), because mid clips the last piece.
QByteArray chunked(const QByteArray& body, int size)
{
    QByteArray out;
    for (qsizetype pos = 0; pos < body.size(); pos += size) {
        const QByteArray part = body.mid(pos, size);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

void BM_RequestHeaderRewrite(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh copy on each pass, because the calls below edit the header in place and a second
        // pass would otherwise see the result of the first.
        QByteArray header = kRequest;
        benchmark::DoNotOptimize(IsRequestHeader(QByteArray(header + "\r\n")));
        // Read before Proxy-Connection is removed and then written back, so the measured work
        // includes a lookup, a removal and two sets.
        const QByteArray host = GetHeaderValue(header, "Host");
        RemoveHeader(header, "Proxy-Connection");
        SetHeaderValue(header, "Host", host);
        SetHeaderValue(header, "Connection", "close");
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(BM_RequestHeaderRewrite);

void BM_CollectChunkedPage(benchmark::State& state)
{
    const QByteArray body = page();
    const QByteArray wire = chunked(body, 4096);
    // The read size: 1460 is a typical TCP segment payload and 65536 a large read. Neither divides
    // the 4096-byte chunks, so chunk headers are split across reads.
    const int block = int(state.range(0));
    for (auto _ : state) {
        // A new collector on each pass, so every pass starts a body from the beginning.
        HtmlBodyCollector c;
        c.startBody(TBodyMode::Chunked, -1);
        for (qsizetype pos = 0; pos < wire.size(); pos += block) {
            QByteArray data = wire.mid(pos, block);
            c.collect(data);
        }
        benchmark::DoNotOptimize(c.Body);
    }
    // The rate counts wire bytes, chunk framing included, not only the page.
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_CollectChunkedPage)->Arg(1460)->Arg(65536);

void BM_DecodeGzipPage(benchmark::State& state)
{
    const QByteArray body = page();
    // Encoded once, outside the loop, so only decoding is timed.
    const QByteArray encoded = gzip(body);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeBody(encoded, "gzip"));
    // The rate is given in decoded bytes; page_bytes records that size beside it.
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["page_bytes"] = double(body.size());
}
BENCHMARK(BM_DecodeGzipPage);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
