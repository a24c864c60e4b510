// One web proxy extraction run to its end against a loopback site, for
// bench/crawl/run: the two posted messages are passed back in as the main
// window does, and the pairs found are compared with the ones planted.
//
//   crawl_bench --mode custom --url URL | --mode search --keyword K
//               --expected FILE [--downloads N] [--timeout S]
//
// Search mode asks the engine in CLOAKLY_SEARCH_URL. Every address the run
// could reach (the URL, the engine, the extra list) must be on 127.0.0.0/8
// or localhost, or nothing is started.
//
// Prints one "RESULT key=value ..." line (cpu_s: this process's own share of
// the wall time, the rest being the server's); exits 1 when a planted proxy is
// missing, one that was not planted is found, or the run timed out.
#include "ProcessFigures.h"
#include "acquisition/ProxyExtraction.h"
#include "acquisition/THttpGetter.h"
#include "core/Endpoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace cloakly;

namespace {

bool onLoopback(const QString& url)
{
    const QString host = QUrl(ProxyExtraction::withScheme(url)).host();
    return host == QLatin1String("localhost") || (host.startsWith(QLatin1String("127.")) && IsIPv4Address(host));
}

QString firstFew(QStringList pairs)
{
    pairs.sort();
    return pairs.isEmpty() ? QStringLiteral("-") : pairs.mid(0, 5).join(QLatin1Char(','));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOptions({{"mode", "custom or search", "MODE"},
                    {"url", "the custom URL", "URL"},
                    {"keyword", "the search keyword", "K"},
                    {"expected", "the planted pairs, one host:port a line", "FILE"},
                    {"downloads", "concurrent downloads", "N", "10"},
                    {"timeout", "seconds before the run is cancelled and failed", "S", "300"}});
    cli.process(app);
    const QString mode = cli.value("mode");
    const bool search = mode == QLatin1String("search");
    auto usage = [](const char* why) {
        std::fprintf(stderr, "crawl_bench: %s (see --help)\n", why);
        return 2;
    };
    if (!search && mode != QLatin1String("custom"))
        return usage("--mode must be custom or search");
    if (search ? cli.value("keyword").isEmpty() : cli.value("url").isEmpty())
        return usage("custom mode needs --url, search mode --keyword");
    const QStringList reachable = search ? QStringList{Endpoints::searchEngineUrl(), Endpoints::proxyListUrl()}
                                         : QStringList{cli.value("url")};
    for (const QString& url : reachable) {
        if (!onLoopback(url))
            return usage(qPrintable("not a loopback address: " + url));
    }

    QFile file(cli.value("expected"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return usage("cannot read the --expected file");
    QSet<QString> expected;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString pair = QString::fromLatin1(line.trimmed()).toLower();
        if (!pair.isEmpty() && !pair.startsWith(QLatin1Char('#')))
            expected.insert(pair);
    }

    THttpGetter crawler;
    ProxyExtraction extraction(crawler);
    const ProxyExtraction::Settings settings{QStringLiteral("80;3128;6588;8000;8080;8081;8888;"),
                                             cli.value("downloads").toInt(), 100000};
    extraction.settings = [&] { return settings; };
    extraction.postMessage = [&](int message) {
        QTimer::singleShot(0, &extraction, [&, message] {
            if (message == ProxyExtraction::kNextStageMessage)
                extraction.nextStage();
            else
                app.quit();
        });
    };
    extraction.warning = [](const QString& text) { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); };
    crawler.showMessage = [](const QString& text) { std::fprintf(stderr, "crawler: %s\n", qPrintable(text)); };
    int errors = 0;
    crawler.OnError = [&](const QString& url, uint code, const QString& text) {
        if (++errors <= 5)
            std::fprintf(stderr, "error: %s %u %s\n", qPrintable(url), code, qPrintable(text));
    };
    bool timedOut = false;
    QTimer::singleShot(cli.value("timeout").toInt() * 1000, &extraction, [&] {
        timedOut = true;
        extraction.cancel();
    });

    const double cpuBefore = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (!(search ? extraction.startSearch(cli.value("keyword")) : extraction.startCustom(cli.value("url"))))
        return usage("the run did not start");
    app.exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = bench::cpuSeconds() - cpuBefore;

    QSet<QString> found;
    for (const HostAndPort& pair : extraction.results())
        found.insert((pair.host + QLatin1Char(':') + pair.port).toLower());
    const QStringList missing = (expected - found).values();
    const QStringList extra = (found - expected).values();
    std::printf("RESULT mode=%s downloads=%d wall_s=%.3f cpu_s=%.3f pages=%d found=%d expected=%d missing=%d missing_first=%s "
                "extra=%d extra_first=%s errors=%d timed_out=%d title=\"%s\"\n",
                qPrintable(mode), settings.downloads, seconds, cpu, extraction.pagesScanned(), int(found.size()),
                int(expected.size()), int(missing.size()), qPrintable(firstFew(missing)), int(extra.size()),
                qPrintable(firstFew(extra)), errors, int(timedOut), qPrintable(extraction.title()));
    return missing.isEmpty() && extra.isEmpty() && !timedOut ? 0 : 1;
}
