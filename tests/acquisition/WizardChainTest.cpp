/*
 * Runs WizardChain over a real ProxyListModel, a ScriptedNameResolver and a FakeHost that stands
 * in for IP detection, analysis and connection setup. Rig hooks the chain's signals and the list's
 * rowsInserted, recording result lines, started steps, panels, progress and every address ever
 * appended. Tests pass "host:port" candidates to `run`, then check the chosen proxy and its lines,
 * which entries become records, the panel counts, and that every run ending without a new list
 * restores the old list with its selection. They also cover cancelling in each step and a
 * 20,000-candidate load.
 */
#include "acquisition/WizardChain.h"

#include "proxy_list/ProxyListModel.h"
#include "support/ScriptedNameResolver.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ScriptedNameResolver;

namespace {

// What FakeHost's analysis writes into a row whose address has an entry in `verdicts`.
struct Verdict {
    ProxyStatus status;
    QString features;
    QString speed;
};

// Plays the rest of the program: the analyzer writes verdicts straight into
// the main list's rows, the connection calls are recorded.
class FakeHost : public WizardChainHost {
public:
    explicit FakeHost(ProxyListModel& list)
        : m_list(list)
    {
    }

    // Counts every confirmation request; tests expect none when the list was empty and one when it
    // held rows.
    bool confirmReplace() override
    {
        ++replaceAsked;
        return answerReplace;
    }
    void findActiveIP() override
    {
        calls << "findActiveIP";
        QCoreApplication::processEvents();  // the real check dispatches events
    }
    void abortActiveIP() override { calls << "abortActiveIP"; }
    QString activeIP() const override { return QStringLiteral("192.0.2.7"); }
    // Records the call and processes events, so a cancel queued by a test lands first and makes it
    // return before looking at the list. Otherwise it snapshots the records, then marks rows from
    // `verdicts` and counts only Anonymous and Transparent ones as working. E.g. one Anonymous
    // verdict gives WorkingCount 1 and AnonymousCount 1.
    void runAnalysis(WizardCounters& counters) override
    {
        calls << "runAnalysis";
        QCoreApplication::processEvents();
        if (analysisCancelled)
            return;
        seenByAnalysis = m_list.records();
        if (!analyze)
            return;
        // The call was just recorded, so a count of 1 means this is the first analysis. Setting
        // RepeatAnalysis there makes the chain analyse again, and the test expects two calls.
        if (repeatOnce && calls.count("runAnalysis") == 1) {
            counters.RepeatAnalysis = true;  // nothing worked, the user accepts the other judge
            return;
        }
        for (int row = 0; row < m_list.rowCount(); ++row) {
            const auto it = verdicts.constFind(m_list.record(row).Address);
            if (it == verdicts.cend())
                continue;  // left unchecked
            m_list.setStatus(row, it->status, it->features, it->speed);
            if (it->status == ProxyStatus::Anonymous || it->status == ProxyStatus::Transparent) {
                ++counters.WorkingCount;
                // Picks which of the two counters to increment by reference, based on the
                // verdict's status.
                ++(it->status == ProxyStatus::Anonymous ? counters.AnonymousCount : counters.TransparentCount);
            }
        }
    }
    // Sets the flag that makes a pending or later `runAnalysis` return before touching the list.
    void cancelAnalysis() override
    {
        calls << "cancelAnalysis";
        analysisCancelled = true;
    }
    // Returning false leads the chain to report "Local proxy server could not be started!" and
    // VISIBLE, though the remote proxy is still chosen.
    bool startLocalProxy() override
    {
        calls << "startLocalProxy";
        return listens;
    }
    void useDirectConnection() override
    {
        calls << "useDirectConnection";
        direct = true;
    }
    // `direct` reflects only the last of useDirectConnection and useRemoteProxy, which is how
    // tests read the final connection.
    bool directConnection() const override { return direct; }
    void useRemoteProxy(const QString& hostPort, const QString& domain) override
    {
        calls << "useRemoteProxy " + hostPort + " " + domain;
        direct = false;
    }

