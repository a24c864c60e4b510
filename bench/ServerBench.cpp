// The maker's server's own work per request, apart from the sockets: the
// remote judge's page beside the program's own judge page for the same
// request, and where a target leads. bench/server/run measures the servers
// whole under wrk and curl.
#include "analysis/JudgePage.h"
#include "net/HttpRequestHead.h"
#include "server/RemoteJudge.h"
#include "server/RequestRoute.h"

#include <benchmark/benchmark.h>

#include <QHostAddress>

namespace {

using namespace cloakly;

// The request of bench/judge/wrk-judge.lua: what an analysis sends through a
// proxy that adds its own lines.
const QByteArray kRequest = "GET /proxycheck/proxyjudge.cgi HTTP/1.0\r\n"
                            "Host: 127.0.0.1\r\n"
                            "Accept: */*\r\n"
                            "User-Agent: Mozilla/4.0 (compatible; judge benchmark)\r\n"
                            "Via: 1.1 relay (squid/5.7)\r\n"
                            "X-Forwarded-For: 10.20.30.40\r\n"
                            "Connection: close\r\n"
                            "\r\n";

const QList<QByteArray>& headerLines()
{
    static const QList<QByteArray> lines = HttpRequestHead::parse(kRequest, 64 * 1024).headerLines;
    return lines;
}

void BM_RemoteJudgePage(benchmark::State& state)
{
    const QHostAddress peer(QStringLiteral("203.0.113.7"));
    const QHostAddress server(QStringLiteral("192.0.2.1"));
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteJudge::reply(peer, server, headerLines()));
}
BENCHMARK(BM_RemoteJudgePage);

void BM_LocalJudgePage(benchmark::State& state)
{
    const QByteArray version = "HTTP/1.0";
    for (auto _ : state)
        benchmark::DoNotOptimize(JudgePage(version, headerLines()));
}
BENCHMARK(BM_LocalJudgePage);

// A page of hostile lines: every byte one that must be escaped.
void BM_RemoteJudgePageAllEscaped(benchmark::State& state)
{
    const QList<QByteArray> lines(20, "X-A: " + QByteArray(1000, '<'));
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteJudge::reply(QHostAddress::LocalHost, QHostAddress::LocalHost, lines));
    state.SetBytesProcessed(state.iterations() * 20 * 1000);
}
BENCHMARK(BM_RemoteJudgePageAllEscaped);

void BM_RequestRoute(benchmark::State& state)
{
    const QByteArray targets[] = {"/proxycheck/proxyjudge.cgi?x=1", "/updates/cloakly_2.1.0%2B1_amd64.deb",
                                  "/updates/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "http://maker.example/updates/ck_lastversion.txt"};
    for (auto _ : state) {
        for (const QByteArray& target : targets)
            benchmark::DoNotOptimize(RequestRoute::of(target));
    }
}
BENCHMARK(BM_RequestRoute);

} // namespace

BENCHMARK_MAIN();
