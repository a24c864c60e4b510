/*
 * Tests the URL list editor dialog opened by TfrmURLList::editList. Every modal dialog is answered
 * from a queue in ScriptedPrompts. The editor itself is queued first, then the "Block URL" prompts
 * (TfrmAddURL) that its Add and Modify buttons open, in the order they are asked. When the editor
 * closes, by Close or by the close box, all five lists are written to Program.Cfg. A failed write
 * goes to an error prompt, while the edit stays in memory. TearDown fails any test that left
 * queued prompts unused.
 */
#include "core/ConfigStore.h"
#include "filters/UrlLists.h"
#include "filters/UrlListEntryPrinter.h"
#include "filters/ui/TfrmAddURL.h"
#include "filters/ui/TfrmURLList.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>

using namespace cloakly;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;


namespace {

using Rows = QList<UrlLists::Entry>;

// The dialog callbacks return plain ints, so the modal results are converted once here.
constexpr int Ok = int(ModalResult::Ok);
constexpr int Cancel = int(ModalResult::Cancel);

// Answers "Block URL": checks the prompt and the initial text, types text and
// closes with result.
ScriptedPrompts::DialogAction answer(QString prompt, QString text, int result = Ok, QString initial = {})
{
    return [=](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Block URL"));
        EXPECT_EQ(d.findChild<QLabel*>("URLLabel")->text(), prompt);
        auto* edit = d.findChild<QLineEdit*>("URLEdit");
        EXPECT_EQ(edit->text(), initial) << prompt.toStdString();
        edit->setText(text);
        return result;
    };
}

class UrlListEditorTest : public ::testing::Test {
protected:
    // Fails the test when fewer prompts were asked than were queued.
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()); }

    // The editor comes first in the queue of prompts, the questions it asks after
    // it; work runs inside the editor, then "Close" is clicked.
    void expectEditor(std::function<void(TfrmURLList&)> work)
    {
        // The work runs while the editor is open. Prompts it triggers take the next entries in the
        // queue, then Close ends the editor.
        prompts.expectDialog("TfrmURLList", [work](QDialog& d) {
            auto& editor = static_cast<TfrmURLList&>(d);
            work(editor);
            editor.btnClose->click();
            return Ok;
        });
    }

    void run(UrlListKind kind) { TfrmURLList::editList(lists, kind, store, prompts, nullptr); }

    static void select(TfrmURLList& e, int row) { e.URLList->setCurrentItem(e.URLList->topLevelItem(row)); }

    QTemporaryDir dir;
    ConfigStore store{dir.filePath(QStringLiteral("Program.Cfg"))};
    UrlLists lists;
    ScriptedPrompts prompts;
};

// Each kind has its own title, column headings and widths: 400 for one column, 200 each for two.
// The second column is filled only for the pair lists.
TEST_F(UrlListEditorTest, EachListHasItsTitleColumnsAndButtons)
{
    struct Case {
        UrlListKind kind;
        const char* title;
        QStringList columns;
        QList<int> widths;
    };
    const Case cases[] = {
        {UrlListKind::Kill, "URL Kill List", {"URL"}, {400}},
        {UrlListKind::Redirect, "URL Redirect List", {"URL", "URL To Redirect"}, {200, 200}},
        {UrlListKind::Alias, "Alias Redirect List", {"Alias", "URL"}, {200, 200}},
        {UrlListKind::FakeCookie, "Fake Cookie URL List", {"URL"}, {400}},
        {UrlListKind::KillCookie, "Kill Cookie URL List", {"URL"}, {400}},
    };
    for (const Case& c : cases) {
        lists.list(c.kind) = {{"a.example", c.columns.size() == 2 ? "b.example" : ""}};
        expectEditor([&](TfrmURLList& e) {
            EXPECT_EQ(e.windowTitle(), QLatin1String(c.title));
            QStringList headers;
            QList<int> widths;
            for (int i = 0; i < e.URLList->columnCount(); ++i) {
                headers.append(e.URLList->headerItem()->text(i));
                widths.append(e.URLList->columnWidth(i));
            }
            EXPECT_EQ(headers, c.columns) << c.title;
            EXPECT_EQ(widths, c.widths) << c.title;
            ASSERT_EQ(e.URLList->topLevelItemCount(), 1);
            EXPECT_EQ(e.URLList->topLevelItem(0)->text(0), QStringLiteral("a.example"));
            QStringList captions;
            for (QPushButton* b : {e.btnAdd, e.btnRemove, e.btnModify, e.btnClose})
                captions.append(b->text());
            EXPECT_EQ(captions, (QStringList{"Add", "Remove", "Modify", "Close"}));
        });
        run(c.kind);
    }
}