    bool answerReplace = true;
    int replaceAsked = 0;
    bool analyze = true;
    bool repeatOnce = false;
    bool analysisCancelled = false;
    bool listens = true;
    // Starts as direct; tests set it to false to see whether the chain switches to direct itself.
    bool direct = true;
    QHash<QString, Verdict> verdicts;  // by address
    QStringList calls;
    QList<ProxyRecord> seenByAnalysis;

private:
    ProxyListModel& m_list;
};

// A chain over a real list and definer, recording what it reports.
struct Rig {
    ProxyListModel list;
    ScriptedNameResolver resolver;
    // Declared after `list` and `resolver` because members are built in declaration order, and
    // `host` and `chain` take references to them on construction.
    FakeHost host{list};
    WizardChain chain{list, resolver, host};
    QStringList lines;
    QList<int> started;
    QList<QList<QVariant>> panels;
    QList<bool> finished;
    QStringList appended;  // every address that joined the main list
    int maximum = 0;
    int highest = 0;

    Rig()
    {
        // Each connection uses the chain as context, so the lambdas are disconnected when the
        // chain is destroyed, before the recorded lists they write to.
        QObject::connect(&chain, &WizardChain::resultLine, &chain, [this](const QString& l) { lines << l; });
        QObject::connect(&chain, &WizardChain::stepStarted, &chain, [this](int step) { started << step; });
        QObject::connect(&chain, &WizardChain::finished, &chain, [this](bool cancelled) { finished << cancelled; });
        // Records every inserted row, including rows later removed when the old list is restored;
        // CancelAtEachStep relies on this to see what joined before cancelling.
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, &chain,
                         [this](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 appended << list.record(row).Address;
                         });
        // `maximum` keeps the last maximum reported and `highest` the largest value ever reported,
        // so a test can check progress never passed its maximum.
        QObject::connect(&chain, &WizardChain::progress, &chain, [this](int value, int max) {
            maximum = max;
            highest = std::max(highest, value);
        });
        QObject::connect(
            &chain, &WizardChain::panels, &chain,
            [this](const QString& ip, int loaded, int defined, int working, int anonymous, int transparent) {
                panels << QList<QVariant>{ip, loaded, defined, working, anonymous, transparent};
            });
    }

    // Options and definer settings default to value-initialised structs when a test does not pass
    // them.
    void run(const QStringList& candidates, const WizardOptions& options = {}, DefinerSettings settings = {})
    {
        chain.run(candidates, settings, options);
    }

    QStringList addresses() const
    {
        QStringList out;
        for (const ProxyRecord& r : list.records())
            out << r.Address;
        return out;
    }
    // Only these three calls change the connection; findActiveIP and the analysis calls do not
    // count.
    bool connectionTouched() const
    {
        for (const QString& call : host.calls) {
            if (call == "startLocalProxy" || call == "useDirectConnection" || call.startsWith("useRemoteProxy"))
                return true;
        }
        return false;
    }
};

// Resolves names as well as addresses and looks up domains, so names such as "Proxy.Example.fr"
// can become records.
DefinerSettings namesToo()
{
    DefinerSettings s;
    s.loadOnlyIp = false;
    s.checkProxyDomain = true;
    return s;
}

