#include "core/ui/TfrmAbout.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>

using namespace cloakly;

TEST(TfrmAboutTest, SevenStatusStepsFillTheBarToSeventyOnTheLoadingPage)
{
    TfrmAbout splash("2.0.0.1", "https://www.example.com/");
    splash.show();
    auto* notebook = splash.findChild<QStackedWidget*>("AboutNotebook");
    auto* bar = splash.findChild<QProgressBar*>("ProgramLoadBar");
    auto* status = splash.findChild<QLabel*>("StatusLabel");
    ASSERT_TRUE(notebook && bar && status);
    EXPECT_EQ(notebook->currentWidget()->objectName(), "AboutPage");
    EXPECT_EQ(splash.findChild<QLabel*>("VersionLabel")->text(), "Cloakly Version 2.0");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 80);

    // Seven calls at 10 each: 7 × 10 = 70.
    for (int i = 1; i <= 7; ++i)
        splash.showLoading(QString("Step %1...").arg(i));

    EXPECT_EQ(notebook->currentWidget()->objectName(), "LoadingPage");
    EXPECT_EQ(bar->value(), 70);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(status->text(), "Step 7...");

    // Extra steps keep the bar full instead of being ignored by QProgressBar.
    splash.showLoading("Eight");
    splash.showLoading("Nine");
    EXPECT_EQ(bar->value(), 80);
}
