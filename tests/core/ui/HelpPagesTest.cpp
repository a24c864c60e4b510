/*
 * Checks that help topics and the contents page are written as HTML files into a given folder and
 * handed to an injected opener instead of a real browser. Each test builds a HelpPages around a
 * Recorder's opener, calls an open method, then inspects the recorded URLs and reads the written
 * files back, using regular expressions to pull out the title and href targets. The cases cover
 * topic numbers given both as named constants and as raw numbers, links between pages, unknown
 * topics, an opener that reports failure, a folder that cannot be made, and how environment
 * variables choose the cache folder and forum address.
 */
#include "core/ui/HelpPages.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// Records what would have gone to the browser.
struct Recorder {
    // Every URL passed to the opener, in call order; the tests check its size and contents to see
    // how often, and what, was opened.
    QList<QUrl> opened;
    // What the opener returns. Setting it false makes the opener report that no browser started,
    // while the URL is still recorded.
    bool answer = true;
    HelpPages::Opener opener()
    {
        // Captures this, so the Recorder must outlive any HelpPages holding the returned function.
        return [this](const QUrl& url) {
            opened.append(url);
            return answer;
        };
    }
};

QString title(const QString& path)
{
    const QRegularExpression re(QStringLiteral("<title>([^<]*)</title>"));
    // Takes the text of the first title element in the file, read as UTF-8; a file with no title
    // gives an empty string, because captured(1) on a failed match is empty.
    return re.match(QString::fromUtf8(readFile(path))).captured(1);
}

QStringList links(const QString& path)
{
    QStringList found;
    // Collects every double-quoted href value in document order, duplicates included;
    // single-quoted or unquoted links are not matched.
    const QRegularExpression re(QStringLiteral("href=\"([^\"]+)\""));
    for (const auto& match : re.globalMatch(QString::fromUtf8(readFile(path))))
        found << match.captured(1);
    return found;
}

} // namespace

TEST(HelpPagesTest, TopicsOpenTheirOwnPages)
{
    // Named constants and raw numbers must both resolve; several numbers share one title (161 to
    // 165 and 167 all expect the same one), so only the page's title is checked, not which file it
    // is.
    const struct {
        int topic;
        const char* title;
    } cases[] = {
        {HelpPages::kWhatIsCloakly, "What Is Cloakly?"},
        {HelpPages::kHowCanIStart, "How Can I Start?"},
        {HelpPages::kWhatsNew, "Whats New In This Version?"},
        {20, "What Is Cloakly?"},
        {50, "How Can I Start?"},
        {70, "Whats New In This Version?"},
        // The browser setup page opens these by number.
        {167, "Internet Explorer"},
        {161, "Internet Explorer"},
        {162, "Internet Explorer"},
        {163, "Internet Explorer"},
        {164, "Internet Explorer"},
        {165, "Internet Explorer"},
        {166, "Netscape 2.xx - 4.xx"},
        {168, "Netscape 2.xx - 4.xx"},
        {169, "Firefox and Other Mozilla Browsers"},
        {180, "Notes for AOL Users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh folder and Recorder for each case, so a file written for one topic cannot
        // satisfy the next, and exactly one URL is recorded.
        QTemporaryDir dir;
        Recorder browser;
        // The help folder is a subfolder that does not exist yet; reading the title back below
        // shows that HelpPages created it.
        HelpPages help(browser.opener(), dir.filePath("help"));
        EXPECT_TRUE(help.openTopic(c.topic));
        ASSERT_EQ(browser.opened.size(), 1);
        const QUrl url = browser.opened.first();
        ASSERT_TRUE(url.isLocalFile());
        // The opened file must sit directly in the given folder, not in a subfolder of it.
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), dir.filePath("help"));
        EXPECT_EQ(title(url.toLocalFile()), c.title);
    }
}

