/*
 * Tests the access-rules settings page, its two entry dialogs and the IP edit field they use,
 * driving real widgets with clicks and keys. The page is built on a sheet widget over an
 * AccessRules store and a ScriptedPrompts object. Each modal dialog the page opens is answered by
 * a queued action that fills named child widgets and returns Ok or Cancel, and TearDown checks
 * that every queued prompt was used. A helper reads the tree's rows back as AccessRule pairs so
 * tests compare what is stored with what is shown. The TIPEdit tests check the fixed four-group
 * layout and how typing and erasing change it.
 */
#include "proxy_server/AccessRules.h"
#include "proxy_server/ui/AccessRulesPage.h"
#include "proxy_server/ui/TIPEdit.h"
#include "proxy_server/ui/TfrmAddIP.h"
#include "proxy_server/ui/TfrmAddIPRange.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace cloakly;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;

namespace cloakly {
// Lets GoogleTest print an AccessRule as {from, to} when a comparison fails; it sits in the rule's
// own namespace so argument-dependent lookup finds it.
void PrintTo(const AccessRule& rule, std::ostream* os)
{
    *os << '{' << rule.from.toStdString() << ", " << rule.to.toStdString() << '}';
}
} // namespace cloakly

namespace {

// Dialog results as plain ints, the form that QDialog::result() and the scripted actions use.
constexpr int Ok = int(ModalResult::Ok);
constexpr int Cancel = int(ModalResult::Cancel);

// Fills "Block IP" and closes it with the given result.
ScriptedPrompts::DialogAction fillAddress(QString address, QString name, int result = Ok)
{
    // Captures by value because the action runs later, when the page opens the dialog, after this
    // function has returned.
    return [=](QDialog& d) {
        // Children are looked up by object name, so the dialog's widget names must match these
        // strings.
        d.findChild<TIPEdit*>("IPEdit")->setAddress(address);
        d.findChild<QLineEdit*>("MachineNameEdit")->setText(name);
        return result;
    };
}

// Fills "Add IP Range" and closes it with the given result.
ScriptedPrompts::DialogAction fillRange(QString from, QString to, int result = Ok)
{
    return [=](QDialog& d) {
        d.findChild<TIPEdit*>("IPFrom")->setAddress(from);
        d.findChild<TIPEdit*>("IPTo")->setAddress(to);
        return result;
    };
}

class AccessRulesPageTest : public ::testing::Test {
protected:
    AccessRulesPageTest()
    {
        // Gives the sheet a layout before the page is built on it.
        new QVBoxLayout(&sheet);
        page = std::make_unique<AccessRulesPage>(&sheet, rules, prompts);
    }

    // Fails any test that queued a dialog or message the page never showed.
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()); }

    // Column 0 becomes from and column 1 to, so a single-address row compares as {address, machine
    // name} and a range as {from, to}.
    QList<AccessRule> shownRows() const
    {
        QList<AccessRule> rows;
        for (int i = 0; i < page->AccessRulesList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = page->AccessRulesList->topLevelItem(i);
            rows.append({item->text(0), item->text(1)});
        }
        return rows;
    }

    void select(int row) { page->AccessRulesList->setCurrentItem(page->AccessRulesList->topLevelItem(row)); }

    // Rows go into the store directly, without the dialogs, then refreshList rebuilds the tree
    // from the store.
    void useRows(const QList<AccessRule>& rows)
    {
        for (const AccessRule& r : rows)
            rules.append(r);
        page->refreshList();
    }

    QWidget sheet;
    AccessRules rules;
    ScriptedPrompts prompts;
    std::unique_ptr<AccessRulesPage> page;
};

