/*
 * Tests the widgets that show and drive the relay policy on the main frame: the start and stop
 * commands, the status text, the connection-type actions and the rotation check box. The fixture
 * builds the frame, engine, proxy list, monitor, clock and policy, wires RelayPolicyUi to them
 * through scripted prompts, and enables every startup command so that the actions respond.
 * TearDown checks that every queued prompt appeared.
 */
#include "core/ui/TfrmMain.h"
#include "platform/Clock.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_server/ProxyMonitorModel.h"
#include "proxy_server/RelayPolicy.h"
#include "proxy_server/TCKHttpProxy.h"
#include "proxy_server/ui/RelayPolicyUi.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ScriptedPrompts;

namespace {

class RelayPolicyUiTest : public ::testing::Test {
protected:
    RelayPolicyUiTest()
        : policy(engine, proxies, monitor, clock)
        , ui(frame, policy, monitor, prompts)
    {
        for (const QString& name : TfrmMain::startupCommands())
            frame.setCommandEnabled(name, true);
    }
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()); }

    TfrmMain frame;
    TCKHttpProxy engine;
    ProxyListModel proxies;
    ProxyMonitorModel monitor;
    SystemClock clock;
    RelayPolicy policy;
    ScriptedPrompts prompts;
    RelayPolicyUi ui;
};

TEST_F(RelayPolicyUiTest, StartAndStopShowTheirStateEverywhere)
{
    // A free local port is found by binding port 0 and closing the server again.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    frame.ProxyPortEdit->setText(port);
    frame.ProxyAddressEdit->addItem("127.0.0.1");
    frame.ProxyAddressEdit->setCurrentText("127.0.0.1");

    // Starting must update the engine, the button text, the status text and the checked state of
    // both activate actions.
    frame.findChild<QAction*>("miStartProxy")->trigger();
    EXPECT_TRUE(engine.Active());
    EXPECT_EQ(frame.btnActivateProxy->text(), "Proxy State - Running");
    EXPECT_EQ(frame.statusText(0), " Proxy Server Active On Port:" + port);
    EXPECT_TRUE(frame.action("miActivateProxy")->isChecked());
    EXPECT_FALSE(frame.action("miDeActivateProxy")->isChecked());

    frame.action("miDeActivateProxy")->trigger();
    EXPECT_FALSE(engine.Active());
    EXPECT_EQ(frame.btnActivateProxy->text(), "Proxy State - Stopped");
    EXPECT_EQ(frame.statusText(0), " Proxy OFF!");
    EXPECT_TRUE(frame.action("miDeActivateProxy")->isChecked());

    // A port that is not a number must show this error and leave the engine stopped.
    prompts.expectError("Unable to activate proxy server! 8o8o Already used!");
    frame.ProxyPortEdit->setText("8o8o");
    ui.miStartProxyClick();
    EXPECT_FALSE(engine.Active());
}

TEST_F(RelayPolicyUiTest, ConnectionTypeAndRotationBox)
{
    policy.SetNextHop("10.0.0.9:3128", "Unknown!");
    frame.findChild<QAction*>("miUseRemoteProxy")->trigger();
    EXPECT_EQ(frame.btnConnectionType->text(), "Connection - Over Proxy");
    // Going over a proxy checks the InDirect action, and the monitor display names the hop.
    EXPECT_TRUE(frame.action("miInDirectConnection")->isChecked());
    EXPECT_EQ(ui.ProxyMonitorDisplay->text(), "[ 10.0.0.9:3128 ]");
    frame.action("miDirectConnection")->trigger();
    EXPECT_EQ(frame.btnConnectionType->text(), "Connection - Direct");
    EXPECT_EQ(ui.ProxyMonitorDisplay->text(), "[ Direct Connection ]");

    // Ticking rotation with no favourites shows this error and leaves the box unchecked and the
    // count edit disabled; with one favourite the box stays checked.
    prompts.expectError("Your favorite proxy list is empty! You have to add one or more proxy to your favorite list!");
    ui.cbRotateProxy->click();
    EXPECT_FALSE(ui.cbRotateProxy->isChecked());
    EXPECT_FALSE(ui.ProxyCountEdit->isEnabled());
    policy.favoriteLines = [] { return QStringList{"10.0.0.1:80, , "}; };
    ui.cbRotateProxy->click();
    EXPECT_TRUE(ui.cbRotateProxy->isChecked());
    EXPECT_TRUE(ui.ProxyCountEdit->isEnabled());
}

} // namespace
