/*
 * Tests the trace-route page with a prober whose echoes are always answered by the target itself
 * and with scripted name lookups. One test checks the page's widgets, then a trace that ends at
 * the first hop with the target's address, time and host name. The other checks that an empty host
 * does nothing, and that without ICMP access an error appears and nothing is sent or resolved.
 */
#include "tools/TraceRoute.h"
#include "tools/ui/TraceRoutePage.h"

#include "support/ScriptedNameResolver.h"
#include "support/ScriptedPrompts.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ScriptedNameResolver;
using cloakly::test::ScriptedPrompts;

namespace {

// Every echo answered by the target itself after a short while.
class AnsweringProber : public EchoProber {
public:
    bool icmp = true;
    int sends = 0;

    bool available() override { return icmp; }
    // Counts the send, then answers about 5 ms later with success, the target's own address and a
    // time of 3; the timer is tied to the returned token, so the answer is dropped if the token is
    // destroyed first.
    std::unique_ptr<QObject> send(const QString& address, int, int, int, Done done) override
    {
        ++sends;
        auto token = std::make_unique<QObject>();
        QTimer::singleShot(5, token.get(), [address, done] { done({true, address, 3}); });
        return token;
    }
};

// Display text of each column in one row, left to right.
QStringList cells(const QAbstractItemModel& model, int row)
{
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.index(row, c).data().toString();
    return out;
}

TEST(TraceRoutePageTest, TraceShownInTheList)
{
    ScriptedPrompts prompts;
    AnsweringProber prober;
    ScriptedNameResolver resolver;
    // Forward and reverse lookups are both scripted so the row can show the address and the host
    // name.
    resolver.script("dest.example", ScriptedNameResolver::answer("192.0.2.7", 1));
    resolver.script("192.0.2.7", ScriptedNameResolver::answer("dest.example", 1));
    TraceRoutePage page(prompts, prober, resolver);

    EXPECT_EQ(page.objectName(), "TraceRouteSheet");
    EXPECT_EQ(page.findChild<QLineEdit*>("HostEdit")->text(), "localhost");
    EXPECT_EQ(page.findChild<QPushButton*>("btnStart")->text(), "Start");
    EXPECT_EQ(page.findChild<QPushButton*>("btnTraceRouteClose")->text(), "Close");
    auto* list = page.findChild<QTreeView*>("TraceList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QAbstractItemModel& model = *list->model();
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Hop", "IP address", "Time", "Host name", "Result"}));

    page.HostEdit->setText("dest.example");
    page.btnStart->click();
    EXPECT_FALSE(page.btnStart->isEnabled());
    // Right after Start the list holds 30 rows; when the trace ends only hops used remain, and the
    // target answers the first echo, leaving one row.
    EXPECT_EQ(model.rowCount(), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.btnStart->isEnabled(); }, 5000));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(cells(model, 0), (QStringList{"1", "192.0.2.7", "3", "dest.example", "complete"}));
    EXPECT_TRUE(prompts.allConsumed());
}

TEST(TraceRoutePageTest, WithoutIcmpAccessNothingIsProbed)
{
    ScriptedPrompts prompts;
    AnsweringProber prober;
    prober.icmp = false;
    ScriptedNameResolver resolver;
    TraceRoutePage page(prompts, prober, resolver);

    page.HostEdit->setText("");
    page.btnStart->click();  // no host: nothing at all, not even the box
    EXPECT_TRUE(prompts.seen().isEmpty());

    page.HostEdit->setText("dest.example");
    // The ICMP error must come before any echo is sent or any name is looked up.
    prompts.expectError("Trace route needs ICMP access. Allow ping sockets for your group (sysctl "
                        "net.ipv4.ping_group_range) or give the program the cap_net_raw capability.");
    page.btnStart->click();
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_TRUE(page.btnStart->isEnabled());
    // Nothing was probed: no rows, no sends and no lookups.
    EXPECT_EQ(page.TraceList->model()->rowCount(), 0);
    EXPECT_EQ(prober.sends, 0);
    EXPECT_TRUE(resolver.asked().isEmpty());
}

} // namespace
