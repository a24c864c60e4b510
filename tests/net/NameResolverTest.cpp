/*
 * Tests that every NameResolver lookup ends in exactly one completed signal, delivered from the
 * event loop and never inside the call that started or cancelled it. A scripted resolver supplies
 * answers with set delays, so cancels, time-outs, refusals and late answers can be arranged; the
 * system resolver is then tried against this machine. Each test records the signals with a
 * QSignalSpy, turns them into Completion records with completions(), and checks them by lookup id.
 */
#include "net/NameResolver.h"

#include "support/ScriptedNameResolver.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ScriptedNameResolver;

namespace {

// The three arguments of one completed signal: the lookup id, an error compared against
// NameResolver's enum values, and the answer text.
struct Completion {
    NameResolver::LookupId id;
    int error;
    QString text;
};

// Reads the spy's emissions in order, taking argument 0 as the id, 1 as the error and 2 as the
// text.
QList<Completion> completions(const QSignalSpy& spy)
{
    QList<Completion> out;
    for (const QList<QVariant>& args : spy)
        out.append({args[0].value<NameResolver::LookupId>(), args[1].toInt(), args[2].toString()});
    return out;
}

} // namespace

// Every lookup completes once, from the event loop; a cancel or time-out
// completes it at once, and the answer that still comes later is dropped.
TEST(NameResolver, OneCompletionPerLookupAndLateAnswersDropped)
{
    ScriptedNameResolver resolver;
    // Answers still arrive after a cancel or time-out has completed their lookup, so the test can
    // check that they are dropped.
    resolver.setAnswerLate(true);
    resolver.script("a.example.com", ScriptedNameResolver::answer("10.0.0.1", 100));
    // The answer takes 300 ms but this lookup is given only 50 ms, so TimedOut must come first.
    resolver.script("b.example.com", ScriptedNameResolver::answer("10.0.0.2", 300));
    resolver.script("10.0.0.3", ScriptedNameResolver::answer("c.example.com", 10));
    // The reverse answer is just the queried address, which the test expects to be reported as
    // NotFound.
    resolver.script("10.0.0.4", ScriptedNameResolver::answer("10.0.0.4", 10));  // no name: the address itself
    resolver.refuseToStart("bad");
    QSignalSpy spy(&resolver, &NameResolver::completed);

    const auto cancelled = resolver.lookupName("a.example.com");
    const auto timedOut = resolver.lookupName("b.example.com", 50);
    const auto reverse = resolver.lookupAddress("10.0.0.3");
    const auto bare = resolver.lookupAddress("10.0.0.4");
    const auto refused = resolver.lookupName("bad");
    resolver.cancel(cancelled);
    // Nothing has been emitted yet, although one lookup was refused and another cancelled before
    // the event loop ran.
    EXPECT_EQ(spy.count(), 0);  // never inside the call
    // 500 ms outlasts the slowest scripted answer (300 ms), so any late answer has had its chance
    // to cause a second completion.
    QTest::qWait(500);

    QHash<NameResolver::LookupId, Completion> byId;
    for (const Completion& c : completions(spy)) {
        EXPECT_FALSE(byId.contains(c.id)) << "completed twice: " << c.id;
        byId.insert(c.id, c);
    }
    // Five lookups, so five distinct ids; a duplicate would already have failed the check above.
    ASSERT_EQ(byId.size(), 5);
    EXPECT_EQ(byId[cancelled].error, NameResolver::Cancelled);
    EXPECT_EQ(byId[timedOut].error, NameResolver::TimedOut);
    EXPECT_EQ(byId[reverse].error, NameResolver::NoError);
    EXPECT_EQ(byId[reverse].text, QStringLiteral("c.example.com"));
    EXPECT_EQ(byId[bare].error, NameResolver::NotFound);
    EXPECT_EQ(byId[refused].error, NameResolver::CouldNotStart);
    EXPECT_EQ(resolver.pendingCount(), 0);
}

// The system resolver: a forward lookup gives an IPv4 address, an address
// literal cannot be looked up forward, a reverse lookup needs an address.
TEST(NameResolver, SystemResolverOnThisMachine)
{
    SystemNameResolver resolver;
    QSignalSpy spy(&resolver, &NameResolver::completed);
    // Only this lookup gets a long time limit, since the machine's own resolver may be slow.
    const auto local = resolver.lookupName("localhost", 10000);
    const auto literal = resolver.lookupName("127.0.0.1");
    const auto notAnAddress = resolver.lookupAddress("localhost");
    // A 300-character name, which the test expects to be refused at start.
    const auto tooLong = resolver.lookupName(QString(300, QLatin1Char('a')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 4; }, 10000));
    QHash<NameResolver::LookupId, Completion> byId;
    for (const Completion& c : completions(spy))
        byId.insert(c.id, c);
    EXPECT_EQ(byId[local].error, NameResolver::NoError);
    EXPECT_EQ(byId[local].text, QStringLiteral("127.0.0.1"));
    // All three fail with CouldNotStart rather than completing later with NotFound.
    for (auto id : {literal, notAnAddress, tooLong})
        EXPECT_EQ(byId[id].error, NameResolver::CouldNotStart);
}
