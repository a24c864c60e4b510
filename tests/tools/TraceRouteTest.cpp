/*
 * Exercises TraceRoute, a table model of up to 30 hops, against a scripted echo prober and the
 * scripted name resolver, then IcmpEcho itself. The fake prober answers each echo from a script
 * keyed by TTL and round, through a timer on its own context object, and tracks echoes still
 * outstanding through the token that send returns, so a test can tell a dropped echo from an
 * answered one. The fixture builds the trace and records finished signals and each changed cell's
 * text. The real-echo tests use loopback only and skip socket kinds this host cannot open; the
 * packet matchers get hand-built datagrams.
 */
#include "platform/IcmpEcho.h"
#include "tools/TraceRoute.h"

#include "support/ScriptedNameResolver.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace cloakly;
using cloakly::test::ScriptedNameResolver;
using Outcome = EchoProber::Outcome;

namespace {

// Echoes answered from a script per TTL and round (the nth echo of a TTL is
// its round n); nullopt is silence, reported as no reply.
class ScriptedProber : public EchoProber {
public:
    using Script = std::function<std::optional<Outcome>(int ttl, int round)>;

    Script script = [](int, int) { return std::nullopt; };
    // Reported by available(); false makes the trace refuse to start.
    bool icmp = true;
    // A non-zero delay keeps echoes outstanding long enough to stop or restart the trace while
    // they wait.
    int delayMs = 0;

    bool available() override { return icmp; }

    std::unique_ptr<QObject> send(const QString& address, int ttl, int timeoutMs, int dataSize, Done done) override
    {
        // Rounds count from 1: the first echo for a TTL is round 1, the next round 2.
        const int round = ++m_sends[ttl];
        m_addresses << address;
        m_timeouts << timeoutMs;
        m_sizes << dataSize;
        auto token = std::make_unique<QObject>();
        // Shared by the destroy handler and the timer so only one of them decrements
        // m_outstanding: the answer if it comes first, otherwise the token's destruction.
        auto answered = std::make_shared<bool>(false);
        m_maxOutstanding = std::max(m_maxOutstanding, ++m_outstanding);
        QObject::connect(token.get(), &QObject::destroyed, &m_context, [this, answered] {
            if (!*answered)
                --m_outstanding;
        });
        // The script is read at send time, so the round it sees is the one current when the echo
        // left.
        const Outcome outcome = script(ttl, round).value_or(Outcome{});
        // Scheduled on the prober, so an answer due after its echo was dropped is seen.
        QTimer::singleShot(delayMs, &m_context, [this, alive = QPointer<QObject>(token.get()), answered, outcome, done] {
            // The QPointer turns null once the caller destroys the token; the answer is then
            // counted as dropped and done is never called.
            if (!alive) {
                ++m_dropped;
                return;
            }
            *answered = true;
            --m_outstanding;
            done(outcome);
        });
        // The caller owns the token; destroying it is how an echo is cancelled.
        return token;
    }