// A list the user had: analysed rows, two selected, the second focused.
void fillOldList(ProxyListModel& list)
{
    list.setRecords({
        {.Address = "172.16.0.1", .Port = "80", .Features = "Anonymous", .Speed = "2", .Status = "3"},
        {.Address = "172.16.0.2", .Port = "3128", .Features = "Transparent", .Speed = "5", .Status = "2"},
        {.Address = "172.16.0.3", .Port = "8080", .FavoriteMark = "Yes"},
    });
    list.selectionModel()->select(list.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // setCurrentIndex with Select adds row 2 to the existing selection of row 0 and makes it
    // current, which gives the `{0, 2}` and 2 that expectOldList checks.
    list.selectionModel()->setCurrentIndex(list.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void expectOldList(const ProxyListModel& list)
{
    // Builds a fresh copy the same way, so the comparison covers every field of every record.
    ProxyListModel expected;
    fillOldList(expected);
    EXPECT_EQ(list.records(), expected.records());
    EXPECT_EQ(list.selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(list.selectedRow(), 2);
}

// Answers due before this returns have been delivered (timers fire in order).
void drain(ScriptedNameResolver& resolver, int afterMs)
{
    // In CancelAtEachStep this is scheduled for 60 ms, after slow.example's 30 ms answer. By the
    // time it returns, that late answer has been delivered, so the check that it did not reach the
    // list is not passing merely because the answer had not arrived yet.
    resolver.script("drain.example", ScriptedNameResolver::answer("10.255.0.1", afterMs));
    QSignalSpy done(&resolver, &NameResolver::completed);
    resolver.lookupName("drain.example");
    EXPECT_TRUE(done.wait(5000));
}

// The lines that follow the headline whenever the chain ends on a direct connection; kRemoteLines
// follow when a remote proxy stays in use.
const QStringList kDirectLines{"Direct connection selected!", "You will be VISIBLE when you are surfing!"};
const QStringList kRemoteLines{"You are using the remote proxy!", "You may be VISIBLE when you are surfing!",
                               "Check its status to ensure that the proxy is still anonymous!"};

} // namespace

// Which proxy step 13 picks and what it says, after sorting and removal.
TEST(WizardChain, SelectsTheBestProxy)
{
    const Verdict anonSsl{ProxyStatus::Anonymous, "Anonymous, SSL", "1"};
    const Verdict anonTunnel{ProxyStatus::Anonymous, "Anonymous, Tunneling", "3"};
    const Verdict anonSlow{ProxyStatus::Anonymous, "Anonymous", "4"};
    const Verdict anonFast{ProxyStatus::Anonymous, "Anonymous", "2"};
    const Verdict transparent{ProxyStatus::Transparent, "Transparent", "1"};
    const Verdict down{ProxyStatus::Down, "Unknown!", "9"};
    const QString selected = " is selected for your internet connections!";
    struct Case {
        const char* name;
        QList<Verdict> verdicts;  // for 10.0.0.1, .2, ...; fewer leave the rest unchecked
        int rows;
        WizardOptions options;
        bool listens;
        QString remote;  // the useRemoteProxy call, empty: none
        QStringList lines;
        QStringList finalList;
    };
    // Turns both removals off so the down rows remain in the final list.
    const WizardOptions keepAll{.removeDown = false, .removeTransparent = false};
    const WizardOptions allowTransparent{.neverSelectTransparent = false};
    // "longer features win before speed": "Anonymous, Tunneling" (20 characters) beats "Anonymous,
    // SSL" (14) despite speed 3 against 1, and the winner is sorted first. In the four-row removal
    // case, the transparent row (.1) and the down row (.2) go, leaving the anonymous .3 and the
    // unchecked .4.
    const Case cases[] = {
        {"longer features win before speed", {anonSsl, anonTunnel}, 2, {}, true, "10.0.0.2:80",
         {"10.0.0.2:80" + selected, "This proxy is ANONYMOUS!", "You will be INVISIBLE when you are surfing!"},
         {"10.0.0.2", "10.0.0.1"}},
        {"then the smaller speed", {anonSlow, anonFast}, 2, {}, true, "10.0.0.2:80",
         {"10.0.0.2:80" + selected, "This proxy is ANONYMOUS!", "You will be INVISIBLE when you are surfing!"},
         {"10.0.0.2", "10.0.0.1"}},
        {"lone transparent never selected", {down, transparent}, 2, {}, true, "",
         QStringList{"Anonymous proxy could not be found!"} + kDirectLines, {"10.0.0.2"}},
        {"lone transparent allowed", {down, transparent}, 2, allowTransparent, true, "10.0.0.2:80",
         {"10.0.0.2:80" + selected, "This proxy is TRANSPARENT!", "You will be VISIBLE when you are surfing!"},
         {"10.0.0.2"}},
        {"all down", {down, down}, 2, keepAll, true, "", QStringList{"All proxies are looking DOWN!"} + kDirectLines,
         {"10.0.0.1", "10.0.0.2"}},
        {"remove transparent after sorting keeps unchecked rows", {transparent, down, anonSlow}, 4,
         {.removeDown = true, .removeTransparent = true}, true, "10.0.0.3:80",
         {"10.0.0.3:80" + selected, "This proxy is ANONYMOUS!", "You will be INVISIBLE when you are surfing!"},
         {"10.0.0.3", "10.0.0.4"}},
        {"local proxy not listening", {anonSlow}, 1, {}, false, "10.0.0.1:80",
         {"10.0.0.1:80" + selected, "This proxy is ANONYMOUS!", "Local proxy server could not be started!",
          "You will be VISIBLE when you are surfing!"},
         {"10.0.0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.host.listens = c.listens;
        // Starting from a remote connection shows that the chain switches to direct before
        // choosing, even in cases that end with a remote proxy.
        rig.host.direct = false;  // a remote proxy was in use before
        QStringList candidates;
        for (int i = 1; i <= c.rows; ++i) {
            const QString address = "10.0.0." + QString::number(i);
            candidates << address + ":80";
            if (i <= c.verdicts.size())
                rig.host.verdicts.insert(address, c.verdicts[i - 1]);
        }
        rig.run(candidates, c.options);

        ASSERT_EQ(rig.finished, QList<bool>{false});
        EXPECT_EQ(rig.lines, QStringList{"Analyzer Wizard Completed!"} + c.lines);
        EXPECT_EQ(rig.addresses(), c.finalList);
        EXPECT_TRUE(rig.host.calls.contains("useDirectConnection"));
        // Every case that selects a proxy expects the domain argument "Unknown!" and at most one
        // useRemoteProxy call.
        const QStringList remoteCalls =
            c.remote.isEmpty() ? QStringList{} : QStringList{QString("useRemoteProxy " + c.remote + " Unknown!")};
        EXPECT_EQ(rig.host.calls.filter("useRemoteProxy"), remoteCalls);
        EXPECT_EQ(rig.host.direct, c.remote.isEmpty());
        // All five steps start, in this order, for each case that completes.
        EXPECT_EQ(rig.started, (QList<int>{WizardChain::LoadStep, WizardChain::DefineStep, WizardChain::DetectIPStep,
                                           WizardChain::AnalyzeStep, WizardChain::SelectStep}));
    }
}

// The wizard's resolving rules: what becomes a row of the main list, and
// what the result panels count.
TEST(WizardChain, ResolvedEntriesBecomeNewRecords)
{
    Rig rig;
    rig.resolver.script("10.0.0.1", ScriptedNameResolver::answer("host.example.de"));
    rig.resolver.script("10.0.0.2", ScriptedNameResolver::fail());
    rig.resolver.script("Proxy.Example.fr", ScriptedNameResolver::answer("10.0.0.3", 5));
    rig.resolver.script("proxy.example.FR", ScriptedNameResolver::answer("10.0.0.3", 10));
    rig.host.repeatOnce = true;
    rig.host.verdicts.insert("10.0.0.1", {ProxyStatus::Anonymous, "Anonymous", "1"});
    rig.run({"10.0.0.1:8080", "10.0.0.2:3128", "Proxy.Example.fr:80", "proxy.example.FR:81", "nowhere.example:80",
             "10.0.0.1:9999", "10.0.0.4:", ":80", "10.0.0.5:0", "10.0.0.6:65536", "10.0.0.7"},
            {}, namesToo());

    ASSERT_EQ(rig.finished, QList<bool>{false});
    ASSERT_EQ(rig.host.seenByAnalysis.size(), 3);
    const QList<ProxyRecord> expected{
        {.Address = "10.0.0.1", .Port = "8080", .Domain = "host.example.de", .Country = "Germany"},
        {.Address = "10.0.0.2", .Port = "3128", .Domain = "Unknown!", .Country = ""},
        {.Address = "10.0.0.3", .Port = "80", .Domain = "Proxy.Example.fr", .Country = "France"},
    };
    for (const ProxyRecord& record : expected) {
        SCOPED_TRACE(record.Address.toStdString());
        EXPECT_TRUE(rig.host.seenByAnalysis.contains(record));
    }
    // The second call follows RepeatAnalysis, set by the first; IP detection still runs only once.
    EXPECT_EQ(rig.host.calls.count("runAnalysis"), 2);  // repeated once when asked
    EXPECT_EQ(rig.host.calls.count("findActiveIP"), 1);
    EXPECT_EQ(rig.host.replaceAsked, 0);  // the list was empty
    ASSERT_EQ(rig.panels.size(), 1);
    // The panels carry the detected IP, 11 entries loaded, 3 defined, 1 working, 1 anonymous and 0
    // transparent.
    EXPECT_EQ(rig.panels[0], (QList<QVariant>{"192.0.2.7", 11, 3, 1, 1, 0}));
    EXPECT_EQ(rig.maximum, WizardChain::kProgressMaximum);
    EXPECT_EQ(rig.chain.counters().AnonymousCount, 1);
    EXPECT_FALSE(rig.chain.running());
}

// Every way the chain ends without a new list puts the user's list back, row
// for row with its selection, and leaves the connection alone.
TEST(WizardChain, RunsWithoutANewListKeepTheOldOne)
{
    struct Case {
        const char* name;
        QStringList candidates;
        bool answerReplace;
        bool analyze;
        bool direct;
        QStringList lines;
        bool cancelled;
        bool analysisRuns;
    };
    // Each of these is dropped while resolving: an unscripted name, port 0, an empty host and an
    // empty port.
    const QStringList unusable{"nowhere.example:80", "10.0.0.1:0", ":80", "10.0.0.2:"};
    // The headline differs per case, but the trailing lines depend only on `direct`. A declined
    // replace is a cancel that starts no step, and "analysis never ran" comes from runAnalysis
    // returning without writing any verdict.
    const Case cases[] = {
        {"replace declined", {"10.0.0.1:80"}, false, true, true,
         QStringList{"Analyzer Wizard Cancelled!"} + kDirectLines, true, false},
        {"no entry", {}, true, true, false, QStringList{"Analyzer Wizard Cancelled!"} + kRemoteLines, true, false},
        {"nothing survives resolving", unusable, true, true, false,
         QStringList{"No proxy could be defined!"} + kRemoteLines, false, false},
        {"analysis never ran", {"10.0.0.1:80", "10.0.0.2:80"}, true, false, true,
         QStringList{"Proxy analysis could not be completed!"} + kDirectLines, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        fillOldList(rig.list);
        rig.host.answerReplace = c.answerReplace;
        rig.host.analyze = c.analyze;
        rig.host.direct = c.direct;
        rig.run(c.candidates, {}, namesToo());

        // The old list is not empty, so confirmation is asked in every case, including the one
        // with no candidates.
        EXPECT_EQ(rig.host.replaceAsked, 1);
        EXPECT_EQ(rig.finished, QList<bool>{c.cancelled});
        EXPECT_EQ(rig.lines, c.lines);
        expectOldList(rig.list);
        EXPECT_FALSE(rig.connectionTouched());
        EXPECT_EQ(rig.host.direct, c.direct);
        EXPECT_EQ(rig.host.calls.contains("runAnalysis"), c.analysisRuns);
        EXPECT_EQ(rig.started.isEmpty(), !c.answerReplace);
    }
}

// Cancel in each step stops that step, skips the rest, and puts the old list
// back; no name answered late reaches it.
TEST(WizardChain, CancelAtEachStep)
{
    struct Case {
        const char* name;
        WizardChain::Step step;
        QStringList hostCalls;
        QStringList joined;  // the name's row is never collected once resolving stops
    };
    const QStringList both{"10.0.0.1", "10.0.0.9"};
    const Case cases[] = {
        {"loading", WizardChain::LoadStep, {}, {}},
        {"resolving", WizardChain::DefineStep, {}, {"10.0.0.1"}},
        {"detecting the IP", WizardChain::DetectIPStep, {"findActiveIP", "abortActiveIP"}, both},
        {"analysing", WizardChain::AnalyzeStep, {"findActiveIP", "runAnalysis", "cancelAnalysis"}, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        fillOldList(rig.list);
        rig.resolver.setAnswerLate(true);
        // Answers 30 ms later. With setAnswerLate the answer still arrives after a cancel or
        // time-out, so the test can check that it is ignored.
        rig.resolver.script("slow.example", ScriptedNameResolver::answer("10.0.0.9", 30));
        rig.host.verdicts.insert("10.0.0.1", {ProxyStatus::Anonymous, "Anonymous", "1"});
        // Cancels when the target step starts; the other steps are queued a turn later so the
        // cancel lands while the step is waiting.
        QObject::connect(&rig.chain, &WizardChain::stepStarted, &rig.chain, [&rig, &c](int step) {
            if (step != c.step)
                return;
            // Loading has no waiting of its own to click into.
            if (step == WizardChain::LoadStep)
                rig.chain.cancel();
            else
                QTimer::singleShot(0, &rig.chain, &WizardChain::cancel);
        });
        DefinerSettings settings;
        settings.loadOnlyIp = false;  // the address joins at once, the name waits
        rig.run({"10.0.0.1:80", "slow.example:80"}, {}, settings);

        EXPECT_TRUE(rig.chain.cancelled());
        EXPECT_EQ(rig.finished, QList<bool>{true});
        EXPECT_EQ(rig.lines, QStringList{"Analyzer Wizard Cancelled!"} + kDirectLines);
        EXPECT_EQ(rig.host.calls, c.hostCalls);
        EXPECT_EQ(rig.started.last(), int(c.step));
        EXPECT_TRUE(rig.panels.isEmpty());
        // Cancelling leaves no lookup in flight, whichever step it hit.
        EXPECT_EQ(rig.resolver.inFlight(), 0);
        drain(rig.resolver, 60);
        expectOldList(rig.list);
        // Cancelling while loading leaves nothing appended; cancelling while resolving leaves only
        // the literal address; later steps see both appended before the old list returns.
        EXPECT_EQ(rig.appended, c.joined);
    }
}

// Many candidates, most unusable or repeated: only usable first sightings
// reach the list, and the progress bar stays within its maximum.
TEST(WizardChain, TwentyThousandCandidates)
{
    Rig rig;
    QStringList candidates;
    for (int i = 0; i < 20000; ++i) {
        const int n = i / 4;
        const QString tail = QString::number(n / 256) + "." + QString::number(n % 256);
        // Only case 0 is usable: case 1 repeats the address on another port, case 2 has port
        // 70000, and case 3 an empty port. That leaves 5000 records, all 10.0.x.y on port 80.
        switch (i % 4) {
        case 0: candidates << "10.0." + tail + ":80"; break;
        case 1: candidates << "10.0." + tail + ":81"; break;  // the same address again
        case 2: candidates << "10.1." + tail + ":70000"; break;
        case 3: candidates << "10.2." + tail + ":"; break;
        }
    }
    rig.host.verdicts.insert("10.0.0.0", {ProxyStatus::Anonymous, "Anonymous", "1"});
    rig.run(candidates);

    ASSERT_EQ(rig.finished, QList<bool>{false});
    ASSERT_EQ(rig.host.seenByAnalysis.size(), 5000);
    for (const ProxyRecord& r : rig.host.seenByAnalysis) {
        ASSERT_TRUE(r.Address.startsWith("10.0.")) << r.Address.toStdString();
        ASSERT_EQ(r.Port, "80");
    }
    // Here the progress maximum equals the candidate count, 20000, and no reported value may
    // exceed it.
    EXPECT_EQ(rig.maximum, 20000);
    EXPECT_LE(rig.highest, rig.maximum);
    EXPECT_EQ(rig.host.calls.filter("useRemoteProxy"), QStringList{"useRemoteProxy 10.0.0.0:80 Unknown!"});
}
