/*
 * Drives the special-message dialog through ScriptedPrompts, which hands the dialog to a scripted
 * callback instead of showing it. Each callback reads the dialog by object name, clicks buttons or
 * the checkbox, and returns the dialog's result. ShowSpecialMessage turns that result into an
 * answer made of yes and dontShow flags. The tests check that each named page is the one shown,
 * that an unknown page name shows no dialog at all, and how the checkbox and the way the dialog
 * ends combine into the answer.
 */
#include "core/ui/NoticeDialog.h"

#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace cloakly;
using cloakly::test::ScriptedPrompts;

namespace {

QString shownPage(QDialog& dialog)
{
    // Relies on the stack being named MessageNotebook and on each page's object name matching the
    // page name passed to ShowSpecialMessage.
    return dialog.findChild<QStackedWidget*>("MessageNotebook")->currentWidget()->objectName();
}

void click(QDialog& dialog, const char* name)
{
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(name), Qt::LeftButton);
}

} // namespace

TEST(TfrmSpecialMessageTest, ShowsTheRequestedPage)
{
    const char* const pages[] = {"OverCloaklyPage", "OverKestrunePage", "DetectBrowser",
                                 "TransparentProxy", "OffProxy",        "UnCheckedProxy",
                                 "IPHideWarning"};
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        ScriptedPrompts prompts;
        QString shown;
        // Runs when ShowSpecialMessage opens the dialog; the value it returns is what
        // ShowSpecialMessage receives as the dialog's outcome.
        prompts.expectDialog("TfrmSpecialMessage", [&](QDialog& dialog) {
            shown = shownPage(dialog);
            EXPECT_EQ(dialog.windowTitle(), "Information");
            click(dialog, "btnNo");
            return dialog.result();
        });
        const SpecialMessageAnswer answer = ShowSpecialMessage(prompts, page);
        EXPECT_EQ(shown, page);
        EXPECT_FALSE(answer.yes);
        EXPECT_FALSE(answer.dontShow);
        EXPECT_TRUE(prompts.allConsumed());
    }

    // A misspelt page shows nothing rather than a blank question.
    ScriptedPrompts prompts;
    // No callback is scripted here, so any dialog shown would be recorded in seen(); an empty
    // seen() proves none was shown.
    const SpecialMessageAnswer answer = ShowSpecialMessage(prompts, "NoSuchPage");
    EXPECT_FALSE(answer.yes);
    EXPECT_TRUE(prompts.seen().isEmpty());
}

TEST(TfrmSpecialMessageTest, AnswersCarryTheDontShowBox)
{
    struct Case {
        const char* name;
        bool tick;
        const char* button; // nullptr: the close box
        bool yes;
    };
    const Case cases[] = {
        {"Yes with the box ticked", true, "btnYes", true},
        {"Yes alone", false, "btnYes", true},
        {"close box counts as No", true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts prompts;
        prompts.expectDialog("TfrmSpecialMessage", [&](QDialog& dialog) {
            // The box is ticked before the dialog ends, because dontShow is read from it
            // afterwards; the close-box case shows that the tick still counts when the answer is
            // No.
            if (c.tick)
                click(dialog, "cbDontShow");
            if (c.button)
                click(dialog, c.button);
            else
                dialog.close();
            return dialog.result();
        });
        const SpecialMessageAnswer answer = ShowSpecialMessage(prompts, "DetectBrowser");
        EXPECT_EQ(answer.yes, c.yes);
        EXPECT_EQ(answer.dontShow, c.tick);
        EXPECT_TRUE(prompts.allConsumed());
    }
}
