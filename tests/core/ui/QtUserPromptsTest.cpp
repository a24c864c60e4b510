/*
 * Checks QtUserPrompts' message boxes and modal runs, and how ScriptedPrompts reacts to prompts it
 * was not told to expect. The boxes are modal, so answerNextBox queues a zero-delay timer that
 * fires inside the box's own event loop, records what the box shows and clicks a button. It must
 * therefore be called before the prompt method. runModal is checked on a plain dialog and on the
 * close dialog. ScriptedPrompts is checked to fail non-fatally, to answer No or Cancel, and to log
 * every prompt in seen().
 */
#include "core/ui/QtUserPrompts.h"

#include "core/ui/TfrmCloseAPP.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace cloakly;
using cloakly::test::ScriptedPrompts;

namespace {

// What the next modal box displayed, filled in by answerNextBox's timer.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Reads the box once its modal loop runs, then presses the given button.
void answerNextBox(SeenBox& seen, QMessageBox::StandardButton press)
{
    QTimer::singleShot(0, qApp, [&seen, press] {
        // The box is the active modal widget only once its exec loop runs, which is why the timer
        // is queued first; the captured reference must stay valid until the timer fires.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.defaultButton = box->standardButton(box->defaultButton());
        box->button(press)->click();
    });
}

} // namespace

TEST(QtUserPromptsTest, BoxesHaveTheirCaptionIconAndDefault)
{
    QtUserPrompts prompts;
    SeenBox seen;

    answerNextBox(seen, QMessageBox::Ok);
    // As the expected text shows, a vertical bar becomes a line break and angle brackets stay
    // literal.
    prompts.error("First|Second <b>");
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(seen.text, "First\nSecond <b>");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);

    answerNextBox(seen, QMessageBox::Ok);
    prompts.warning("Careful");
    EXPECT_EQ(seen.caption, "Warning");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);

    answerNextBox(seen, QMessageBox::Yes);
    EXPECT_TRUE(prompts.confirm("Go on?"));
    EXPECT_EQ(seen.caption, "Confirmation");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    // confirm makes No the default button unless its second argument is true.
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);

    answerNextBox(seen, QMessageBox::No);
    EXPECT_FALSE(prompts.confirm("Go on?", true));
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
}

TEST(QtUserPromptsTest, RunModalReportsAPlainRejectAsCancel)
{
    QtUserPrompts prompts;
    QDialog plain;
    // A plain dialog that rejects itself maps to Cancel, while the close dialog's Close button
    // maps to No.
    QTimer::singleShot(0, &plain, &QDialog::reject);
    EXPECT_EQ(prompts.runModal(plain), int(ModalResult::Cancel));

    TfrmCloseAPP close;
    QTimer::singleShot(0, &close, [&close] {
        close.findChild<QPushButton*>("btnClose")->click();
    });
    EXPECT_EQ(prompts.runModal(close), int(ModalResult::No));
}

TEST(ScriptedPromptsTest, UnexpectedOrMismatchedPromptsFailAndAnswerNo)
{
    ScriptedPrompts prompts;
    // An expectation matches any prompt containing its text: Delete all fails against Keep all?,
    // but the expectation stays queued and matches the next confirm.
    prompts.expectConfirm("Delete all", true);
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(prompts.confirm("Keep all?")), "Delete all");
    EXPECT_FALSE(prompts.allConsumed());
    EXPECT_TRUE(prompts.confirm("Delete all proxies?"));
    EXPECT_TRUE(prompts.allConsumed());

    QDialog dialog;
    // Unexpected prompts fail non-fatally and get a negative answer; seen() records every prompt
    // in order, with a dialog logged by its class name.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(prompts.runModal(dialog), int(ModalResult::Cancel)),
                            "Unexpected dialog");
    EXPECT_NONFATAL_FAILURE(prompts.warning("Stray"), "Unexpected warning: Stray");
    EXPECT_EQ(prompts.seen(), (QStringList{"Keep all?", "Delete all proxies?", "QDialog", "Stray"}));
}
