#include "acquisition/ProxyDefiner.h"

#include "support/ScriptedNameResolver.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ScriptedNameResolver;
using Reply = ScriptedNameResolver::Reply;

namespace {

struct DefineRun {
    QStringList rows;  // "ip port domain country", in the order they came out
    QString total;
    int defined = 0;
    int maxInFlight = 0;
    QStringList asked;
};

// Runs a definer over host:port entries ("host" alone: no port) to its end.
DefineRun define(ScriptedNameResolver& resolver, const DefinerSettings& settings, const QStringList& entries)
{
    QStringList hosts;
    QStringList ports;
    for (const QString& e : entries) {
        hosts << e.section(QLatin1Char(':'), 0, 0);
        ports << e.section(QLatin1Char(':'), 1);
    }
    ProxyDefiner definer(resolver, settings);
    QSignalSpy finished(&definer, &ProxyDefiner::finished);
    definer.start(hosts, ports);
    EXPECT_TRUE(finished.count() == 1 || finished.wait(10000));
    DefineRun run;
    for (const DefinedProxy& r : definer.rows())
        run.rows << QStringList{r.ip, r.port, r.domain, r.country}.join(QLatin1Char(' '));
    run.total = definer.totalText();
    run.defined = definer.defined();
    run.maxInFlight = resolver.maxInFlight();
    run.asked = resolver.asked();
    return run;
}

DefinerSettings settings(bool checkDomain, bool onlyIp, int resolvers = 10, int timeoutSeconds = 10)
{
    DefinerSettings s;
    s.checkProxyDomain = checkDomain;
    s.loadOnlyIp = onlyIp;
    s.resolvers = resolvers;
    s.timeoutSeconds = timeoutSeconds;
    return s;
}

} // namespace

