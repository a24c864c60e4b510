// Reducing a web page to text for the proxy extractor: a proxy-list page of
// 1 MiB, and of 4 MiB (the most of a page the extractor takes).
#include "acquisition/THyperParse.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <map>
#include <random>

namespace {

// What proxy-list sites serve: table rows with styled cells, addresses written
// with references, links, scripts, comments, and prose with entities.
QByteArray proxyListPage(qsizetype size)
{
    // Level strings hold entities (&nbsp;, &#160;), so the text reducer has references to handle
    // inside table cells.
    static const char* const ports[] = {"80", "3128", "8080", "8000", "6588", "1080", "8888"};
    static const char* const levels[] = {"anonymous", "high&nbsp;anonymous", "transparent", "elite&#160;proxy"};
    static const char* const chunks[] = {
        "<div class=\"nav\"><a href=\"/list?page=2&amp;sort=speed\" title=\"Next &raquo;\">Next &raquo;</a> | "
        "<a href=\"/faq.html\">FAQ</a></div>\r\n",
        "<p>Free proxy list &mdash; updated every 10&nbsp;minutes. Checked &amp; verified &copy; 2004 "
        "&laquo;Proxy&nbsp;Team&raquo;</p>\r\n",
        "<script type=\"text/javascript\">\r\n  var rows = document.getElementsByTagName('tr');\r\n"
        "  for (var i = 0; i < rows.length; i++) { if (i % 2) rows[i].className = 'odd'; }\r\n</script>\r\n",
        "<!-- advertisement block: 10.1.2.3:8080 is not a proxy -->\r\n",
        "<img src=\"/img/flag_de.gif\" width=\"16\" height=\"11\" alt=\"Germany\">&nbsp;\r\n",
    };
    // A fixed seed, so each size of page is the same on every run.
    std::mt19937 random(1);
    // Picks an entry at random from any of the fixed arrays below.
    auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    // Four random octets from 0 to 255, each formatted as a decimal number.
    auto address = [&random] {
        QByteArray a;
        for (int i = 0; i < 4; ++i)
            a.append(i ? "." : "").append(QByteArray::number(random() % 256));
        return a;
    };

    QByteArray page;
    // Half a kilobyte of slack, because the last item added can pass size before truncation.
    page.reserve(size + 512);
    page += "<html><head><title>Proxy List</title>\r\n<meta http-equiv=\"Content-Type\" "
            "content=\"text/html; charset=iso-8859-1\"></head>\r\n<body bgcolor=\"#FFFFFF\">\r\n";
    while (page.size() < size) {
        // Cases 0 and 1 (2 in 6) add a full styled row; case 2 (1 in 6) adds address and port
        // joined by a numeric character reference; the other 3 in 6 add filler.
        switch (random() % 6) {
        case 0:
        case 1:
            page += "<tr class=\"row\"><td align=\"left\"><font face=\"Verdana\" size=\"2\">";
            page += address();
            page += "</font></td>\r\n<td>";
            page += pick(ports);
            page += "</td><td>";
            page += pick(levels);
            page += "</td><td nowrap>";
            page += QByteArray::number(random() % 3000);
            page += "&nbsp;ms</td></tr>\r\n";
            break;
        case 2:
            page.append("<tr><td>").append(address()).append("&#58;").append(pick(ports));
            page += "</td><td>&nbsp;</td></tr>\r\n";
            break;
        default:
            page += pick(chunks);
            break;
        }
    }
    // Cut to exactly size so the byte rate is exact. This can split the last tag or entity.
    page.truncate(size);
    return page;
}

void BM_ReduceToText(benchmark::State& state)
{
    // A cache by size, so each page is built once even though the benchmark function is called
    // several times. References into a std::map stay valid as entries are added.
    static std::map<qsizetype, QByteArray> pages;
    // The argument is in MiB: 1 gives 1,048,576 bytes and 4 gives 4,194,304.
    const qsizetype size = qsizetype(state.range(0)) << 20;
    QByteArray& page = pages[size];
    if (page.isEmpty())
        page = proxyListPage(size);
    // Holds the result size from the last pass, reported once the loop ends.
    qsizetype textSize = 0;
    for (auto _ : state) {
        const QByteArray text = cloakly::THyperParse::text(page);
        textSize = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    // The rate is per input byte, not per byte of text produced.
    state.SetBytesProcessed(state.iterations() * int64_t(size));
    state.counters["text_bytes"] = double(textSize);
}

} // namespace

// Runs 1 MiB and 4 MiB pages, with results in microseconds.
BENCHMARK(BM_ReduceToText)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
