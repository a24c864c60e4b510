#include "acquisition/ui/TfrmLoadProxyList.h"
#include "core/ConfigStore.h"
#include "core/ui/NoticeDialog.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ui/BusyDisplay.h"
#include "proxy_list/ui/ProxyListCommandsUi.h"
#include "proxy_list/ui/ProxyListMenus.h"
#include "proxy_list/ui/ProxyListView.h"
#include "proxy_list/ui/TfrmProxyEdit.h"
#include "proxy_server/ui/TIPEdit.h"

#include "support/ScriptedNameResolver.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ScriptedNameResolver;
using cloakly::test::ScriptedPrompts;

namespace {

// Records what the commands show on the proxy page's panel.
class RecordingBusy : public BusyDisplay {
public:
    bool available() const override { return free; }
    bool showBusy(const QString& text, std::function<void()> onCancel) override
    {
        shown << text;
        cancel = std::move(onCancel);
        return true;
    }
    void hideBusy() override { cancel = nullptr; }
    QStringList shown;
    std::function<void()> cancel;
    bool free = true;
};

class ProxyListCommandsUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        commands.busy = &busy;
        commands.definerSettings = [this] { return definer; };
        commands.setNextHop = [this](const QString& hostPort, const QString& domain) {
            nextHops << hostPort + QLatin1Char(' ') + domain;
        };
        commands.onFavoritesEmptied = [this] { ++emptied; };
        resolver.script("proxy.example.de", ScriptedNameResolver::answer("10.9.9.9", 5));
        resolver.script("10.0.0.1", ScriptedNameResolver::answer("one.example.fr", 5));
    }
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    // The add dialog filled in and answered.
    void expectEdit(const QString& address, const QString& port, bool ok = true)
    {
        prompts.expectDialog("TfrmProxyEdit", [address, port, ok](QDialog& d) {
            auto& edit = static_cast<TfrmProxyEdit&>(d);
            edit.setValues(address, port);
            return ok && edit.btnOk->isEnabled() ? int(ModalResult::Ok) : int(ModalResult::Cancel);
        });
    }
    // "Load Proxy List" left to resolve, then closed with Load! (optionally
    // after doing something while it resolves).
    void expectLoadDialog(QStringList* shownRows = nullptr, std::function<void(TfrmLoadProxyList&)> during = {})
    {
        prompts.expectDialog("TfrmLoadProxyList", [shownRows, during](QDialog& d) {
            auto& dialog = static_cast<TfrmLoadProxyList&>(d);
            if (during)
                during(dialog);
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.defineEnded(); }, 10000));
            EXPECT_FALSE(dialog.ProxyLoad_Panel->isVisible());
            if (shownRows) {
                for (const DefinedProxy& r : dialog.rows())
                    *shownRows << r.ip + QLatin1Char(':') + r.port;
            }
            dialog.btnLoad->click();
            return int(ModalResult::Ok);
        });
    }
    QStringList rows() const
    {
        QStringList out;
        for (const ProxyRecord& r : list.records())
            out << QStringList{r.Address, r.Port, r.Domain, r.Country}.join(QLatin1Char('|'));
        return out;
    }

    QTemporaryDir dir;
    ConfigStore store{dir.filePath("Program.Cfg")};
    TfrmMain frame;
    ProxyListModel list;
    ProxyListView view{list, frame.page(QStringLiteral("AnalyzerSheet"))};
    ProxyListMenus menus{frame.page(QStringLiteral("AnalyzerSheet"))};
    FavoriteProxyList favorites;
    ScriptedNameResolver resolver;
    ScriptedPrompts prompts;
    RecordingBusy busy;
    ProxyListCommandsUi commands{{menus, list, view, favorites, resolver, prompts, store, &frame}};
    DefinerSettings definer;
    QStringList nextHops;
    int emptied = 0;
};

} // namespace

