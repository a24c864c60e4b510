/*
 * Tests the HTML modifier filter against hand-written golden pages and fixed expectations.
 * HttpProxyRemoteHtml rewrites a page in place and reports the outcome: Wrapped (the page is put
 * between a leading and a trailing script block), Blocked (Parental Control found a listed word),
 * or Unchanged. htmlLeadingBlock and htmlTrailingBlock build the two blocks on their own, so the
 * tests can check which row writes which section. The rest pins the row and word tables and saves
 * the settings to Program.Cfg through ConfigStore and reads them back.
 */
#include <gtest/gtest.h>

#include "core/ConfigStore.h"
#include "filters/HtmlModifiers.h"

#include <QFile>
#include <QTemporaryDir>

using namespace cloakly;

namespace {

// The golden files were wrapped with this version text, so changing it breaks the byte-for-byte
// comparisons in WrapsPageByteForByte.
const QByteArray kVersion = "2.0.0.1";
// The golden files hold exactly these bytes between the two blocks. The page holds no listed word,
// so Parental Control still lets it be wrapped.
const QByteArray kPage = "<!DOCTYPE html><html><body>Hello</body></html>";

// Reference pages written by hand, byte for byte (CR LF line ends).
QByteArray golden(const char* name)
{
    // The path is built from the test source directory, so the test finds its data from any
    // working directory. EXPECT rather than ASSERT is used because ASSERT cannot return a value. A
    // failed open gives an empty array, which the callers reject with ASSERT_FALSE(isEmpty()).
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../data/html/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    return file.readAll();
}

// Only the listed rows are set; enabled keeps its default, which must be on, since
// wrap(ticked({})) expects Wrapped.
HtmlModifierSettings ticked(std::initializer_list<int> rows)
{
    HtmlModifierSettings s;
    for (int row : rows)
        s.rows[row] = true;
    return s;
}

// The page is taken by value and the copy is rewritten in place, so kPage and the caller's array
// stay as they were.
QByteArray wrap(const HtmlModifierSettings& s, QByteArray page = kPage)
{
    EXPECT_EQ(HttpProxyRemoteHtml(s, kVersion, page), HtmlAction::Wrapped);
    return page;
}

} // namespace

TEST(HtmlModifiers, WrapsPageByteForByte)
{
    const QByteArray none = golden("wrapped_none.html");
    const QByteArray all = golden("wrapped_all.html");
    ASSERT_FALSE(none.isEmpty());
    ASSERT_FALSE(all.isEmpty());

    EXPECT_EQ(wrap(ticked({})), none);
    // Rows 0 and 1 have no page action.
    EXPECT_EQ(wrap(ticked({kOnLoadKiller})), none);
    EXPECT_EQ(wrap(ticked({kOnUnloadKiller})), none);
    EXPECT_EQ(wrap(ticked({kOnLoadKiller, kOnUnloadKiller})), none);
    // Parental Control on, page without a listed word: wrapped as usual.
    EXPECT_EQ(wrap(ticked({kParentalControl})), none);
    // All ten rows, Parental Control included, still give Wrapped, because kPage holds no listed
    // word.
    EXPECT_EQ(wrap(ticked({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})), all);

    // The blocks alone are the same bytes around the page.
    const QByteArray leading = htmlLeadingBlock(ticked({}), kVersion);
    const QByteArray trailing = htmlTrailingBlock(ticked({}));
    EXPECT_EQ(leading + kPage + trailing, none);
}