// The skip and collect rules: which entries become rows, with what.
TEST(ProxyDefiner, SkipAndCollectRules)
{
    struct Case {
        const char* name;
        DefinerSettings settings;
        QStringList entries;
        QStringList rows;
        QString total;
        int defined;
    };
    const Case cases[] = {
        {"names skipped while only addresses load", settings(true, true),
         {"proxy.example.de:80", "10.0.0.1:3128"},
         {"10.0.0.1 3128 host.example.de Germany"}, "2 - 2", 1},
        {"a name resolves when names load", settings(false, false),
         {"proxy.example.de:80"},
         {"10.9.9.9 80 proxy.example.de Germany"}, "1 - 1", 1},
        {"no domain check: Unknown! and no country, nothing looked up", settings(false, true),
         {"10.0.0.1:80", "10.0.0.2:8080"},
         {"10.0.0.1 80 Unknown! ", "10.0.0.2 8080 Unknown! "}, "2 - 2", 0},
        {"empty ports, empty hosts and unusable ports skipped", settings(false, true),
         {"10.0.0.1", ":80", "10.0.0.3:0", "10.0.0.4:65536", "10.0.0.5:8x", "10.0.0.7: 80", "10.0.0.8:+80",
          "10.0.0.9:80\v", "10.0.0.6:65535"},
         {"10.0.0.6 65535 Unknown! "}, "9 - 9", 0},
        {"a failed reverse lookup keeps the address", settings(true, true),
         {"10.0.0.7:80"},
         {"10.0.0.7 80 Unknown! "}, "1 - 1", 0},
        {"a failed forward lookup drops the name", settings(true, false),
         {"gone.example.com:80"}, {}, "1 - 1", 0},
        {"a lookup that cannot start counts as failed", settings(true, true),
         {"10.0.0.8:80"},
         {"10.0.0.8 80 Unknown! "}, "1 - 1", 0},
        {"no resolvers: nothing", settings(false, true, 0),
         {"10.0.0.1:80"}, {}, "0 - 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedNameResolver resolver;
        resolver.script("10.0.0.1", ScriptedNameResolver::answer("host.example.de", 5));
        resolver.script("proxy.example.de", ScriptedNameResolver::answer("10.9.9.9", 5));
        resolver.script("10.0.0.7", ScriptedNameResolver::fail(5));
        resolver.script("gone.example.com", ScriptedNameResolver::fail(5));
        resolver.refuseToStart("10.0.0.8");
        const DefineRun run = define(resolver, c.settings, c.entries);
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_EQ(run.total, c.total);
        EXPECT_EQ(run.defined, c.defined);
        if (!c.settings.checkProxyDomain && c.settings.loadOnlyIp) {
            EXPECT_TRUE(run.asked.isEmpty());
        }
    }
}

// 25 entries on 10 resolvers: never more than 10 in flight, and skipped
// entries do not lower that number; rows come out as lookups complete.
TEST(ProxyDefiner, KeepsItsResolversBusyAndNoMore)
{
    ScriptedNameResolver resolver;
    QStringList entries;
    for (int i = 1; i <= 25; ++i) {
        const QString ip = QStringLiteral("10.0.1.") + QString::number(i);
        // Later entries answer sooner, so completion order differs from input order.
        resolver.script(ip, ScriptedNameResolver::answer(QStringLiteral("h%1.example.com").arg(i), 60 - 2 * i));
        entries << ip + QStringLiteral(":80");
        if (i % 5 == 0)
            entries << QStringLiteral("10.0.2.1");  // no port
    }
    const DefineRun run = define(resolver, settings(true, true, 10), entries);
    EXPECT_EQ(run.maxInFlight, 10);
    EXPECT_EQ(run.rows.size(), 25);
    EXPECT_EQ(run.total, QStringLiteral("30 - 30"));
    EXPECT_EQ(run.defined, 25);
    EXPECT_NE(run.rows.first(), QStringLiteral("10.0.1.1 80 h1.example.com United States"));
}

// Time-outs: a name is dropped, an address kept, and an answer that comes
// after the time-out, while the resolver already works on the next entry,
// is not taken for the next entry's answer.
TEST(ProxyDefiner, TimedOutLookupsAndLateAnswers)
{
    ScriptedNameResolver resolver;
    resolver.setAnswerLate(true);
    resolver.script("10.0.0.1", ScriptedNameResolver::answer("late.example.de", 1500));
    resolver.script("slow.example.com", ScriptedNameResolver::answer("10.5.5.5", 1500));
    resolver.script("10.0.0.2", ScriptedNameResolver::answer("second.example.fr", 1300));
    const DefineRun run = define(resolver, settings(true, false, 1, 1), {"10.0.0.1:80", "slow.example.com:80", "10.0.0.2:81"});
    // One resolver: 10.0.0.1 times out at 1 s, the next times out at 2 s while
    // the late answer for 10.0.0.1 arrives at 1.5 s, then 10.0.0.2 times out.
    EXPECT_EQ(run.rows, (QStringList{"10.0.0.1 80 Unknown! ", "10.0.0.2 81 Unknown! "}));
    EXPECT_EQ(run.defined, 0);
}

// Cancel keeps the rows so far and leaves nothing running.
TEST(ProxyDefiner, CancelKeepsTheRowsSoFar)
{
    ScriptedNameResolver resolver;
    resolver.script("10.0.0.1", ScriptedNameResolver::answer("a.example.de", 0));
    resolver.setDefault(ScriptedNameResolver::silent());
    ProxyDefiner definer(resolver, settings(true, true, 2, 0));
    QSignalSpy finished(&definer, &ProxyDefiner::finished);
    definer.start({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {"80", "80", "80"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return definer.rows().size() == 1; }, 5000));
    definer.cancel();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(definer.running());
    EXPECT_EQ(definer.rows().size(), 1);
    EXPECT_EQ(resolver.inFlight(), 0);
    QTest::qWait(20);
    EXPECT_EQ(definer.rows().size(), 1);
}