// Add IP and Add Domain, from either menu: no duplicate test, no lookup with
// the domain check off, a name that does not resolve leaves nothing behind.
TEST_F(ProxyListCommandsUiTest, AddAddressesAndNames)
{
    expectEdit("10.0.0.1", "8080");
    menus.miAddIP->trigger();
    expectEdit("10.0.0.1", "8080");
    menus.pmiAddIP->trigger();
    EXPECT_TRUE(resolver.asked().isEmpty());

    prompts.expectDialog("TfrmProxyEdit", [](QDialog& d) {
        auto& edit = static_cast<TfrmProxyEdit&>(d);
        EXPECT_TRUE(edit.ProxyIP_Edit->inputMask().isEmpty());
        EXPECT_EQ(edit.ProxyIP_Edit->text(), QString());
        EXPECT_EQ(edit.ProxyPort_Edit->text(), QStringLiteral("80"));
        edit.ProxyIP_Edit->setText(QStringLiteral("gone.example.com"));
        return int(ModalResult::Ok);
    });
    prompts.expectError("IP Address of the domain name could not be found!");
    menus.miAddDomain->trigger();

    expectEdit("proxy.example.de", "3128");
    menus.pmiAddDomain->trigger();

    definer.checkProxyDomain = true;
    expectEdit("10.0.0.1", "80");
    menus.miAddIP->trigger();

    EXPECT_EQ(rows(), (QStringList{"10.0.0.1|8080|Unknown!|", "10.0.0.1|8080|Unknown!|",
                                   "10.9.9.9|3128|proxy.example.de|Germany", "10.0.0.1|80|one.example.fr|France"}));
    EXPECT_EQ(busy.shown, (QStringList{"Checking IP!", "Checking IP!", "Checking Domain!"}));
    EXPECT_EQ(list.status(2), ProxyStatus::Unchecked);
}

// The port must be a whole number from 1 to 65535 before "Ok" can be pressed.
TEST_F(ProxyListCommandsUiTest, OkNeedsAUsablePort)
{
    TfrmProxyEdit edit(TfrmProxyEdit::Mode::Address);
    for (const char* port : {"0", "65536", "", "99999"}) {
        edit.ProxyPort_Edit->setText(QLatin1String(port));
        EXPECT_FALSE(edit.btnOk->isEnabled()) << port;
    }
    edit.ProxyPort_Edit->setText(QStringLiteral("65535"));
    EXPECT_TRUE(edit.btnOk->isEnabled());
    edit.ProxyIP_Edit->setAddress(u"10.1.2.3");
    EXPECT_EQ(edit.address(), QStringLiteral("10.1.2.3"));
}

// The panel's Cancel ends a slow lookup: the address stays with Domain
// "Unknown!"; a shutdown during a lookup ends the command without a word.
TEST_F(ProxyListCommandsUiTest, CancelAndShutdownEndTheWait)
{
    definer.checkProxyDomain = true;
    resolver.setDefault(ScriptedNameResolver::silent());
    expectEdit("10.0.0.5", "80");
    QTimer::singleShot(50, [this] { busy.cancel(); });
    menus.miAddIP->trigger();
    EXPECT_EQ(rows(), (QStringList{"10.0.0.5|80|Unknown!|"}));

    // An analysis holds the panel: adding and editing do not start.
    busy.free = false;
    menus.miAddIP->trigger();
    list.selectRow(0);
    menus.miEdit->trigger();
    busy.free = true;

    // The shutdown saves the list while the wait is still on the stack: the
    // name's row, still without an address, is gone by then.
    expectEdit("slow.example.com", "80");
    QStringList atShutdown;
    QTimer::singleShot(50, [this, &atShutdown] {
        commands.abortForShutdown();
        atShutdown = rows();
    });
    menus.miAddDomain->trigger();
    EXPECT_EQ(atShutdown, (QStringList{"10.0.0.5|80|Unknown!|"}));
    EXPECT_EQ(rows(), atShutdown);
    EXPECT_FALSE(commands.busyNow());
    menus.miAddIP->trigger();  // nothing starts once the program ends
}

