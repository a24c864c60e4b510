// The header modifiers on a typical browser request and server response, every
// rule ticked, with a few entries in each URL list.
#include "filters/HeaderModifiers.h"
#include "filters/UrlLists.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

using namespace cloakly;

namespace {

// A typical browser request with cookies, a referer, conditional lines and Proxy-Connection. Like
// the engine benchmark, it has no closing blank line.
const QByteArray kRequest =
    "GET http://www.example.com/news/today.html?id=42 HTTP/1.1\r\n"
    "Host: www.example.com\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
    "Accept-Language: de-DE,de;q=0.8,en-US;q=0.5,en;q=0.3\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Referer: http://www.example.com/news/index.html\r\n"
    "Cookie: session=8f14e45fceea167a5a36dedd4bea2543; theme=dark; consent=yes\r\n"
    "If-Modified-Since: Tue, 01 Aug 2023 10:00:00 GMT\r\n"
    "If-None-Match: \"5f3c-60256c1d8e2c0\"\r\n"
    "Proxy-Connection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "Cache-Control: max-age=0\r\n";

// A response with caching lines, an ETag and two Set-Cookie lines, so rules that handle repeated
// lines meet more than one.
const QByteArray kResponse =
    "HTTP/1.1 200 OK\r\n"
    "Date: Wed, 02 Aug 2023 09:30:00 GMT\r\n"
    "Server: Apache/2.4.57 (Unix)\r\n"
    "Cache-Control: private, max-age=0, must-revalidate\r\n"
    "Expires: Wed, 02 Aug 2023 09:30:00 GMT\r\n"
    "Last-Modified: Tue, 01 Aug 2023 10:00:00 GMT\r\n"
    "ETag: \"5f3c-60256c1d8e2c0\"\r\n"
    "Vary: Accept-Encoding,User-Agent\r\n"
    "Pragma: no-cache\r\n"
    "Set-Cookie: session=8f14e45fceea167a5a36dedd4bea2543; Path=/; HttpOnly\r\n"
    "Set-Cookie: theme=dark; Path=/; Max-Age=31536000\r\n"
    "X-Frame-Options: SAMEORIGIN\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Type: text/html; charset=UTF-8\r\n"
    "Content-Length: 48213\r\n"
    "Connection: close\r\n";

// lists is declared before mods, so it is built first; mods is constructed with lists and must not
// be reordered above it.
struct Setup {
    UrlLists lists;
    HeaderModifiers mods{lists};

    Setup()
    {
        // Each pattern goes into both cookie lists. All except "example.com", the request's own
        // host, also go into Kill, Redirect and Alias, with "localhost" as the second field of the
        // last two.
        const char* hosts[] = {"ads.", "tracker", "doubleclick", "banner", "example.com"};
        for (const char* h : hosts) {
            const QString pattern = QString::fromLatin1(h);
            for (UrlListKind kind : {UrlListKind::FakeCookie, UrlListKind::KillCookie})
                lists.list(kind).append({pattern, {}});
            if (pattern != QLatin1String("example.com")) {
                lists.list(UrlListKind::Kill).append({pattern, {}});
                lists.list(UrlListKind::Redirect).append({pattern, QStringLiteral("localhost")});
                lists.list(UrlListKind::Alias).append({pattern, QStringLiteral("localhost")});
            }
        }
        // Ticks rows 0 to kHeaderModifierCount - 1, which is every rule.
        for (int row = 0; row < kHeaderModifierCount; ++row)
            mods.setRowTicked(row, true);
    }
};

void BM_RequestRules(benchmark::State& state)
{
    // Built once, outside timing; it is const, so list filling is not part of any measurement.
    const Setup s;
    for (auto _ : state) {
        // Every argument that is passed by reference is copied fresh, so each pass starts from the
        // same input even if the call rewrites them.
        QByteArray header = kRequest;
        QByteArray host = "www.example.com";
        QByteArray hdrHost = host;
        QByteArray returnContent;
        s.mods.ApplyRequestModifiers("www.example.com", header, host, hdrHost, returnContent);
        benchmark::DoNotOptimize(header);
    }
    // Records the input size, so results can be compared per header byte.
    state.counters["header_bytes"] = double(kRequest.size());
}
BENCHMARK(BM_RequestRules);

void BM_ResponseRules(benchmark::State& state)
{
    const Setup s;
    for (auto _ : state) {
        QByteArray header = kResponse;
        // The response path, with the same host and the same ticked rules.
        s.mods.HttpProxyRemoteHeaderAvailable("www.example.com", header);
        benchmark::DoNotOptimize(header);
    }
    state.counters["header_bytes"] = double(kResponse.size());
}
BENCHMARK(BM_ResponseRules);

} // namespace

BENCHMARK_MAIN();