// For each row, its header must appear exactly once, in its own block only. No other row's header
// may appear anywhere. For example, kRestorePopups writes only into the trailing block.
TEST(HtmlModifiers, EachRowAddsOnlyItsOwnSection)
{
    struct Case {
        int row;
        const char* header;
        bool trailing;
    };
    const Case cases[] = {
        {kPopupKiller, "// Java Script PopUP Killer\r\n", false},
        {kRestorePopups, "// Restore JavaScript Popups After Loads\r\n", true},
        {kForcePopupControls, "// Force Popups To Have Browser Controls\r\nPrxModAtr=1;\r\n\r\n", false},
        {kSuppressErrors, "// Suppress All JavaScript Errors\r\nonerror=FakedOne;\r\n\r\n", false},
        {kKillWarningBoxes, "// Kill Warning Boxes\r\n", false},
        {kStopWindowResizing, "// Stop Browser Window Resizing\r\n", false},
        {kStopStatusScrollers, "// Stop Status Bar Scrollers\r\nvar status;\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const QByteArray leading = htmlLeadingBlock(ticked({c.row}), kVersion);
        const QByteArray trailing = htmlTrailingBlock(ticked({c.row}));
        const QByteArray header(c.header);
        // A count of exactly 1 also catches a header that is written twice.
        EXPECT_EQ((c.trailing ? trailing : leading).count(header), 1);
        EXPECT_FALSE((c.trailing ? leading : trailing).contains(header));
        for (const Case& other : cases) {
            if (other.row != c.row) {
                EXPECT_FALSE(QByteArray(leading + trailing).contains(QByteArray(other.header))) << other.header;
            }
        }
    }
}

// With only Restore Popups ticked, the trailing block assigns the mouse-up handler, but no row
// writes that function's body. The test keeps this output as it stands.
TEST(HtmlModifiers, RestorePopupsAloneInstallsUndefinedHandler)
{
    const QByteArray page = wrap(ticked({kRestorePopups}));
    EXPECT_TRUE(page.contains("document.onmouseup=PrxOMUp;\r\n"));
    EXPECT_FALSE(page.contains("function PrxOMUp()"));
}

// The version text is copied verbatim into the second line of the leading block, after the opening
// "<!--//--><script>" line.
TEST(HtmlModifiers, VersionLineCarriesVersionText)
{
    QByteArray page = kPage;
    HttpProxyRemoteHtml(ticked({}), "9.8.7.6", page);
    EXPECT_TRUE(page.startsWith("<!--//--><script>\r\n// Cloakly HTML Modifications (Version 9.8.7.6)\r\n\r\n"));
}

// enabled = false wins over every ticked row: even a page holding a listed word comes back
// untouched. An empty page gives Unchanged and stays empty even with all rows on.
TEST(HtmlModifiers, UnchangedWhenOffOrEmpty)
{
    HtmlModifierSettings off = ticked({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    off.enabled = false;
    QByteArray page = "<html>porn</html>";
    EXPECT_EQ(HttpProxyRemoteHtml(off, kVersion, page), HtmlAction::Unchanged);
    EXPECT_EQ(page, "<html>porn</html>");

    QByteArray empty;
    EXPECT_EQ(HttpProxyRemoteHtml(ticked({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), kVersion, empty), HtmlAction::Unchanged);
    EXPECT_TRUE(empty.isEmpty());
}

// The match is a case-insensitive substring search over the raw bytes, with no word boundaries. A
// partial match ("fu" before "fuck") must not hide the real match right after it. A match replaces
// the whole page with the fixed body below.
TEST(HtmlModifiers, ParentalControlReplacesPageHoldingAWord)
{
    const char* blocked[] = {
        "<html><body>pornography</body></html>",      // inside a longer word
        "<a href=\"http://x.porn.example/\">x</a>",   // inside a tag
        "<HTML>PoRn</HTML>",                          // any letter case
        "porn",                                       // the whole page
        "<p>fufuck</p>",                              // a partial match just before a real one
        "<p>dickhead</p>",
        "<p>scunthorpe</p>",                          // a word inside a place name still counts
    };
    for (const char* text : blocked) {
        SCOPED_TRACE(text);
        QByteArray page = text;
        EXPECT_EQ(HttpProxyRemoteHtml(ticked({kParentalControl}), kVersion, page), HtmlAction::Blocked);
        EXPECT_EQ(page, "<body onload=\"javascript:dummy=window.self; dummy.opener=window.self; dummy.close();\">"
                        " </body>");
    }
    // Every listed word on its own, upper case, with bytes above 127 around it.
    for (std::string_view word : ParentalWordList) {
        const QByteArray upper = QByteArray(word.data(), qsizetype(word.size())).toUpper();
        const QByteArray page = QByteArray(QByteArray("\xc3\xa9\0x", 4) + upper + "\xff");
        EXPECT_TRUE(containsParentalWord(page)) << word;
    }
}

// Spaced-out letters, near spellings, a non-ASCII letter in place of one letter, and the empty
// page all pass. The second half shows a listed word only blocks when Parental Control is ticked.
TEST(HtmlModifiers, ParentalControlPassesCleanPages)
{
    const char* clean[] = {
        "", "<p>p o r n</p>", "<p>pen is</p>", "<p>tit</p>", "<p>fa g</p>", "<p>ga y</p>", "<p>assh0le</p>",
        "<p>por\xc3\xb1</p>", "<p>horn</p>",
    };
    for (const char* text : clean)
        EXPECT_FALSE(containsParentalWord(QByteArray(text))) << text;

    // Without Parental Control a listed word does not block the page.
    QByteArray page = "<p>porn</p>";
    EXPECT_EQ(HttpProxyRemoteHtml(ticked({}), kVersion, page), HtmlAction::Wrapped);
}

// Pins the table sizes and some exact texts, including the double space and the trailing space, so
// the shown descriptions keep their bytes.
TEST(HtmlModifiers, ListsHoldTheirRows)
{
    ASSERT_EQ(HtmlModifierList.size(), 10u);
    EXPECT_STREQ(HtmlModifierList[0].name, "OnLoad Killer");
    EXPECT_STREQ(HtmlModifierList[9].name, "Parental Control");
    EXPECT_TRUE(QByteArray(HtmlModifierList[0].description).contains("isn't working  correctly"));
    EXPECT_TRUE(QByteArray(HtmlModifierList[2].description).endsWith("windows. "));
    ASSERT_EQ(ParentalWordList.size(), 21u);
    EXPECT_EQ(ParentalWordList.front(), "pussy");
    EXPECT_EQ(ParentalWordList.back(), "porn");
}

// A fresh temporary directory gives an empty Program.Cfg. Loading it yields enabled on and all ten
// rows off.
TEST(HtmlModifiers, SettingsRoundTripThroughProgramCfg)
{
    QTemporaryDir dir;
    ConfigStore store(dir.filePath(QStringLiteral("Program.Cfg")));

    const HtmlModifierSettings defaults = HtmlModifierSettings::load(store);
    EXPECT_TRUE(defaults.enabled);
    EXPECT_EQ(defaults.rows, (std::array<bool, 10>{}));

    HtmlModifierSettings s = ticked({kPopupKiller, kParentalControl});
    s.enabled = false;
    ASSERT_TRUE(s.save(store));
    // Reading the key directly pins the stored name: section "HtmlModifiers", key "Modifier-" plus
    // the row index (9 is Parental Control).
    EXPECT_TRUE(store.readBool(QStringLiteral("HtmlModifiers"), QStringLiteral("Modifier-9"), false));
    const HtmlModifierSettings loaded = HtmlModifierSettings::load(store);
    EXPECT_FALSE(loaded.enabled);
    EXPECT_EQ(loaded.rows, s.rows);
}
