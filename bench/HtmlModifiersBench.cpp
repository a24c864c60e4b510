// The complete-page handler on a 1 MiB page: every row ticked and no listed
// word on the page (the common case), plus the word scan and the wrap alone.
#include "filters/HtmlModifiers.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <random>

using namespace cloakly;

namespace {

// 1 << 20 is 1,048,576 bytes.
constexpr qsizetype kPageSize = 1 << 20;
const QByteArray kVersion = "2.0.0.1";

// Markup, styles, scripts and prose in mixed case, as a news or shop page has.
QByteArray realisticPage()
{
    static const char* const chunks[] = {
        "<div class=\"article-body\" id=\"main-Content\"><p>The council approved the new budget on Tuesday, "
        "setting aside funds for schools, roads and the harbour.</p>\r\n",
        "<a href=\"https://www.example.com/news/2024/local/index.html?ref=Home&amp;utm_source=Feed\" "
        "title=\"Local News\">Read More</a>\r\n",
        "<script type=\"text/javascript\">window.dataLayer = window.dataLayer || []; function track(e){ "
        "dataLayer.push({event: e, time: Date.now()}); }</script>\r\n",
        "<style>.Header{font-family:Arial,Helvetica,sans-serif;margin:0 auto;padding:12px 24px;}</style>\r\n",
        "<li><img src=\"/images/Thumb_0042.JPG\" alt=\"Harbour at Sunset\" width=\"120\" height=\"80\"></li>\r\n",
        "<td align=\"right\">Price: EUR 19.99</td><td>In Stock &ndash; ships Within 2 Days</td>\r\n",
        "<p>Weather: Sunny spells with a light breeze from the West, highs around 21 degrees.</p>\r\n",
    };
    // A fixed seed, so every run builds the same page.
    std::mt19937 random(7);
    QByteArray page = "<!DOCTYPE html>\r\n<html lang=\"en\"><head><title>Example News</title></head><body>\r\n";
    page.reserve(kPageSize);
    // Stops once the page is within 32 bytes of kPageSize, but the last snippet can go past it, so
    // the size is near 1 MiB rather than exact. The rate uses page.size() for that reason.
    while (page.size() < kPageSize - 32)
        page += chunks[random() % std::size(chunks)];
    page += "</body></html>\r\n";
    return page;
}

HtmlModifierSettings everyRow()
{
    HtmlModifierSettings s;
    // Ticks every row, the parental row included.
    s.rows.fill(true);
    return s;
}

void run(benchmark::State& state, const HtmlModifierSettings& settings)
{
    const QByteArray page = realisticPage();
    // A listed word would send the handler down its uncommon path, so the run stops with an error
    // instead of measuring that path.
    if (containsParentalWord(page)) {
        state.SkipWithError("the sample page holds a listed word");
        return;
    }
    for (auto _ : state) {
        // QByteArray is implicitly shared. detach forces the deep copy here, outside timing, so
        // the handler's edits in place don't pay for the copy.
        state.PauseTiming();
        QByteArray body = page;
        body.detach();
        state.ResumeTiming();
        benchmark::DoNotOptimize(HttpProxyRemoteHtml(settings, kVersion, body));
        benchmark::DoNotOptimize(body.constData());
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}

void BM_HandlerEveryRow(benchmark::State& state)
{
    run(state, everyRow());
}
BENCHMARK(BM_HandlerEveryRow)->Unit(benchmark::kMicrosecond);

void BM_HandlerWrapOnly(benchmark::State& state)
{
    HtmlModifierSettings s = everyRow();
    // Only the parental row is off, so the gap to BM_HandlerEveryRow is the cost of the word scan
    // inside the handler.
    s.rows[kParentalControl] = false;
    run(state, s);
}
BENCHMARK(BM_HandlerWrapOnly)->Unit(benchmark::kMicrosecond);

void BM_ParentalScan(benchmark::State& state)
{
    const QByteArray page = realisticPage();
    // The word scan alone, on the same page.
    for (auto _ : state)
        benchmark::DoNotOptimize(containsParentalWord(page));
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ParentalScan)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