// Remove Selected asks again for a favourite and keeps it on "No"; Remove All
// leaves the favourites alone; Down and Transparent go without a question.
TEST_F(ProxyListCommandsUiTest, RemoveCommands)
{
    for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        list.append({.Address = a, .Port = "80"});
    favorites.add(list.record(1).favoriteLine());
    for (int r : {0, 1, 2})
        list.selectionModel()->select(list.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts.expectConfirm("Do you want to remove selected proxies?", true);
    prompts.expectConfirm("Proxy [10.0.0.2:80] is in your favorite proxy list! Do you want to remove it?", false);
    menus.miRemoveSelected->trigger();
    EXPECT_EQ(rows(), (QStringList{"10.0.0.2|80| | "}));

    prompts.expectConfirm("All proxies will be deleted! Are you sure?", true);
    menus.pmiRemoveAll->trigger();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(favorites.size(), 1);

    list.append({.Address = "10.0.0.4", .Port = "80", .Status = "1"});
    list.append({.Address = "10.0.0.5", .Port = "80", .Status = "2"});
    list.append({.Address = "10.0.0.6", .Port = "80", .Status = "3"});
    menus.miRemoveDownProxies->trigger();
    menus.pmiRemoveTransparentProxies->trigger();
    EXPECT_EQ(rows(), (QStringList{"10.0.0.6|80| | "}));

    list.clear();
    prompts.expectError("Proxy list is empty! Please use add button!");
    menus.btnMenu->click();
}

// Use Selected Proxy asks by status, remembers "Dont show ..." whatever the
// answer; a chosen favourite asks with Yes first; removing a favourite does
// not change the proxy in use; an emptied favourite list ends rotation.
TEST_F(ProxyListCommandsUiTest, UsingProxiesAndFavorites)
{
    list.append({.Address = "10.0.0.1", .Port = "80", .Domain = "a.example.de", .Status = "3"});
    list.append({.Address = "10.0.0.2", .Port = "81", .Status = "0"});
    list.selectRow(0);
    menus.miUseSelectedProxy->trigger();  // Anonymous: no question

    list.selectRow(1);
    prompts.expectDialog("TfrmSpecialMessage", [](QDialog& d) {
        EXPECT_EQ(static_cast<TfrmSpecialMessage&>(d).currentPage(), QStringLiteral("UnCheckedProxy"));
        d.findChild<QCheckBox*>("cbDontShow")->setChecked(true);
        return int(ModalResult::No);
    });
    menus.miUseSelectedProxy->trigger();
    menus.miUseSelectedProxy->trigger();  // remembered: no question, used
    EXPECT_EQ(nextHops, (QStringList{"10.0.0.1:80 a.example.de", "10.0.0.2:81  "}));

    menus.miAddToFavorite->trigger();
    list.selectRow(0);
    menus.miAddToFavorite->trigger();
    EXPECT_EQ(favorites.lines(), (QStringList{"10.0.0.2:81, , ", "10.0.0.1:80,a.example.de, "}));
    menus.miRemoveFromFavorite->trigger();
    EXPECT_EQ(nextHops.size(), 2);
    EXPECT_EQ(list.record(0).FavoriteMark, QStringLiteral("No"));

    prompts.expectConfirm("[ 10.0.0.2:81, ,  ]|Do you want to use this proxy?", true);
    commands.chooseFavorite(favorites.lines().first());
    EXPECT_EQ(nextHops.last(), QStringLiteral("10.0.0.2:81  "));

    prompts.expectDialog("TfrmLoadProxyList", [](QDialog& d) {
        auto& dialog = static_cast<TfrmLoadProxyList&>(d);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Organize Favorites"));
        EXPECT_EQ(dialog.btnLoad->text(), QStringLiteral("Ok"));
        EXPECT_FALSE(dialog.ProxyLoad_Panel->isVisible());
        dialog.LoadProxyList->selectAll();
        dialog.btnRemove->click();
        EXPECT_TRUE(dialog.rows().isEmpty());
        return int(ModalResult::Ok);
    });
    prompts.expectConfirm("Do you want to remove selected proxy from favorites?", true);
    menus.btnFavorites->click();
    menus.FavoritesMenu->findChild<QAction*>("miOrganizeFavorites")->trigger();
    EXPECT_TRUE(favorites.isEmpty());
    EXPECT_EQ(emptied, 1);
    EXPECT_EQ(list.record(1).FavoriteMark, QStringLiteral("No"));
}

// Loading: a file's addresses once each whatever their letter case, without
// bad ports or names; dropped text and the clipboard give the same rows; a
// Cancel while resolving keeps the rows found so far.
TEST_F(ProxyListCommandsUiTest, LoadingFromFileTextAndClipboard)
{
    list.append({.Address = "10.0.0.9", .Port = "80"});
    QFile file(dir.filePath("list.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("10.0.0.1:80\r\n10.0.0.1:8080\n 10.0.0.9 :81\rproxy.example.de:80\n10.0.0.2:0\n10.0.0.3:70000\n\n"
               "10.0.0.4:3128\n\x01\xff\x00garbage\n");
    file.close();
    prompts.expectOpenFile("Text Files (*.txt)", file.fileName());
    QStringList shown;
    expectLoadDialog(&shown);
    menus.miLoadFromFile->trigger();
    EXPECT_EQ(shown, (QStringList{"10.0.0.1:80", "10.0.0.1:8080", "10.0.0.9:81", "10.0.0.4:3128"}));
    EXPECT_EQ(rows(), (QStringList{"10.0.0.9|80| | ", "10.0.0.1|80|Unknown!|", "10.0.0.4|3128|Unknown!|"}));
    prompts.expectOpenFile("All Files (*.*)", QString());
    menus.pmiLoadFromFile->trigger();

    list.clear();
    const QString text = QStringLiteral("Fresh list: 10.1.0.1:8080 10.1.0.2 port 3128, and 10.1.0.3:80.");
    expectLoadDialog();
    commands.loadFromClipboard(text);
    const QStringList dropped = rows();
    list.clear();
    QGuiApplication::clipboard()->setText(text);
    expectLoadDialog();
    menus.miLoadFromClipboard->trigger();
    EXPECT_EQ(rows(), dropped);
    EXPECT_EQ(dropped.size(), 3);

    // A slow resolver, and Cancel once the first row is in.
    list.clear();
    definer.checkProxyDomain = true;
    resolver.script("10.1.0.1", ScriptedNameResolver::answer("a.example.com", 5));
    resolver.setDefault(ScriptedNameResolver::silent());
    expectLoadDialog(nullptr, [](TfrmLoadProxyList& dialog) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.rows().size() == 1; }, 5000));
        EXPECT_EQ(dialog.TotalProxyDisplay->text(), QStringLiteral("3 - 3"));
        EXPECT_EQ(dialog.DefinedProxyDisplay->text(), QStringLiteral("1"));
        dialog.btnCancelDefine->click();
    });
    commands.loadFromClipboard(text);
    EXPECT_EQ(rows(), (QStringList{"10.1.0.1|8080|a.example.com|Commercial"}));
}

// The window takes text dropped for copying, and nothing offered only for moving.
TEST(MainWindowDrops, TextDroppedForCopyingReachesTheWindow)
{
    TfrmMain frame;
    QStringList dropped;
    frame.onTextDropped = [&](const QString& text) { dropped << text; };
    for (const Qt::DropActions actions : {Qt::DropActions(Qt::CopyAction | Qt::MoveAction), Qt::DropActions(Qt::MoveAction)}) {
        QMimeData mime;
        mime.setText(QStringLiteral("10.0.0.1:80"));
        // As a drag arrives: it enters, then drops.
        QDragEnterEvent enter(QPoint(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame, &enter);
        EXPECT_EQ(enter.isAccepted(), actions.testFlag(Qt::CopyAction));
        QDropEvent drop(QPointF(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame, &drop);
        EXPECT_EQ(drop.isAccepted(), actions.testFlag(Qt::CopyAction));
    }
    EXPECT_EQ(dropped, QStringList{QStringLiteral("10.0.0.1:80")});
}
