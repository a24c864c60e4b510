/*
 * Tests the URL entry dialog and its history file. Lines in the file may end in CR, LF or CRLF,
 * empty lines are dropped, and entries are shown sorted without regard to letter case. Every way
 * of closing, even without showing the dialog, rewrites the file sorted with CRLF endings. Only
 * Load or Enter adds the typed text, and only when no stored entry equals it ignoring case.
 */
#include "core/ui/TfrmLoadHTML.h"

#include "core/UserPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// Returns the combo's items in display order.
QStringList comboEntries(const QComboBox& combo)
{
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i)
        entries.append(combo.itemText(i));
    return entries;
}

} // namespace

TEST(TfrmLoadHTMLTest, ShowsStoredEntriesSortedAndKeepsTheInitialText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("URLHistory.txt");
    // The "\r\r" leaves an empty line between two entries, and that empty line must not be shown.
    writeFile(path, "www.zeta.com\nwww.Alpha.com\r\rwww.beta.com\r\n");

    TfrmLoadHTML dialog;
    dialog.setHistoryFile(path);
    dialog.setText("www.typed.com");
    dialog.show();

    auto* urlEdit = dialog.findChild<QComboBox*>("urlEdit");
    ASSERT_TRUE(urlEdit);
    EXPECT_EQ(comboEntries(*urlEdit), (QStringList{"www.Alpha.com", "www.beta.com", "www.zeta.com"}));
    // The text set before show stays in the edit field rather than being replaced by the first
    // entry.
    EXPECT_EQ(dialog.text(), "www.typed.com");
    EXPECT_EQ(dialog.windowTitle(), "HTML Analyzer");
}

// Each case starts from a fresh directory and dialog. Stored text with LF or CR endings comes back
// with CRLF, and afterwards the combo holds exactly what the file now loads.
TEST(TfrmLoadHTMLTest, EveryCloseRewritesTheHistoryFileSorted)
{
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no file yet
        const char* typed;
        const char* closeBy; // button name, "Enter", or nullptr for the close box
        ModalResult result;
        QByteArray written;
    };
    const Case cases[] = {
        {"new entry goes in order", "zeta\nalpha\n", "Middle", "btnLoad", ModalResult::Ok,
         "alpha\r\nMiddle\r\nzeta\r\n"},
        {"case twin is not added", "zeta\nalpha\n", "ZETA", "btnLoad", ModalResult::Ok,
         "alpha\r\nzeta\r\n"},
        {"first entry creates the file", nullptr, "www.a.com", "btnLoad", ModalResult::Ok,
         "www.a.com\r\n"},
        {"Enter extracts and adds no case twin", "zeta\nalpha\n", "ZETA", "Enter",
         ModalResult::Ok, "alpha\r\nzeta\r\n"},
        {"Close still rewrites", "zeta\nalpha\n", "ignored", "btnClose", ModalResult::Cancel,
         "alpha\r\nzeta\r\n"},
        {"close box still rewrites", "zeta\ralpha\r", "ignored", nullptr, ModalResult::Cancel,
         "alpha\r\nzeta\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("KeywordHistory.txt");
        if (c.stored)
            writeFile(path, c.stored);

        TfrmLoadHTML dialog;
        dialog.setHistoryFile(path);
        dialog.show();
        auto* urlEdit = dialog.findChild<QComboBox*>("urlEdit");
        urlEdit->setEditText(c.typed);
        // Return in the combo's own line edit accepts the dialog the same way Load does.
        if (c.closeBy && std::string(c.closeBy) == "Enter")
            QTest::keyClick(urlEdit->lineEdit(), Qt::Key_Return);
        else if (c.closeBy)
            QTest::mouseClick(dialog.findChild<QPushButton*>(c.closeBy), Qt::LeftButton);
        else
            dialog.close();

        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), int(c.result));
        EXPECT_EQ(dialog.text(), QString(c.typed));
        EXPECT_EQ(readFile(path), c.written);
        EXPECT_EQ(comboEntries(*urlEdit), HistoryList::load(path).entries());
    }
}

// reject() on a dialog that was never shown still rewrites the file, here only reordered:
// "b\r\na\r\n" becomes "a\r\nb\r\n".
TEST(TfrmLoadHTMLTest, ClosingUnshownKeepsTheStoredEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("URLHistory.txt");
    writeFile(path, "b\r\na\r\n");

    TfrmLoadHTML dialog;
    dialog.setHistoryFile(path);
    dialog.reject();

    EXPECT_EQ(readFile(path), "a\r\nb\r\n");
}
