// Link extraction from a page body (preparation and search) on pages with a
// link every kilobyte, as a list page has, and every 100 bytes, as a link farm has.
#include "acquisition/LinkFinder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QUrl>

#include <random>

using namespace cloakly;

namespace {

// Prose and markup in mixed case, with one link of a varied shape per `spacing` bytes.
QByteArray page(qsizetype size, qsizetype spacing)
{
    static const char* const fillers[] = {
        "<p>The council approved the new budget on Tuesday, setting aside funds for schools.</p>\r\n",
        "<td align=\"right\" class=\"price\">EUR 19.99</td><td>In stock, ships within 2 days</td>\r\n",
        "<div id=\"Main\" style=\"margin: 0 auto\">Weather: sunny spells, highs around 21.</div>\r\n",
        "<span title = 'note'>Proxy 10.0.0.1:8080 and more</span>\r\n",
    };
    static const char* const links[] = {
        "<a href=\"/section/page%1.htm\">", "<A HREF='list.php?page=%1&amp;s=2'>",
        "<img src=\"/images/Thumb_%1.jpeg\" alt=x>", "<a href=\"http://other.test/%1/\">",
        "<a href=\"../docs/file%1.txt#top\">", "<a href=\"mailto:user%1@site.test\">",
    };
    std::mt19937 random(11);
    QByteArray body;
    body.reserve(size + 256);
    int n = 0;
    while (body.size() < size) {
        const qsizetype next = body.size() + spacing;
        body += QByteArray(links[random() % std::size(links)]).replace("%1", QByteArray::number(n++));
        while (body.size() < next) {
            const QByteArray filler = fillers[random() % std::size(fillers)];
            body += filler.left(next - body.size());
        }
    }
    return body;
}

void extract(benchmark::State& state, qsizetype size, qsizetype spacing)
{
    const QByteArray body = page(size, spacing);
    const QUrl pageUrl(QStringLiteral("http://site.test/dir/index.htm"));
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<FoundLink> links = LinkFinder::find(LinkFinder::prepare(body), pageUrl);
        found = links.size();
        benchmark::DoNotOptimize(links.constData());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["links"] = double(found);
}

} // namespace

BENCHMARK_CAPTURE(extract, page_1MiB_link_per_KB, 1 << 20, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(extract, page_1MiB_link_per_100B, 1 << 20, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(extract, page_4MiB_link_per_KB, 4 << 20, 1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