TEST_F(UrlListEditorTest, AddSingleRemovesBlanksAndIgnoresEmptyAnswers)
{
    expectEditor([](TfrmURLList& e) {
        for (int i = 0; i < 4; ++i)
            e.btnAdd->click();
    });
    prompts.expectDialog("TfrmAddURL", answer("URL To Kill :", " ads. example\t.net "));
    prompts.expectDialog("TfrmAddURL", answer("URL To Kill :", "typed.example", Cancel));
    prompts.expectDialog("TfrmAddURL", answer("URL To Kill :", "   "));
    prompts.expectDialog("TfrmAddURL", answer("URL To Kill :", "track"));
    run(UrlListKind::Kill);
    EXPECT_EQ(lists.list(UrlListKind::Kill), (Rows{{"ads.example.net", ""}, {"track", ""}}));
    EXPECT_EQ(store.readInteger("Kill URL List", "URL Count", -1), 2);
    EXPECT_EQ(store.readText("Kill URL List", "URL List - 0", {}), QStringLiteral("ads.example.net"));
}

// A pair list always asks both questions, even after the first is cancelled. A row is added only
// when both answers are Ok and non-empty. "old .example" loses its space. The Redirect row from
// the first run is still in the store after the Alias run, since every close writes all lists.
TEST_F(UrlListEditorTest, AddPairAsksBothQuestionsAndNeedsBothAnswers)
{
    expectEditor([](TfrmURLList& e) {
        for (int i = 0; i < 3; ++i)
            e.btnAdd->click();
        ASSERT_EQ(e.URLList->topLevelItemCount(), 1);
        EXPECT_EQ(e.URLList->topLevelItem(0)->text(1), QStringLiteral("new.example"));
    });
    // First cancelled: the second is still asked, nothing is added.
    prompts.expectDialog("TfrmAddURL", answer("URL To Redirect :", "old.example", Cancel));
    prompts.expectDialog("TfrmAddURL", answer("Redirect URL :", "new.example"));
    // Empty target.
    prompts.expectDialog("TfrmAddURL", answer("URL To Redirect :", "old.example"));
    prompts.expectDialog("TfrmAddURL", answer("Redirect URL :", " "));
    prompts.expectDialog("TfrmAddURL", answer("URL To Redirect :", "old .example"));
    prompts.expectDialog("TfrmAddURL", answer("Redirect URL :", "new.example"));
    run(UrlListKind::Redirect);
    EXPECT_EQ(lists.list(UrlListKind::Redirect), (Rows{{"old.example", "new.example"}}));

    expectEditor([](TfrmURLList& e) { e.btnAdd->click(); });
    prompts.expectDialog("TfrmAddURL", answer("Alias :", "home"));
    prompts.expectDialog("TfrmAddURL", answer("URL :", "home.example"));
    run(UrlListKind::Alias);
    EXPECT_EQ(lists.list(UrlListKind::Alias), (Rows{{"home", "home.example"}}));
    EXPECT_EQ(store.readText("Redirect Alias List", "Alias List - 0", {}), QStringLiteral("home"));
    EXPECT_EQ(store.readText("Redirect URL List", "Redirect List - 0", {}), QStringLiteral("new.example"));
}

