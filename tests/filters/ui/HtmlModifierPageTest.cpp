/*
 * Tests HtmlModifierPage, which places its group of widgets in the host's layout and creates a
 * layout when the host has none. The page lists 10 rows, shows the selected row's name and
 * description, and keeps an HtmlModifierSettings copy. The copy follows the ticks and the enable
 * switch, and each change emits settingsChanged. setSettings applies stored settings, including
 * hiding the list when the switch is off.
 */
#include <gtest/gtest.h>

#include "filters/ui/HtmlModifierPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace cloakly;

namespace {

// The host is shown so that isVisible() reflects the switch. The members build in declaration
// order: the widget, then its layout, then the page.
struct HtmlModifierPageTest : ::testing::Test {
    HtmlModifierPageTest()
    {
        host.resize(500, 400);
        host.show();
    }
    QWidget host;
    // Members are built in order: the page finds the layout its frame page has.
    QVBoxLayout* hostLayout = new QVBoxLayout(&host);
    HtmlModifierPage page{&host};
};

} // namespace

TEST_F(HtmlModifierPageTest, ListsTheRowsWithTheSelectedDescription)
{
    ASSERT_EQ(page.rowCount(), 10);
    EXPECT_EQ(host.findChild<QCheckBox*>(QStringLiteral("cbHtmlModifier")), page.cbHtmlModifier);
    EXPECT_EQ(page.cbHtmlModifier->text(), QStringLiteral("Enable HTML Source Modifier Engine!"));
    EXPECT_EQ(page.HtmlModifierList->headerItem()->text(0), QStringLiteral("Active / Modifier Name"));
    EXPECT_EQ(page.HtmlModifierList->topLevelItem(3)->text(0),
              QStringLiteral("Restore JavaScript Popups After Page Loads"));

    page.HtmlModifierList->setCurrentItem(page.HtmlModifierList->topLevelItem(0));
    EXPECT_EQ(page.HtmlInfoHeaderLabel->text(), QStringLiteral("OnLoad Killer : "));
    EXPECT_TRUE(page.HtmlInfoLabel->text().contains(QStringLiteral("isn't working  correctly")));
    page.HtmlModifierList->setCurrentItem(page.HtmlModifierList->topLevelItem(9));
    EXPECT_EQ(page.HtmlInfoHeaderLabel->text(), QStringLiteral("Parental Control : "));
    EXPECT_EQ(page.HtmlInfoLabel->text(),
              QStringLiteral("This Modifier will blocks access to web sites that are unsuitable for your children!"));
}

TEST_F(HtmlModifierPageTest, TicksReachTheSettingsAndAnnounceTheChange)
{
    QSignalSpy changed(&page, &HtmlModifierPage::settingsChanged);
    EXPECT_TRUE(page.settings().enabled);
    EXPECT_FALSE(page.rowTicked(2));

    page.setRowTicked(2, true);
    page.HtmlModifierList->topLevelItem(9)->setCheckState(0, Qt::Checked);  // as a click does
    EXPECT_TRUE(page.rowTicked(2));
    // A row past the last one (10 of 0 to 9) reads as not ticked rather than failing.
    EXPECT_FALSE(page.rowTicked(10));
    const HtmlModifierSettings s = page.settings();
    EXPECT_TRUE(s.rows[2] && s.rows[9]);
    EXPECT_FALSE(s.rows[0] || s.rows[3]);
    // At least two signals: one for each tick.
    EXPECT_GE(changed.count(), 2);

    // click() toggles the checked switch off, as a user would.
    page.cbHtmlModifier->click();
    EXPECT_FALSE(page.settings().enabled);
}

TEST_F(HtmlModifierPageTest, SwitchHidesListAndLabels)
{
    page.cbHtmlModifier->setChecked(false);
    EXPECT_FALSE(page.HtmlModifierList->isVisible());
    EXPECT_FALSE(page.HtmlInfoHeaderLabel->isVisible());
    EXPECT_FALSE(page.HtmlInfoLabel->isVisible());
    page.cbHtmlModifier->setChecked(true);
    EXPECT_TRUE(page.HtmlModifierList->isVisible());
    EXPECT_TRUE(page.HtmlInfoLabel->isVisible());

    // Stored settings shown at start-up apply the switch as well.
    HtmlModifierSettings stored;
    stored.enabled = false;
    stored.rows[5] = true;
    QSignalSpy changed(&page, &HtmlModifierPage::settingsChanged);
    // One settingsChanged for the whole call, although it changes both the switch and a row.
    page.setSettings(stored);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(page.HtmlModifierList->isVisible());
    EXPECT_TRUE(page.rowTicked(5));
    EXPECT_EQ(page.settings().rows, stored.rows);
}

// The group lands in the page's own layout, whatever the page brings.
TEST(HtmlModifierPageLayout, GroupJoinsAnyLayoutThePageHas)
{
    // Without a layout the page creates one. With a grid, the group still joins it; indexOf >= 0
    // proves the group sits in the host's own layout.
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid layout" : "no layout");
        QWidget host;
        if (grid)
            new QGridLayout(&host);
        HtmlModifierPage page(&host);
        auto* group = host.findChild<QWidget*>(QStringLiteral("HtmlModifierGroup"));
        ASSERT_NE(host.layout(), nullptr);
        ASSERT_NE(group, nullptr);
        EXPECT_GE(host.layout()->indexOf(group), 0);
    }
}
