// proxy_farm: scripted loopback proxies for benchmarks of the proxy analyzer.
//
//   proxy_farm --proxies "anonymous:600,forwarded-last:200,refused:100,delayed12000:50"
//              [--delay-ms N] --out FILE
//
// Writes the two CONNECT targets ("#ssl-target PORT", "#tunnel-target PORT")
// and one "ADDRESS:PORT BEHAVIOUR" line per proxy to FILE, prints "ready" and
// serves until SIGTERM or SIGINT; then prints what it served to stderr.
#include "support/ProxyFarm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using cloakly::test::ProxyFarm;

namespace {

// Both ends of a socket pair: the signal handler writes to [1] and the event loop watches [0].
// They stay -1 until main creates the pair, which happens before any handler is installed, so the
// handler never writes to -1.
int g_signalPipe[2] = {-1, -1};

// Only a write is safe here; the event loop reads it and quits.
void onSignal(int)
{
    // One byte is enough, because the notifier only needs the read end to become readable. The
    // result of the write is discarded.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// One parsed "name:count" item of --proxies. delayMs is 0 for every behaviour but Delayed.
struct Group {
    ProxyFarm::Behaviour behaviour;
    int delayMs;
    int count;
};

// "name:count,name:count"; a name alone counts once, "delayed" alone takes
// defaultDelayMs.
std::optional<QList<Group>> parseGroups(const QString& text, int defaultDelayMs, QString& error)
{
    // Example: "anonymous:600, delayed:5" with defaultDelayMs 200 gives {Anonymous, 0, 600} and
    // {Delayed, 200, 5}. SkipEmptyParts drops the empty items in ",,".
    QList<Group> groups;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char(':'));
        const auto named = ProxyFarm::behaviourFromName(parts.first().toLatin1());
        // ok starts from the part count, so "anonymous:2:3" fails. A count is parsed only when
        // exactly two parts exist, and toInt then overwrites ok, so "anonymous:x" fails too. A
        // count of 0 is accepted and adds a group with no proxies.
        bool ok = parts.size() <= 2;
        const int count = parts.size() == 2 ? parts.at(1).toInt(&ok) : 1;
        if (!named || !ok || count < 0) {
            error = QStringLiteral("bad proxy group \"%1\"").arg(item);
            return std::nullopt;
        }
        const bool delayed = named->behaviour == ProxyFarm::Behaviour::Delayed;
        // "delayed12000" keeps its own 12000 ms; a bare "delayed" takes the --delay-ms value.
        groups << Group{named->behaviour, delayed ? named->delayMs.value_or(defaultDelayMs) : 0, count};
    }
    // Reached when the list has no items at all, for example "" or ",,". A list such as
    // "anonymous:0" still passes here.
    if (groups.isEmpty())
        error = QStringLiteral("no proxies asked for");
    return groups.isEmpty() ? std::nullopt : std::optional(groups);
}

// Returns 1 so that main can return it directly as the exit status.
int fail(const QString& message)
{
    std::fprintf(stderr, "proxy_farm: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scripted loopback proxies for benchmarks."));
    parser.addHelpOption();
    const QCommandLineOption proxiesOption(QStringLiteral("proxies"),
                                           QStringLiteral("Groups of proxies: behaviour:count,... (behaviours: "
                                                          "anonymous, forwarded-last, forwarded-first, lower-case, "
                                                          "refused, silent, delayed[MS], marker-stall, endless-body, "
                                                          "connect-refused, connect-split, garbage, endless-header, "
                                                          "bad-status)."),
                                           QStringLiteral("list"));
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"),
                                         QStringLiteral("Delay of \"delayed\" without its own (default 200)."),
                                         QStringLiteral("ms"), QStringLiteral("200"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("File listing the proxies."),
                                       QStringLiteral("file"));
    parser.addOptions({proxiesOption, delayOption, outOption});
    // Handles --help and unknown options itself and exits the process in those cases.
    parser.process(app);

    bool delayOk = false;
    // When --delay-ms is not given, the option's default string "200" is parsed here.
    const int defaultDelayMs = parser.value(delayOption).toInt(&delayOk);
    if (!parser.isSet(proxiesOption) || !parser.isSet(outOption) || !delayOk || defaultDelayMs < 0)
        return fail(QStringLiteral("usage: proxy_farm --proxies LIST [--delay-ms N] --out FILE"));
    QString error;
    const auto groups = parseGroups(parser.value(proxiesOption), defaultDelayMs, error);
    if (!groups)
        return fail(error);

    // A benchmark's analyzer may vanish mid-write; that must not end the farm.
    std::signal(SIGPIPE, SIG_IGN);
    // Created before the notifier and before the SIGTERM and SIGINT handlers. CLOEXEC keeps the
    // descriptors out of any child process.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return fail(QStringLiteral("no signal pipe"));
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    ProxyFarm farm;
    // The two CONNECT target lines come first, ahead of one line per proxy.
    QByteArray listing = "#ssl-target " + QByteArray::number(farm.sslTargetPort()) + "\n#tunnel-target "
                         + QByteArray::number(farm.tunnelTargetPort()) + '\n';
    for (const Group& group : *groups) {
        for (int i = 0; i < group.count; ++i) {
            const ProxyFarm::Entry entry = farm.add(group.behaviour, group.delayMs);
            // The first proxy that gets no port ends the program before the listing is written, so
            // no file is produced for a partial farm.
            if (entry.port == 0)
                return fail(QStringLiteral("no free loopback port for proxy %1").arg(farm.size() + 1));
            listing += entry.hostPort() + ' ' + ProxyFarm::behaviourName(entry.behaviour, entry.delayMs) + '\n';
        }
    }
    // QSaveFile writes to a temporary file and renames it on commit(), so a reader never sees half
    // a listing.
    QSaveFile out(parser.value(outOption));
    if (!out.open(QIODevice::WriteOnly) || out.write(listing) != listing.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));

    // "ready" is printed only after the listing is committed, so a benchmark that waits for it can
    // read the file straight away. The flush matters because stdout may be a pipe.
    std::printf("ready\n");
    std::fflush(stdout);
    // Returns once a signal byte makes the notifier call quit().
    const int status = app.exec();

    // Read after the loop ends, so the totals cover every connection served.
    const ProxyFarm::Counters totals = farm.totals();
    std::fprintf(stderr,
                 "proxy_farm: %d proxies, %d connections, %d forwarded, %d tunnels, %d refused targets, %d open\n",
                 farm.size(), totals.connections, totals.forwards, totals.tunnels, totals.refusedTargets,
                 farm.openConnections());
    return status;
}