    // count guards at() so an unprobed TTL reads as zero without inserting into the map.
    int sends(int ttl) const { return m_sends.count(ttl) ? m_sends.at(ttl) : 0; }
    int totalSends() const { return int(m_addresses.size()); }
    QStringList addresses() const { return m_addresses; }
    QList<int> timeouts() const { return m_timeouts; }
    QList<int> sizes() const { return m_sizes; }
    int outstanding() const { return m_outstanding; }
    int maxOutstanding() const { return m_maxOutstanding; }
    int dropped() const { return m_dropped; }

private:
    // Context for the destroy connections and the answer timers; destroyed with the prober, it
    // disconnects them and cancels pending timers.
    QObject m_context;
    std::map<int, int> m_sends;
    QStringList m_addresses;
    QList<int> m_timeouts;
    QList<int> m_sizes;
    int m_outstanding = 0;
    int m_maxOutstanding = 0;
    int m_dropped = 0;
};

Outcome reply(const QString& address, int ms)
{
    return {true, address, ms};
}

const QString kTarget = QStringLiteral("192.0.2.5");

QString router(int ttl)
{
    return QStringLiteral("198.51.100.") + QString::number(ttl);
}

class TraceRouteTest : public ::testing::Test {
protected:
    void SetUp() override { makeTrace(); }
    // Also used to replace the trace mid-test; both connections use the trace as context, so they
    // end with it.
    void makeTrace()
    {
        trace = std::make_unique<TraceRoute>(prober, resolver);
        QObject::connect(trace.get(), &TraceRoute::finished, trace.get(), [this] { ++finishedCount; });
        QObject::connect(trace.get(), &QAbstractItemModel::dataChanged, trace.get(),
                         [this](const QModelIndex& cell) { changes << trace->data(cell).toString(); });
    }
    QList<QStringList> rows() const
    {
        QList<QStringList> out;
        for (int r = 0; r < trace->rowCount(); ++r)
            out << trace->rowTexts(r);
        return out;
    }
    // Waits for the first finished signal, then also requires that the trace no longer reports
    // itself running.
    bool runToEnd(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return finishedCount > 0; }, timeoutMs) && !trace->running();
    }

    ScriptedProber prober;
    ScriptedNameResolver resolver;
    std::unique_ptr<TraceRoute> trace;
    int finishedCount = 0;
    QStringList changes;
};

// Destination 5 hops away; hop 2 answers only in round 2, hop 3 never; hop
// 2's reverse lookup is silent, hop 4's fails.
TEST_F(TraceRouteTest, RoutersUpToTheDestinationWithTheirNames)
{
    // TTL 5 and above answer from the target, so the route ends at hop 5; hop 2 is silent in round
    // 1 only, hop 3 in every round; other hops answer from their router with the TTL as time.
    prober.script = [](int ttl, int round) -> std::optional<Outcome> {
        if (ttl >= 5)
            return reply(kTarget, 5);
        if (ttl == 3 || (ttl == 2 && round < 2))
            return std::nullopt;
        return reply(router(ttl), ttl);
    };
    resolver.script("far.example", ScriptedNameResolver::answer(kTarget, 5));
    resolver.script(router(1), ScriptedNameResolver::answer("r1.example", 5));
    resolver.script(router(2), ScriptedNameResolver::silent());
    resolver.script(kTarget, ScriptedNameResolver::answer("far.example", 5));
    trace->setLookupLimits(1000, 50);
    QStringList hop3Results;
    QObject::connect(trace.get(), &QAbstractItemModel::dataChanged, trace.get(), [&](const QModelIndex& cell) {
        if (cell.row() == 2 && cell.column() == TraceRoute::ResultColumn)
            hop3Results << trace->data(cell).toString();
    });

    // The surrounding spaces are trimmed: the resolver is first asked for far.example.
    ASSERT_EQ(trace->start(" far.example "), TraceRoute::StartResult::Started);
    // All kHops rows exist as soon as start returns; row 30 shows only its number and ..1, the
    // marker of round 1 under way.
    EXPECT_EQ(trace->rowCount(), TraceRoute::kHops);
    EXPECT_EQ(trace->rowTexts(29), (QStringList{"30", "", "", "", "..1"}));
    ASSERT_TRUE(runToEnd());

    const QList<QStringList> expected = {
        {"1", router(1), "1", "r1.example", "next"},
        {"2", router(2), "2", router(2), "next"},
        {"3", "Unknown", "", "Unknown", "time out"},
        {"4", router(4), "4", router(4), "next"},
        {"5", kTarget, "5", "far.example", "complete"},
    };
    // Rows after hop 5 are gone. Silent hop 3 shows Unknown for address and name, no time and time
    // out; hop 2's round-2 answer fills its row normally.
    EXPECT_EQ(rows(), expected);
    // The result cell counts the retry rounds ..2 to ..4 before time out: four echoes in all.
    EXPECT_EQ(hop3Results, (QStringList{"..2", "..3", "..4", "time out"}));
    EXPECT_TRUE(changes.contains("looking up . . ."));
    EXPECT_EQ(finishedCount, 1);

    // Every TTL up to kHops is sent once in the first round, even past the destination; only hop 2
    // needed a second echo and hop 3 used all four.
    const std::map<int, int> probedMoreThanOnce = {{2, 2}, {3, 4}};
    for (int ttl = 1; ttl <= TraceRoute::kHops; ++ttl) {
        SCOPED_TRACE(ttl);
        EXPECT_EQ(prober.sends(ttl), probedMoreThanOnce.count(ttl) ? probedMoreThanOnce.at(ttl) : 1);
    }
    const QStringList addresses = prober.addresses();
    const QList<int> timeouts = prober.timeouts();
    const QList<int> sizes = prober.sizes();
    // Every echo goes to the resolved target address with a 3000 ms timeout and 56 data bytes,
    // whatever the TTL.
    EXPECT_EQ(QSet<QString>(addresses.begin(), addresses.end()), QSet<QString>{kTarget});
    EXPECT_EQ(QSet<int>(timeouts.begin(), timeouts.end()), QSet<int>{3000});
    EXPECT_EQ(QSet<int>(sizes.begin(), sizes.end()), QSet<int>{56});
    // The unknown hop is never looked up.
    EXPECT_EQ(resolver.asked(), (QStringList{"far.example", router(1), router(2), router(4), kTarget}));
}

