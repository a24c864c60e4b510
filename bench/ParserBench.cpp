// Finding proxies in proxy-list text: pages and pasted lists of 1 and 10 MB.
#include "proxy_list/ProxyAddressParser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <map>
#include <random>

namespace {

// A realistic mix: bare address lines, host names with ports, HTML table
// rows, and prose with version numbers and dates that must not be taken.
QByteArray proxyListText(qsizetype size)
{
    // Host names are made from a name, a number below 100 and a domain, for example
    // "squid42.example.de".
    static const char* const names[] = {"proxy", "cache", "gw", "www", "squid", "fw-02"};
    static const char* const domains[] = {"example.de", "example.com", "example.co.uk", "example.net", "example.org",
                                          "example.ru"};
    static const char* const ports[] = {"80", "3128", "8080", "8000", "6588", "1080", "8888"};
    static const char* const prose[] = {
        "Free proxy list, updated daily. Version 2.4.1 released 2003.05.17, see the changes.\r\n",
        "<p>Anonymous proxies are checked every 10 minutes; 95.5% uptime.</p>\r\n",
        "<a href=\"http://www.example.com/page2.html?sort=speed\">Next page</a> | Contact: admin@example.net\r\n",
        "\t\t<script>var t = 1.5 * x; if (a.b.c) { return 0; }</script>\r\n",
    };
    // A fixed seed, so the text is the same on every run.
    std::mt19937 random(1);
    auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    // Four random octets joined by dots, for bare lines and table rows.
    auto ip = [&random] {
        return QByteArray(QByteArray::number(random() % 256) + '.' + QByteArray::number(random() % 256) + '.'
                          + QByteArray::number(random() % 256) + '.' + QByteArray::number(random() % 256));
    };

    QByteArray text;
    text.reserve(size + 256);
    while (text.size() < size) {
        // One in five lines is a bare address with a port, one a host name with a port, one a
        // table row; the other two in five are prose with numbers that must not be taken as
        // proxies.
        switch (random() % 5) {
        case 0:
            text += ip() + ':' + pick(ports) + "\r\n";
            break;
        case 1:
            // The port is joined to the host name with a colon, as on address lines.
            text += QByteArray(pick(names)) + QByteArray::number(random() % 100) + '.' + pick(domains) + ':'
                + pick(ports) + "\r\n";
            break;
        case 2:
            text += "<tr><td>" + ip() + "</td><td>" + pick(ports) + "</td><td>anonymous</td><td>"
                + QByteArray::number(random() % 3000) + " ms</td></tr>\r\n";
            break;
        default:
            text += pick(prose);
            break;
        }
    }
    // Truncated to exactly size, which can cut the last line short.
    text.truncate(size);
    return text;
}

void BM_FindProxiesInText(benchmark::State& state)
{
    // Cached by size, so each text is generated only once across the calls the benchmark library
    // makes.
    static std::map<qsizetype, QByteArray> texts;
    // The argument is in MiB: 1 gives 1,048,576 bytes and 10 gives 10,485,760.
    const qsizetype size = qsizetype(state.range(0)) << 20;
    QByteArray& text = texts[size];
    if (text.isEmpty())
        text = proxyListText(size);
    qsizetype found = 0;
    for (auto _ : state) {
        // A view over the cached text, so no copy of it is made inside the timed loop.
        const QStringList proxies = cloakly::findProxiesInText(QByteArrayView(text));
        found = proxies.size();
        benchmark::DoNotOptimize(proxies.constData());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
    // The count from the last pass, as a check that the parser still finds proxies.
    state.counters["found"] = double(found);
}

} // namespace

BENCHMARK(BM_FindProxiesInText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