TEST(HelpPagesTest, ContentsLeadToEveryTopicAndNoLinkIsBroken)
{
    QTemporaryDir dir;
    Recorder browser;
    HelpPages help(browser.opener(), dir.path());
    ASSERT_TRUE(help.openContents());
    // value(0) yields an empty URL instead of failing when nothing was opened; the assertion above
    // already requires that the call succeeded.
    const QString contents = browser.opened.value(0).toLocalFile();
    EXPECT_EQ(QFileInfo(contents).fileName(), "contents.html");
    EXPECT_EQ(title(contents), "Help Contents");

    const QStringList fromContents = links(contents);
    // Each topic's page name, as topicPage reports it, must appear among the contents links, so a
    // new topic has to be added both here and to the contents.
    for (int topic : {HelpPages::kWhatIsCloakly, HelpPages::kHowCanIStart, HelpPages::kWhatsNew,
                      HelpPages::kSetupIE6, HelpPages::kSetupIE5, HelpPages::kSetupIE4,
                      HelpPages::kSetupIE3, HelpPages::kSetupIE2, HelpPages::kSetupIENT,
                      HelpPages::kSetupNetscape4, HelpPages::kSetupNetscape3,
                      HelpPages::kSetupNetscape6, HelpPages::kAolNotes})
        EXPECT_TRUE(fromContents.contains(HelpPages::topicPage(topic))) << topic;

    // Every HTML file in the folder, not only the contents, has each link resolved relative to the
    // folder; a link to a page that was never written fails.
    for (const QString& page : QDir(dir.path()).entryList({"*.html"})) {
        for (const QString& link : links(dir.filePath(page))) {
            SCOPED_TRACE(QString(page + " -> " + link).toStdString());
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(link)));
        }
    }
}

TEST(HelpPagesTest, ReportsWhatCouldNotBeOpened)
{
    QTemporaryDir dir;
    Recorder browser;
    HelpPages help(browser.opener(), dir.path());
    // 99 is not a topic: it has no page name, and the opener is never called.
    EXPECT_FALSE(help.openTopic(99));
    EXPECT_TRUE(HelpPages::topicPage(99).isEmpty());
    EXPECT_TRUE(browser.opened.isEmpty());

    browser.answer = false;  // no browser could be started
    // With an opener that returns false, both the topic call and the forum call report failure.
    EXPECT_FALSE(help.openTopic(HelpPages::kHowCanIStart));
    EXPECT_FALSE(help.openForum());

    // A file where the folder should be: nothing to open.
    writeFile(dir.filePath("blocker"), "x");
    Recorder other;
    // The folder path runs through an ordinary file, so the folder cannot be created; openContents
    // fails without reaching the opener.
    HelpPages blocked(other.opener(), dir.filePath("blocker/help"));
    EXPECT_FALSE(blocked.openContents());
    EXPECT_TRUE(other.opened.isEmpty());
}

TEST(HelpPagesTest, PagesGoToTheUsersCacheAndTheForumToTheMakersSite)
{
    QTemporaryDir dir;
    // The cache variable is saved and restored, and the forum variables are unset afterwards, so
    // other tests see the environment unchanged.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
    Recorder browser;
    HelpPages help(browser.opener());
    // With no folder given, help goes into a cloakly/help subfolder under the cache root.
    EXPECT_EQ(help.folder(), dir.filePath("cloakly/help"));

    // With only the maker address set, the forum URL is that address plus a forum index path; once
    // the forum variable is set, it is used exactly as given.
    qputenv("CLOAKLY_MAKER_URL", "http://127.0.0.1:9/");
    EXPECT_TRUE(help.openForum());
    qputenv("CLOAKLY_FORUM_URL", "http://127.0.0.2:9/board/");
    EXPECT_TRUE(help.openForum());
    qunsetenv("CLOAKLY_FORUM_URL");
    qunsetenv("CLOAKLY_MAKER_URL");
    qputenv("XDG_CACHE_HOME", savedCache);

    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl("http://127.0.0.1:9/forum/index.php"),
                                           QUrl("http://127.0.0.2:9/board/")}));
}