TEST_F(AccessRulesPageTest, ModeButtonsSetTheModeAndShowTheListOnlyForTheSpecificAddresses)
{
    // No-rules mode is the starting choice, and the label text is checked exactly as shown.
    EXPECT_TRUE(page->cbNoAccessRules->isChecked());
    EXPECT_EQ(page->cbLimitAccessOnlyTheseIP->text(), "Allow access to the specific IP addressess!");
    useRows({{"10.0.0.1", "pc"}});

    // Each click must set the store's mode and show the list and its three buttons only in
    // OnlyTheseIP mode; no switch drops the one stored row.
    const struct {
        QRadioButton* button;
        AccessMode mode;
        bool listShown;
    } steps[] = {
        {page->cbLimitAccessOnlyTheseIP, AccessMode::OnlyTheseIP, true},
        {page->cbLimitAccessOnlyThisPC, AccessMode::OnlyThisPC, false},
        {page->cbNoAccessRules, AccessMode::NoRules, false},
        {page->cbLimitAccessOnlyTheseIP, AccessMode::OnlyTheseIP, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button->objectName().toStdString());
        QTest::mouseClick(step.button, Qt::LeftButton);
        EXPECT_EQ(rules.mode(), step.mode);
        // isVisibleTo(&sheet) is used because the sheet is never shown in this test, so isVisible
        // would be false for every widget.
        for (QWidget* w : std::initializer_list<QWidget*>{page->AccessRulesList, page->btnAccessAdd,
                                                           page->btnAccessRemove, page->btnAccessModify})
            EXPECT_EQ(w->isVisibleTo(&sheet), step.listShown) << w->objectName().toStdString();
        EXPECT_EQ(rules.rows().size(), 1);
    }

    // The settings binding sets the buttons directly.
    page->cbLimitAccessOnlyThisPC->setChecked(true);
    EXPECT_EQ(rules.mode(), AccessMode::OnlyThisPC);
    // Checking the button in code, without a click, still updates the mode and hides the list.
    EXPECT_TRUE(page->AccessRulesList->isHidden());
}

TEST_F(AccessRulesPageTest, AddOpensItsMenu)
{
    // The sheet is shown so the button can be clicked and the menu it opens can become visible.
    sheet.show();
    // The Add button is only shown in OnlyTheseIP mode.
    page->cbLimitAccessOnlyTheseIP->setChecked(true);
    QTest::mouseClick(page->btnAccessAdd, Qt::LeftButton);
    EXPECT_TRUE(page->AddAccessIPMenu->isVisible());
    ASSERT_EQ(page->AddAccessIPMenu->actions().size(), 2);
    EXPECT_EQ(page->miAddAccessIP->text(), "Add IP");
    EXPECT_EQ(page->miAddAccessIPRange->text(), "Add IP Range");
    // Closes the pop-up menu the click opened.
    page->AddAccessIPMenu->hide();
}