TEST_F(TraceRouteTest, SilentDestinationKeepsAllThirtyHops)
{
    // Hops 1 to 3 answer from routers; everything beyond, the destination included, stays silent.
    prober.script = [](int ttl, int) -> std::optional<Outcome> {
        if (ttl <= 3)
            return reply(router(ttl), 7);
        return std::nullopt;
    };
    resolver.setDefault(ScriptedNameResolver::fail(1));
    ASSERT_EQ(trace->start(kTarget), TraceRoute::StartResult::Started);
    ASSERT_TRUE(runToEnd());

    // With no answer from the target, the table keeps all kHops rows.
    ASSERT_EQ(trace->rowCount(), TraceRoute::kHops);
    for (int ttl = 1; ttl <= TraceRoute::kHops; ++ttl) {
        SCOPED_TRACE(ttl);
        if (ttl <= 3) {
            EXPECT_EQ(trace->rowTexts(ttl - 1), (QStringList{QString::number(ttl), router(ttl), "7", router(ttl), "next"}));
            EXPECT_EQ(prober.sends(ttl), 1);
        } else {
            EXPECT_EQ(trace->rowTexts(ttl - 1), (QStringList{QString::number(ttl), "Unknown", "", "Unknown", "time out"}));
            EXPECT_EQ(prober.sends(ttl), 4);
        }
    }
    // The first round's 30 echoes were all outstanding at once.
    EXPECT_EQ(prober.maxOutstanding(), 30);
    EXPECT_LE(resolver.maxInFlight(), 30);
}

// Every hop silent: no lookup at all, and the trace still ends.
TEST_F(TraceRouteTest, NothingAnswersAtAll)
{
    ASSERT_EQ(trace->start(kTarget), TraceRoute::StartResult::Started);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(trace->rowCount(), 30);
    EXPECT_EQ(trace->rowTexts(0), (QStringList{"1", "Unknown", "", "Unknown", "time out"}));
    // No hop answered, so there is no address to look up in reverse.
    EXPECT_TRUE(resolver.asked().isEmpty());
    // 30 hops times four rounds each.
    EXPECT_EQ(prober.totalSends(), 120);
}

TEST_F(TraceRouteTest, TargetThatDoesNotResolveClearsTheList)
{
    struct Case {
        const char* name;
        ScriptedNameResolver::Reply reply;
    };
    const Case cases[] = {
        {"not found", ScriptedNameResolver::fail(1)},
        {"silent name server", ScriptedNameResolver::silent()},  // cut by the time limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resolver.script("nowhere.example", c.reply);
        trace->setLookupLimits(50, 50);
        // The same trace is restarted for each case, so the count must start from zero.
        finishedCount = 0;
        // Start is accepted before the name is resolved; the failure shows only later, as an empty
        // table and one finished signal.
        ASSERT_EQ(trace->start("nowhere.example"), TraceRoute::StartResult::Started);
        EXPECT_TRUE(trace->running());
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(trace->rowCount(), 0);
        EXPECT_EQ(finishedCount, 1);
    }
    EXPECT_EQ(prober.totalSends(), 0);
}

