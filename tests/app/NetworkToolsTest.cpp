/*
 * Drives the running program through its proxy list menu and checks that each of the two tools
 * entries opens the tools window on its own page, filled in from the selected proxy. The settings
 * and list files go into a temporary folder before the app starts. The two dialog expectations are
 * queued in the same order as the menu actions are triggered further down. Each dialog is checked
 * from inside its expectation while it is open, and then dismissed.
 */
#include "app/CloaklyApp.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/ProxyListModel.h"
#include "tools/ui/TfrmWhoIsTraceRoute.h"
#include "tools/ui/TraceRoutePage.h"
#include "tools/ui/WhoIsPage.h"

#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::freeLoopbackPort;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;

// The proxy list's menu opens the tools window on the page of its entry, for
// the selected proxy.
TEST(NetworkTools, ProxyMenuOpensWhoisAndTraceRouteForTheSelectedProxy)
{
    QTemporaryDir dir;
    const QString programDir = dir.path() + '/';
    // ProxyPort takes a free loopback port so the proxy does not clash with another listener;
    // DetectBrowser=1 keeps the browser detection notice from taking a scripted answer.
    writeFile(programDir + "Program.Cfg", "[Proxy Setup]\r\nProxyPort=" + QByteArray::number(freeLoopbackPort()) +
                                              "\r\n[Program Setup]\r\nWizardViewed=1\r\nActivateAfterRun=0\r\n"
                                              "[Messages Setup]\r\nDetectBrowser=1\r\n");
    // One entry is eight lines: the address and port come first, and the fourth line holds the
    // domain that the WhoIs page should receive; trace route uses the address instead.
    writeFile(programDir + "ProxyList.Cfg", "10.0.0.9\r\n80\r\nUnknown!\r\nproxy.example.de\r\nGermany\r\n0\r\n0\r\nNo\r\n");
    ScriptedPrompts prompts;
    CloaklyApp app(programDir, &prompts);
    app.start();
    // Waits up to five seconds for start-up to finish, judged by the proxy monitor button turning
    // enabled, before the list is touched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.frame().findChild<QAction*>("btnProxyMonitor")->isEnabled(); }, 5000));
    // Selects the whole first row, the only entry loaded, since both menu actions work on the
    // selected proxy.
    app.proxyList().selectionModel()->select(app.proxyList().index(0, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts.expectDialog("TfrmWhoIsTraceRoute", [](QDialog& d) {
        auto& w = static_cast<TfrmWhoIsTraceRoute&>(d);
        EXPECT_EQ(w.windowTitle(), "WhoIs Information");
        EXPECT_EQ(w.Pages->currentWidget(), w.WhoIsSheet);
        EXPECT_EQ(w.WhoIsSheet->DomainEdit->text(), "proxy.example.de");
        // Cancel dismisses the window with no further effect, leaving the second expectation for
        // the trace route action.
        return int(ModalResult::Cancel);
    });
    prompts.expectDialog("TfrmWhoIsTraceRoute", [](QDialog& d) {
        auto& w = static_cast<TfrmWhoIsTraceRoute&>(d);
        EXPECT_EQ(w.windowTitle(), "Trace Route Information");
        EXPECT_EQ(w.Pages->currentWidget(), w.TraceRouteSheet);
        EXPECT_EQ(w.TraceRouteSheet->HostEdit->text(), "10.0.0.9");
        return int(ModalResult::Cancel);
    });
    app.frame().findChild<QAction*>("miWhoisInfo")->trigger();
    app.frame().findChild<QAction*>("miTraceRoute")->trigger();
    // Both expectations must have been used; on failure the message lists every prompt seen,
    // joined by bars.
    EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString();
    // Closes through the program's own close action, so its shutdown runs while the app still
    // exists; the app is destroyed before the temporary folder because it was declared after it.
    app.frame().miClose->trigger();
}