TEST_F(AccessRulesPageTest, AddIpStoresOnlyValidNonZeroAddresses)
{
    const struct {
        const char* name;
        const char* address;
        int result;
        bool stored;
    } cases[] = {
        {"valid", "192.168.1.5", Ok, true},
        {"zero address", "0.0.0.0", Ok, false},
        {"zero address with zeros", "000.00.0.0", Ok, false},
        {"incomplete", "10.1", Ok, false},
        {"group too large", "300.1.1.1", Ok, false},
        {"cancelled", "10.0.0.1", Cancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store and list, so a row left by an earlier case cannot
        // be counted.
        rules.clear();
        page->refreshList();
        // The queued action answers the TfrmAddIP dialog that triggering the menu action opens.
        prompts.expectDialog("TfrmAddIP", fillAddress(c.address, "Front Desk", c.result));
        page->miAddAccessIP->trigger();
        const QList<AccessRule> expected =
            c.stored ? QList<AccessRule>{{c.address, "Front Desk"}} : QList<AccessRule>{};
        EXPECT_EQ(rules.rows(), expected);
        EXPECT_EQ(shownRows(), expected);
    }
}

TEST_F(AccessRulesPageTest, AddIpRangeNeedsTwoValidNonZeroEndsInAnyOrder)
{
    const struct {
        const char* name;
        const char* from;
        const char* to;
        int result;
        bool stored;
    } cases[] = {
        {"valid", "192.168.1.2", "192.168.1.10", Ok, true},
        {"reversed ends kept as given", "10.0.0.9", "10.0.0.1", Ok, true},
        {"zero start", "0.0.0.0", "10.0.0.9", Ok, false},
        {"zero end", "10.0.0.1", "0.0.0.0", Ok, false},
        {"incomplete end", "10.0.0.1", "10.0", Ok, false},
        {"cancelled", "10.0.0.1", "10.0.0.9", Cancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rules.clear();
        page->refreshList();
        prompts.expectDialog("TfrmAddIPRange", fillRange(c.from, c.to, c.result));
        page->miAddAccessIPRange->trigger();
        const QList<AccessRule> expected = c.stored ? QList<AccessRule>{{c.from, c.to}} : QList<AccessRule>{};
        EXPECT_EQ(shownRows(), expected);
        EXPECT_EQ(rules.rows(), expected);
    }
}

TEST_F(AccessRulesPageTest, ModifyOpensTheDialogThatFitsTheRowFilledWithIt)
{
    // Row 0 is a range and row 1 a single address with a name; Modify must open the matching
    // dialog, filled with that row.
    useRows({{"10.0.0.1", "10.0.0.9"}, {"192.168.1.5", "Front Desk"}});

    select(0);
    prompts.expectDialog("TfrmAddIPRange", [](QDialog& d) {
        EXPECT_EQ(d.findChild<TIPEdit*>("IPFrom")->address(), "10.0.0.1");
        EXPECT_EQ(d.findChild<TIPEdit*>("IPTo")->address(), "10.0.0.9");
        // After checking the filled-in ends, the action hands the dialog to fillRange to move the
        // end to 10.0.0.20.
        return fillRange("10.0.0.1", "10.0.0.20")(d);
    });
    page->btnAccessModify->click();

    select(1);
    prompts.expectDialog("TfrmAddIP", [](QDialog& d) {
        // The single-address dialog keeps its "Block IP" title when editing as well.
        EXPECT_EQ(d.windowTitle(), "Block IP");
        EXPECT_EQ(d.findChild<TIPEdit*>("IPEdit")->address(), "192.168.1.5");
        EXPECT_EQ(d.findChild<QLineEdit*>("MachineNameEdit")->text(), "Front Desk");
        return fillAddress("192.168.1.6", "Back Office")(d);
    });
    page->btnAccessModify->click();

    const QList<AccessRule> changed{{"10.0.0.1", "10.0.0.20"}, {"192.168.1.6", "Back Office"}};
    EXPECT_EQ(rules.rows(), changed);
    EXPECT_EQ(shownRows(), changed);

    // Cancel, or an entry that may not be stored, leaves the row as it was.
    prompts.expectDialog("TfrmAddIP", fillAddress("192.168.1.7", "x", Cancel));
    page->btnAccessModify->click();
    prompts.expectDialog("TfrmAddIP", fillAddress("0.0.0.0", "x"));
    page->btnAccessModify->click();
    select(0);
    prompts.expectDialog("TfrmAddIPRange", fillRange("10.0.0.1", "0.0.0.0"));
    page->btnAccessModify->click();
    EXPECT_EQ(rules.rows(), changed);
}

TEST_F(AccessRulesPageTest, ModifyAndRemoveNeedASelectedRow)
{
    useRows({{"10.0.0.1", "a"}, {"10.0.0.2", "b"}, {"10.0.0.3", "c"}});
    // With nothing selected neither button changes the three rows, and no dialog is queued for
    // Modify.
    page->AccessRulesList->clearSelection();
    page->btnAccessModify->click();  // no dialog expected
    page->btnAccessRemove->click();
    EXPECT_EQ(rules.rows().size(), 3);

    // Removing the middle row keeps the other two in their order.
    select(1);
    page->btnAccessRemove->click();  // without asking
    const QList<AccessRule> left{{"10.0.0.1", "a"}, {"10.0.0.3", "c"}};
    EXPECT_EQ(rules.rows(), left);
    EXPECT_EQ(shownRows(), left);
}

TEST_F(AccessRulesPageTest, LoadShowsTheFileAndRemovingTheLastRowDeletesItOnSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AccessRules::FileName);
    writeFile(path, "10.0.0.1\r\n10.0.0.9\r\n");
    page->loadRules(path);
    EXPECT_EQ(shownRows(), (QList<AccessRule>{{"10.0.0.1", "10.0.0.9"}}));

    select(0);
    page->btnAccessRemove->click();
    // Saving an empty list returns no error and removes the file rather than leaving an empty one.
    EXPECT_EQ(page->saveRules(path), QString());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(TfrmAddIPTest, DefineFindsTheMachineNameOfLoopback)
{
    ScriptedPrompts prompts;
    TfrmAddIP dialog(prompts);
    dialog.show();
    dialog.IPEdit->setAddress(QStringLiteral("127.0.0.1"));
    // Only the message prefix is queued; the full text, checked below, ends with the looked-up
    // machine name.
    prompts.expectWarning("IP : 127.0.0.1 Machine Name : ");
    dialog.findChild<QPushButton*>("btnDefine")->click();
    EXPECT_TRUE(prompts.allConsumed());
    const QString name = dialog.MachineNameEdit->text();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(prompts.seen().value(0), "IP : 127.0.0.1 Machine Name : " + name);
    // The override cursor set during the lookup must be cleared afterwards.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(TfrmAddIPTest, DefineReportsAnUnknownAddressAndIgnoresAnInvalidOne)
{
    ScriptedPrompts prompts;
    QStringList looked;
    bool waitCursorShown = false;
    // The injected lookup records each address, notes whether a wait cursor is set during the
    // call, and returns an empty name so the lookup fails.
    TfrmAddIP dialog(prompts, [&](const QString& address) {
        looked.append(address);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waitCursorShown = cursor && cursor->shape() == Qt::WaitCursor;
        return QString();
    });
    dialog.MachineNameEdit->setText("kept");
    auto* btnDefine = dialog.findChild<QPushButton*>("btnDefine");

    // An incomplete address is never looked up and shows no message.
    dialog.IPEdit->setAddress(QStringLiteral("10.9"));
    btnDefine->click();
    EXPECT_TRUE(looked.isEmpty());

    dialog.IPEdit->setAddress(QStringLiteral("10.9.8.7"));
    prompts.expectError("10.9.8.7 Could not be found!");
    btnDefine->click();
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(looked, QStringList{"10.9.8.7"});
    EXPECT_TRUE(waitCursorShown);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A failed lookup leaves the name field as it was.
    EXPECT_EQ(dialog.MachineNameEdit->text(), "kept");
}

TEST(TfrmAddIPTest, DialogsCarryTheirCaptionsAndCloseWithTheirResults)
{
    ScriptedPrompts prompts;
    TfrmAddIP single(prompts);
    TfrmAddIPRange range;
    EXPECT_EQ(single.windowTitle(), "Block IP");
    EXPECT_EQ(range.windowTitle(), "Add IP Range");
    // Both dialogs must close with Ok from btnOk and with Cancel from btnCancel and from Escape;
    // each is shown again before every close.
    for (QDialog* d : std::initializer_list<QDialog*>{&single, &range}) {
        SCOPED_TRACE(d->objectName().toStdString());
        d->show();
        d->findChild<QPushButton*>("btnOk")->click();
        EXPECT_EQ(d->result(), Ok);
        d->show();
        d->findChild<QPushButton*>("btnCancel")->click();
        EXPECT_EQ(d->result(), Cancel);
        d->show();
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_EQ(d->result(), Cancel);
    }
}

class TIPEditTest : public ::testing::Test {
protected:
    // Shown so that key events reach the edit.
    TIPEditTest() { edit.show(); }

    // Places the cursor, then sends the keys.
    void keys(int cursor, std::initializer_list<Qt::Key> keys)
    {
        // The cursor is placed first so that every key acts at a known position.
        edit.setCursorPosition(cursor);
        for (Qt::Key key : keys)
            QTest::keyClick(&edit, key);
    }

    TIPEdit edit;
};

TEST_F(TIPEditTest, StartsAsFourZeroGroupsOfFifteenCharacters)
{
    // Each group is three characters padded with spaces, with dots between groups, so 4 × 3 + 3 =
    // 15 characters; address() drops the padding.
    EXPECT_EQ(edit.displayText(), "0  .0  .0  .0  ");
    EXPECT_EQ(edit.address(), "0.0.0.0");
    EXPECT_EQ(edit.maxLength(), 15);
}

TEST_F(TIPEditTest, TypedGroupsOfTooLargeValuesBecome254)
{
    // Typing fills the groups from left to right. Values of 255, 300 and 999 show as 254, while 25
    // stays, and non-digits are skipped, so "abc1x" gives 1 in the first group.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"192.168.1.20", "192.168.1  .20 "},
        {"255", "254.0  .0  .0  "},
        {"300.1", "254.1  .0  .0  "},
        {"1.2.3.999", "1  .2  .3  .254"},
        {"25", "25 .0  .0  .0  "},
        {"abc1x", "1  .0  .0  .0  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Resets to the initial text before each case so typing always starts from a clean field
        // at position 0.
        edit.setText(TIPEdit::InitialText);
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.displayText(), c.shown);
    }
}

TEST_F(TIPEditTest, ArrowsDeleteAndBackspaceStepOverTheDots)
{
    edit.setAddress(QStringLiteral("192.168.1.20"));
    // Right from position 2, before the last digit of 192, lands at 4, past the dot; Left from 4
    // goes back over the dot to 2.
    keys(2, {Qt::Key_Right});
    EXPECT_EQ(edit.cursorPosition(), 4);
    keys(4, {Qt::Key_Left});
    EXPECT_EQ(edit.cursorPosition(), 2);

    keys(4, {Qt::Key_Backspace});  // erases the last digit of the first group
    EXPECT_EQ(edit.displayText(), "19 .168.1  .20 ");
    keys(7, {Qt::Key_Delete});  // erases the first digit of the third group
    EXPECT_EQ(edit.displayText(), "19 .168.   .20 ");
    // Blanks are dropped when reading, so the emptied third group yields two dots in a row.
    EXPECT_EQ(edit.address(), "19.168..20");
}

TEST_F(TIPEditTest, ErasingLeavesAGapButTypingIntoOneGives254)
{
    edit.setAddress(QStringLiteral("123.0.0.0"));
    // Backspace at 2 erases the middle digit of 123 and leaves a blank in its place, so the group
    // shows "1 3".
    keys(2, {Qt::Key_Backspace});
    EXPECT_EQ(edit.displayText(), "1 3.0  .0  .0  ");
    EXPECT_EQ(edit.address(), "13.0.0.0");  // read with the blanks removed

    edit.setAddress(QStringLiteral("1.0.0.0"));
    // Typing into the blank padding of a group holding 1 turns the whole group into 254, unlike
    // erasing, which keeps the gap.
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, "3");
    EXPECT_EQ(edit.displayText(), "254.0  .0  .0  ");
}

TEST_F(TIPEditTest, ShowsAStoredAddressInItsGroups)
{
    edit.setAddress(QStringLiteral("10.0.0.100"));
    // Values are left-aligned and padded to three characters, so 10 shows as "10 " and 100 fills
    // its group.
    EXPECT_EQ(edit.displayText(), "10 .0  .0  .100");
    EXPECT_EQ(edit.address(), "10.0.0.100");
}

} // namespace
