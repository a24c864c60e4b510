/*
 * Tests HeaderModifierPage, which fills the host's layout and edits a HeaderModifiers object built
 * over a UrlLists. The page shows 13 rows with a name and a direction ("In", "Out", "In+Out"), and
 * a description for the selected row. Ticks and the enable switch are written straight through to
 * HeaderModifiers. The Edit List button is visible only for rows 2 to 6 while the switch is on.
 * Its click handler passes the row to onEditList.
 */
#include "filters/HeaderModifiers.h"
#include "filters/UrlLists.h"
#include "filters/ui/HeaderModifierPage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

using namespace cloakly;

namespace {

// The setup page the frame provides: an empty widget with a vertical layout.
struct PageHost : QWidget {
    // The layout must exist before the page is built, since the page adds itself to the host's
    // layout.
    PageHost() { new QVBoxLayout(this); }
};

// Members are built in declaration order: mods needs lists and the page needs host and mods, so
// they are declared in that order. The host is never shown, so visibility is checked relative to
// it.
class HeaderModifierPageTest : public ::testing::Test {
protected:
    void select(int row) { page.HeaderModifierList->setCurrentItem(page.HeaderModifierList->topLevelItem(row)); }
    // isVisibleTo(&host) reports whether w would show with the host, without the host ever being
    // shown.
    bool shown(QWidget* w) const { return w->isVisibleTo(&host); }

    UrlLists lists;
    HeaderModifiers mods{lists};
    PageHost host;
    HeaderModifierPage page{&host, mods};
};

TEST_F(HeaderModifierPageTest, RowsAndCaptions)
{
    EXPECT_EQ(page.cbHttpHeaderModifier->text(), "Enable HTTP Modifier Engine!");
    EXPECT_TRUE(page.cbHttpHeaderModifier->isChecked());
    EXPECT_EQ(page.btnHeaderButton->text(), "Edit List");
    EXPECT_EQ(page.HeaderModifierList->headerItem()->text(0), "Active / Modifier Name");
    EXPECT_EQ(page.HeaderModifierList->headerItem()->text(1), "Modifier Type");
    ASSERT_EQ(page.rowCount(), 13);
    const char* types[] = {"In", "Out", "In+Out", "In+Out", "Out", "Out", "Out",
                           "Out", "Out", "Out", "Out", "Out", "Out"};
    for (int row = 0; row < 13; ++row) {
        const QTreeWidgetItem* item = page.HeaderModifierList->topLevelItem(row);
        EXPECT_EQ(item->text(0), QString::fromLatin1(kHeaderModifiers[std::size_t(row)].name));
        EXPECT_EQ(item->text(1), QString::fromLatin1(types[row])) << row;
        EXPECT_FALSE(page.rowTicked(row));
    }
    EXPECT_EQ(page.HeaderModifierList->topLevelItem(9)->text(0), "Add \"X-Forwarded-For\" Header Decleration");

    select(10);
    EXPECT_EQ(page.HttpHeaderInfoHeaderLabel->text(), "Hide Where We've Been : ");
    EXPECT_EQ(page.HttpHeaderInfoLabel->text(),
              "This modifier will disable the outgoing \"Referrer\" decleration. This decleration normally tells a "
              "website the URL of the last page you visited!");
}

TEST_F(HeaderModifierPageTest, TicksAndSwitchReachTheRules)
{
    page.setRowTicked(11, true);
    EXPECT_TRUE(page.rowTicked(11));
    EXPECT_TRUE(mods.rowTicked(11));
    // Setting the item's check state triggers the same path as a user click, so the page copies
    // the tick to mods.
    page.HeaderModifierList->topLevelItem(3)->setCheckState(0, Qt::Checked);  // as a click does
    EXPECT_TRUE(mods.rowTicked(3));
    page.setRowTicked(11, false);
    EXPECT_FALSE(mods.rowTicked(11));

    page.cbHttpHeaderModifier->setChecked(false);
    EXPECT_FALSE(mods.enabled());
    page.cbHttpHeaderModifier->setChecked(true);
    EXPECT_TRUE(mods.enabled());
}

// btnHeaderButtonClick is called on every row, yet only rows 2 to 6 are recorded. The handler
// itself ignores rows without a list, not just the hidden button.
TEST_F(HeaderModifierPageTest, ListLabelsAndEditListFollowTheSwitchAndRow)
{
    std::vector<int> opened;
    page.onEditList = [&](int row) { opened.push_back(row); };

    EXPECT_FALSE(shown(page.btnHeaderButton));  // nothing selected yet
    for (int row = 0; row < 13; ++row) {
        select(row);
        const bool hasList = row >= 2 && row <= 6;
        EXPECT_EQ(shown(page.btnHeaderButton), hasList) << row;
        page.btnHeaderButtonClick();
    }
    EXPECT_EQ(opened, (std::vector<int>{2, 3, 4, 5, 6}));

    // With the switch off, the list, both labels and the button are hidden. Selecting row 5 keeps
    // the button hidden until the switch comes back on.
    select(4);
    page.cbHttpHeaderModifier->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{page.HeaderModifierList, page.HttpHeaderInfoHeaderLabel,
                                                      page.HttpHeaderInfoLabel, page.btnHeaderButton})
        EXPECT_FALSE(shown(w)) << w->objectName().toStdString();
    select(5);
    EXPECT_FALSE(shown(page.btnHeaderButton));

    page.cbHttpHeaderModifier->setChecked(true);
    EXPECT_TRUE(shown(page.HeaderModifierList));
    EXPECT_TRUE(shown(page.HttpHeaderInfoLabel));
    EXPECT_TRUE(shown(page.btnHeaderButton));
}

// The QSignalBlocker stops the toggle from reaching the page, so nothing changes until
// cbHttpHeaderModifierClick is called directly. That call alone must hide the list and switch mods
// off.
TEST(HeaderModifierPageStartup, SwitchLoadedOffHidesTheListOnceClickRuns)
{
    UrlLists lists;
    HeaderModifiers mods{lists};
    PageHost host;
    HeaderModifierPage page(&host, mods);
    const QSignalBlocker quiet(page.cbHttpHeaderModifier);  // a settings binding sets it without signals
    page.cbHttpHeaderModifier->setChecked(false);
    page.cbHttpHeaderModifierClick();
    EXPECT_FALSE(page.HeaderModifierList->isVisibleTo(&host));
    EXPECT_FALSE(mods.enabled());
}

} // namespace