TEST_F(TraceRouteTest, AddressNeedsNoLookup)
{
    prober.script = [](int, int) { return reply(kTarget, 0); };
    // A literal address with leading zeros is accepted and sent to as kTarget.
    ASSERT_EQ(trace->start("192.000.002.005"), TraceRoute::StartResult::Started);
    // The first echo has already gone out when start returns, with no forward lookup; the target's
    // reverse lookup comes only after it answers.
    EXPECT_EQ(prober.addresses().value(0), kTarget);
    EXPECT_TRUE(resolver.asked().isEmpty());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(trace->rowCount(), 1);
    EXPECT_EQ(resolver.asked(), QStringList{kTarget});
}

// A refused start changes nothing: no probe, no lookup, the old rows stay.
TEST_F(TraceRouteTest, RefusedStarts)
{
    prober.script = [](int, int) { return reply(kTarget, 0); };
    ASSERT_EQ(trace->start(kTarget), TraceRoute::StartResult::Started);
    ASSERT_TRUE(runToEnd());
    const QList<QStringList> before = rows();
    const int sends = prober.totalSends();
    const QStringList asked = resolver.asked();

    struct Case {
        const char* host;
        bool icmp;
        TraceRoute::StartResult expected;
    };
    // Blank or all-space hosts are EmptyHost; without ICMP access even a literal address is
    // refused.
    const Case cases[] = {
        {"", true, TraceRoute::StartResult::EmptyHost},
        {"  ", true, TraceRoute::StartResult::EmptyHost},
        {"far.example", false, TraceRoute::StartResult::NoIcmpAccess},
        {"127.0.0.1", false, TraceRoute::StartResult::NoIcmpAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        prober.icmp = c.icmp;
        EXPECT_EQ(trace->start(c.host), c.expected);
        EXPECT_FALSE(trace->running());
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(prober.totalSends(), sends);
    EXPECT_EQ(resolver.asked(), asked);

    prober.icmp = true;
    // A 1000 ms answer delay keeps the new trace running, so a second start is refused as Busy.
    prober.delayMs = 1000;
    ASSERT_EQ(trace->start(kTarget), TraceRoute::StartResult::Started);
    EXPECT_EQ(trace->start(kTarget), TraceRoute::StartResult::Busy);
}

// Stopping or destroying the trace drops every echo and lookup at once;
// answers due afterwards reach nothing.
TEST_F(TraceRouteTest, StopDropsEverythingAtOnce)
{
    enum class Stage { Probing, LookingUp };
    struct Case {
        const char* name;
        Stage stage;
        bool destroy;
    };
    const Case cases[] = {
        {"stop while probing", Stage::Probing, false},
        {"destroy while probing", Stage::Probing, true},
        {"stop while looking up", Stage::LookingUp, false},
        {"destroy while looking up", Stage::LookingUp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh trace per case, since the destroy cases leave trace empty.
        makeTrace();
        finishedCount = 0;
        // Probing: answers come after 20 ms, so all are pending at stop. Looking up: echoes answer
        // at once and the test waits for the reverse lookups instead.
        prober.delayMs = c.stage == Stage::Probing ? 20 : 0;
        // Hops 1 and 2 answer from routers and TTL 3 onward from the target: three rows and three
        // reverse lookups.
        prober.script = [](int ttl, int) { return reply(ttl < 3 ? router(ttl) : kTarget, 1); };
        resolver.setDefault(ScriptedNameResolver::answer("late.example", 20));
        resolver.setAnswerLate(true);
        const int droppedBefore = prober.dropped();

        ASSERT_EQ(trace->start(kTarget), TraceRoute::StartResult::Started);
        if (c.stage == Stage::LookingUp) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return resolver.inFlight() == 3; }, 5000));
        }
        const QList<QStringList> before = rows();
        changes.clear();
        if (c.destroy)
            trace.reset();
        else
            trace->stop();
        // Stop and destruction release every echo token and lookup before returning.
        EXPECT_EQ(prober.outstanding(), 0);
        EXPECT_EQ(resolver.inFlight(), 0);

        if (c.stage == Stage::Probing) {
            // Each of the 30 first-round answers still fires and finds its token gone.
            ASSERT_TRUE(QTest::qWaitFor([&] { return prober.dropped() == droppedBefore + 30; }, 5000));
        } else {
            // Started after the dropped lookups with the same delay, so answered after them.
            bool sentinelDone = false;
            // Scopes the connection to this block, so the lambda's references to locals cannot
            // outlive them.
            QObject context;
            const NameResolver::LookupId id = resolver.lookupAddress("203.0.113.1");
            QObject::connect(&resolver, &NameResolver::completed, &context,
                             [&](NameResolver::LookupId which) { sentinelDone = sentinelDone || which == id; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return sentinelDone; }, 5000));
        }
        EXPECT_EQ(finishedCount, 0);
        // After reset there is no trace to read, so the table checks run only for stop.
        if (!c.destroy) {
            EXPECT_EQ(rows(), before);
            EXPECT_TRUE(changes.isEmpty()) << changes.join(", ").toStdString();
            EXPECT_FALSE(trace->running());
        }
    }
}

