/*
 * Checks the quit confirmation dialog. Minimize, Close and Cancel give Yes, No and Cancel, and the
 * close box gives Cancel. The "don't show" box disables Cancel while it is ticked, and dontShow
 * reports it after Minimize but not after the close box.
 */
#include "core/ui/TfrmCloseAPP.h"

#include "core/UserPrompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace cloakly;

TEST(TfrmCloseAPPTest, EachWayOutGivesItsResult)
{
    struct Case {
        const char* button; // nullptr: the close box
        ModalResult result;
    };
    const Case cases[] = {
        {"btnMinimize", ModalResult::Yes},
        {"btnClose", ModalResult::No},
        {"btnCancel", ModalResult::Cancel},
        {nullptr, ModalResult::Cancel},
    };
    // Every way out must hide the dialog and leave its result in result().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "close box");
        TfrmCloseAPP dialog;
        dialog.show();
        if (c.button)
            QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
        else
            dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), int(c.result));
    }
}

TEST(TfrmCloseAPPTest, DontAskAgainDisablesCancelAndIsNeverRememberedWithCancel)
{
    TfrmCloseAPP dialog;
    dialog.show();
    auto* box = dialog.findChild<QCheckBox*>("cbDontShow");
    auto* cancel = dialog.findChild<QPushButton*>("btnCancel");
    ASSERT_TRUE(box && cancel);
    EXPECT_TRUE(cancel->isEnabled());

    // Ticking and unticking toggles Cancel, so the box is clicked three times in all to end up
    // ticked.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(cancel->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(cancel->isEnabled());

    // Escaping through the close box with the box ticked must not become a
    // remembered "Shutdown" for every later close.
    QTest::mouseClick(box, Qt::LeftButton);
    dialog.close();
    EXPECT_EQ(dialog.result(), int(ModalResult::Cancel));
    EXPECT_FALSE(dialog.dontShow());

    // A separate dialog, so the earlier ticks and close do not carry over; here the ticked box
    // must be remembered.
    TfrmCloseAPP minimize;
    minimize.show();
    QTest::mouseClick(minimize.findChild<QCheckBox*>("cbDontShow"), Qt::LeftButton);
    QTest::mouseClick(minimize.findChild<QPushButton*>("btnMinimize"), Qt::LeftButton);
    EXPECT_EQ(minimize.result(), int(ModalResult::Yes));
    EXPECT_TRUE(minimize.dontShow());
}