// Modify does nothing without a selection and pre-fills the prompts with the row's values. An
// empty second answer leaves the whole row unchanged, even though the first answer differed. A
// full answer replaces the row, with spaces removed.
TEST_F(UrlListEditorTest, ModifyAsksWithCurrentValuesAndChangesOnlyOnFullAnswers)
{
    lists.list(UrlListKind::Alias) = {{"a", "a.example"}, {"b", "b.example"}};
    expectEditor([](TfrmURLList& e) {
        e.btnModify->click();  // nothing selected: nothing asked
        select(e, 1);
        e.btnModify->click();
        EXPECT_EQ(e.URLList->topLevelItem(1)->text(0), QStringLiteral("b"));
        e.btnModify->click();
    });
    // A changed alias with an empty URL leaves the row alone.
    prompts.expectDialog("TfrmAddURL", answer("Alias :", "bb", Ok, "b"));
    prompts.expectDialog("TfrmAddURL", answer("URL :", "", Ok, "b.example"));
    prompts.expectDialog("TfrmAddURL", answer("Alias :", "bb", Ok, "b"));
    prompts.expectDialog("TfrmAddURL", answer("URL :", "bb. example", Ok, "b.example"));
    run(UrlListKind::Alias);
    EXPECT_EQ(lists.list(UrlListKind::Alias), (Rows{{"a", "a.example"}, {"bb", "bb.example"}}));

    lists.list(UrlListKind::Kill) = {{"ads", ""}};
    expectEditor([](TfrmURLList& e) {
        select(e, 0);
        e.btnModify->click();
        e.btnModify->click();
    });
    prompts.expectDialog("TfrmAddURL", answer("URL To Kill :", "x", Cancel, "ads"));
    prompts.expectDialog("TfrmAddURL", answer("URL To Kill :", "banner", Ok, "ads"));
    run(UrlListKind::Kill);
    EXPECT_EQ(lists.list(UrlListKind::Kill), (Rows{{"banner", ""}}));
}

// Remove asks no question. With the selection cleared, a second click removes nothing.
TEST_F(UrlListEditorTest, RemoveDeletesSelectedRowWithoutAsking)
{
    lists.list(UrlListKind::FakeCookie) = {{"a", ""}, {"b", ""}, {"c", ""}};
    expectEditor([](TfrmURLList& e) {
        select(e, 1);
        e.btnRemove->click();
        e.URLList->clearSelection();
        e.btnRemove->click();  // nothing selected: nothing removed
    });
    run(UrlListKind::FakeCookie);
    EXPECT_EQ(lists.list(UrlListKind::FakeCookie), (Rows{{"a", ""}, {"c", ""}}));
}

// The close box writes like "Close": all five sections, stale keys left behind.
TEST_F(UrlListEditorTest, ClosingAnyWayWritesAllFiveLists)
{
    // Three keys in the file, so the stale "URL List - 2" is seen to survive once the count drops
    // to 2.
    writeFile(store.path(), "[Kill Cookie List]\r\nURL Count=3\r\nURL List - 0=a\r\nURL List - 1=b\r\n"
                            "URL List - 2=c\r\n");
    lists.load(store);
    lists.list(UrlListKind::Kill) = {{"ads", ""}};
    prompts.expectDialog("TfrmURLList", [](QDialog& d) {
        auto& e = static_cast<TfrmURLList&>(d);
        select(e, 2);
        e.btnRemove->click();
        // reject() acts as the close box; the lists are written just as with Close.
        d.reject();
        return Cancel;
    });
    TfrmURLList::editList(lists, UrlListKind::KillCookie, store, prompts, nullptr);

    EXPECT_EQ(lists.list(UrlListKind::KillCookie), (Rows{{"a", ""}, {"b", ""}}));
    EXPECT_EQ(store.readInteger("Kill Cookie List", "URL Count", -1), 2);
    EXPECT_EQ(store.readText("Kill Cookie List", "URL List - 2", {}), QStringLiteral("c"));
    EXPECT_EQ(store.readText("Kill URL List", "URL List - 0", {}), QStringLiteral("ads"));
    for (const char* section : {"Redirect URL List", "Redirect Alias List", "Fake Cookie List"})
        EXPECT_EQ(store.readInteger(section, "URL Count", -1), 0) << section;

    UrlLists restarted;
    restarted.load(store);
    EXPECT_EQ(restarted.list(UrlListKind::KillCookie), lists.list(UrlListKind::KillCookie));
}

// The write fails because the directory does not exist, so the error prompt with the list's title
// is expected. The added row stays in memory.
TEST_F(UrlListEditorTest, UnwritableFileIsReportedAndEditKeptInMemory)
{
    ConfigStore broken(dir.filePath(QStringLiteral("no-such-dir/Program.Cfg")));
    expectEditor([](TfrmURLList& e) { e.btnAdd->click(); });
    prompts.expectDialog("TfrmAddURL", answer("URL To Kill :", "ads"));
    prompts.expectError("Could not save the URL Kill List");
    TfrmURLList::editList(lists, UrlListKind::Kill, broken, prompts, nullptr);
    EXPECT_EQ(lists.list(UrlListKind::Kill), (Rows{{"ads", ""}}));
}

} // namespace