// --- The real echo, on loopback only.

bool canOpen(IcmpEcho::SocketKind kind)
{
    // SOCK_DGRAM with IPPROTO_ICMP is the Linux ping socket; SOCK_RAW needs raw-socket privilege.
    // The socket only tests whether this kind opens and is closed at once.
    const int fd = ::socket(AF_INET, (kind == IcmpEcho::SocketKind::Ping ? SOCK_DGRAM : SOCK_RAW) | SOCK_CLOEXEC,
                            IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

const char* kindName(IcmpEcho::SocketKind kind)
{
    switch (kind) {
    case IcmpEcho::SocketKind::Ping:
        return "ping socket";
    case IcmpEcho::SocketKind::Raw:
        return "raw socket";
    case IcmpEcho::SocketKind::None:
        break;
    }
    return "no ICMP socket";
}

TEST(IcmpEchoTest, EchoOfLoopbackOnEachSocketKind)
{
    // A kind this host cannot open is reported and skipped rather than failed.
    for (IcmpEcho::SocketKind kind : {IcmpEcho::SocketKind::Ping, IcmpEcho::SocketKind::Raw}) {
        SCOPED_TRACE(kindName(kind));
        if (!canOpen(kind)) {
            std::cout << kindName(kind) << ": cannot be opened here, not tried\n";
            continue;
        }
        IcmpEcho echo(nullptr, kind);
        QSignalSpy done(&echo, &IcmpEcho::finished);
        ASSERT_TRUE(echo.send("127.0.0.1", 1, 3000));
        EXPECT_EQ(echo.socketKind(), kind);
        EXPECT_FALSE(echo.send("127.0.0.1", 1, 3000));  // one at a time
        ASSERT_TRUE(done.wait(5000));
        const auto result = done.at(0).at(0).value<IcmpEcho::Result>();
        EXPECT_EQ(result.kind, IcmpEcho::Kind::EchoReply);
        EXPECT_EQ(result.address, "127.0.0.1");
        EXPECT_GE(result.roundTripMs, 0);
        EXPECT_LT(result.roundTripMs, 3000);
        EXPECT_FALSE(echo.running());
    }
}

TEST(IcmpEchoTest, UnusableRequestEndsWithoutReplyButNeverInsideSend)
{
    struct Case {
        const char* name;
        const char* address;
        int ttl;
        int size;
    };
    const Case cases[] = {
        {"TTL 0", "127.0.0.1", 0, 56},
        {"TTL 256", "127.0.0.1", 256, 56},
        {"IPv6", "::1", 64, 56},
        {"no address", "", 64, 56},
        {"negative size", "127.0.0.1", 64, -1},
        {"oversized", "127.0.0.1", 64, IcmpEcho::kMaxDataSize + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcmpEcho echo;
        QSignalSpy done(&echo, &IcmpEcho::finished);
        ASSERT_TRUE(echo.send(QString::fromLatin1(c.address), c.ttl, 3000, c.size));
        // The result never arrives inside send: finished comes later, as NoReply.
        EXPECT_TRUE(done.isEmpty());
        ASSERT_TRUE(done.wait(1000));
        EXPECT_EQ(done.at(0).at(0).value<IcmpEcho::Result>().kind, IcmpEcho::Kind::NoReply);
    }
}

// Datagrams of a raw socket, IP header first.
QByteArray ipHeader(quint32 from, quint32 to, int protocol = 1, int words = 5, int version = 4)
{
    // Byte 0 holds version and header length in words, byte 8 a TTL of 64, byte 9 the protocol,
    // bytes 12 to 19 the two addresses most significant byte first; the checksum stays zero.
    QByteArray h(words * 4, '\0');
    h[0] = char((version << 4) | words);
    h[8] = 64;
    h[9] = char(protocol);
    for (int i = 0; i < 4; ++i) {
        h[12 + i] = char(from >> (24 - 8 * i));
        h[16 + i] = char(to >> (24 - 8 * i));
    }
    return h;
}

QByteArray icmp(int type, quint16 id, quint16 sequence)
{
    // An 8-byte ICMP header: type, zero code and checksum, then id and sequence most significant
    // byte first.
    QByteArray m(8, '\0');
    m[0] = char(type);
    m[4] = char(id >> 8);
    m[5] = char(id);
    m[6] = char(sequence >> 8);
    m[7] = char(sequence);
    return m;
}

TEST(IcmpEchoTest, RawDatagramsMatchOnlyTheirOwnEcho)
{
    const quint32 me = 0x0A000001, target = 0xC0000205, hop = 0xC6336401, other = 0xCB007101;
    const quint16 id = 0x1234, seq = 7;
    const QByteArray payload(56, ' ');
    // An ICMP error from hop to me, quoting a header from me to the given address and protocol,
    // then the quoted request.
    const auto quotingTo = [&](int type, const QByteArray& request, quint32 to, int protocol) -> QByteArray {
        return ipHeader(hop, me) + icmp(type, 0, 0) + ipHeader(me, to, protocol) + request;
    };
    const auto quoting = [&](int type, const QByteArray& request) -> QByteArray { return quotingTo(type, request, target, 1); };
    using K = IcmpEcho::Kind;
    struct Case {
        const char* name;
        QByteArray packet;
        std::optional<K> kind;
        quint32 from;
    };
    // A match is a type 0 reply from the target with this id and sequence, or a type 11 or 3 error
    // quoting our own ICMP request to the target; from is the outer sender. Every truncated,
    // foreign or malformed datagram gives none.
    const Case cases[] = {
        {"echo reply", ipHeader(target, me) + icmp(0, id, seq) + payload, K::EchoReply, target},
        {"echo reply, IP options", ipHeader(target, me, 1, 6) + icmp(0, id, seq), K::EchoReply, target},
        {"time exceeded", quoting(11, icmp(8, id, seq)), K::TimeExceeded, hop},
        {"unreachable", quoting(3, icmp(8, id, seq) + payload), K::Unreachable, hop},
        {"own request on loopback", ipHeader(me, target) + icmp(8, id, seq) + payload, {}, 0},
        {"another id", ipHeader(target, me) + icmp(0, id + 1, seq), {}, 0},
        {"another sequence", ipHeader(target, me) + icmp(0, id, seq + 1), {}, 0},
        {"reply from another host", ipHeader(other, me) + icmp(0, id, seq), {}, 0},
        {"quote of another sequence", quoting(11, icmp(8, id, seq + 1)), {}, 0},
        {"quote of another target", quotingTo(11, icmp(8, id, seq), other, 1), {}, 0},
        {"quote of UDP", quotingTo(11, icmp(8, id, seq), target, 17), {}, 0},
        {"quote of a reply", quoting(11, icmp(0, id, seq)), {}, 0},
        {"quote cut short", quoting(11, icmp(8, id, seq).left(6)), {}, 0},
        {"quote without its IP header", ipHeader(hop, me) + icmp(11, 0, 0) + icmp(8, id, seq), {}, 0},
        {"other type", quoting(12, icmp(8, id, seq)), {}, 0},
        {"ICMP header cut", ipHeader(target, me) + icmp(0, id, seq).left(7), {}, 0},
        {"IP header cut", ipHeader(target, me).left(19), {}, 0},
        {"header longer than packet", ipHeader(target, me, 1, 15).left(28), {}, 0},
        {"not IPv4", ipHeader(target, me, 1, 5, 6) + icmp(0, id, seq), {}, 0},
        {"not ICMP", ipHeader(target, me, 17) + icmp(0, id, seq), {}, 0},
        {"empty", QByteArray(), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = IcmpEcho::matchRaw(c.packet, target, id, seq);
        ASSERT_EQ(answer.has_value(), c.kind.has_value());
        if (answer) {
            EXPECT_EQ(answer->kind, *c.kind);
            EXPECT_EQ(answer->from, c.from);
        }
    }
}

// A ping socket's datagrams start at the ICMP header; the kernel chose the id.
TEST(IcmpEchoTest, PingDatagramsMatchBySequence)
{
    const quint16 seq = 300;
    // The id is ignored; reply type 0 or quoted request type 8 must carry this sequence, and 7
    // bytes are too few for the header.
    EXPECT_TRUE(IcmpEcho::matchPingReply(icmp(0, 999, seq), seq));
    EXPECT_FALSE(IcmpEcho::matchPingReply(icmp(0, 999, seq + 1), seq));
    EXPECT_FALSE(IcmpEcho::matchPingReply(icmp(8, 999, seq), seq));
    EXPECT_FALSE(IcmpEcho::matchPingReply(icmp(0, 999, seq).left(7), seq));
    EXPECT_TRUE(IcmpEcho::matchPingQuote(icmp(8, 999, seq), seq));
    EXPECT_FALSE(IcmpEcho::matchPingQuote(icmp(8, 999, seq - 1), seq));
    EXPECT_FALSE(IcmpEcho::matchPingQuote(icmp(0, 999, seq), seq));
    EXPECT_FALSE(IcmpEcho::matchPingQuote(icmp(8, 999, seq).left(7), seq));
}

TEST(TraceRouteRealTest, TraceOfLoopback)
{
    IcmpEchoProber prober;
    if (!prober.available())
        GTEST_SKIP() << "no ICMP socket opens here (neither ping sockets by net.ipv4.ping_group_range nor cap_net_raw)";
    std::cout << "echo through " << kindName(IcmpEcho::availableSocketKind()) << "\n";
    SystemNameResolver resolver;
    TraceRoute trace(prober, resolver);
    QSignalSpy finished(&trace, &TraceRoute::finished);
    ASSERT_EQ(trace.start("127.0.0.1"), TraceRoute::StartResult::Started);
    ASSERT_TRUE(finished.wait(15000));
    // Loopback answers at TTL 1 itself: one complete row.
    ASSERT_EQ(trace.rowCount(), 1);
    const QStringList row = trace.rowTexts(0);
    EXPECT_EQ(row.value(TraceRoute::HopColumn), "1");
    EXPECT_EQ(row.value(TraceRoute::AddressColumn), "127.0.0.1");
    bool number = false;
    row.value(TraceRoute::TimeColumn).toInt(&number);
    EXPECT_TRUE(number) << row.value(TraceRoute::TimeColumn).toStdString();
    EXPECT_FALSE(row.value(TraceRoute::HostNameColumn).isEmpty());
    EXPECT_NE(row.value(TraceRoute::HostNameColumn), "looking up . . .");
    EXPECT_EQ(row.value(TraceRoute::ResultColumn), "complete");
}

} // namespace
