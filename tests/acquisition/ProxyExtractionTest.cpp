#include "acquisition/ProxyExtraction.h"
#include "acquisition/THttpGetter.h"

#include "support/OriginServer.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;

namespace {

OriginServer::Reply page(const QByteArray& body, const QByteArray& type = "text/html")
{
    return {{"HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
             + "\r\n\r\n" + body}};
}

QStringList hostPorts(const QList<HostAndPort>& pairs)
{
    QStringList out;
    for (const HostAndPort& p : pairs)
        out << p.host + ':' + p.port;
    return out;
}

// A run with the window's two messages passed back in, as the main window does.
class Extraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        extraction.settings = [this] { return settings; };
        extraction.postMessage = [this](int message) {
            QTimer::singleShot(0, &extraction, [this, message] {
                if (message == ProxyExtraction::kNextStageMessage)
                    extraction.nextStage();
                else
                    finished = true;
            });
        };
        extraction.warning = [this](const QString& text) { warnings << text; };
        qputenv("CLOAKLY_SEARCH_URL", "http://127.0.0.1:" + QByteArray::number(engine.port()));
        qputenv("CLOAKLY_PROXY_LIST_URL", site("/extra.txt").toLatin1());
    }
    void TearDown() override
    {
        qunsetenv("CLOAKLY_SEARCH_URL");
        qunsetenv("CLOAKLY_PROXY_LIST_URL");
    }
    QString site(const char* path) const { return "http://127.0.0.1:" + QString::number(results.port()) + path; }
    void waitForEnd() { ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000)); }

    OriginServer engine;   // the search engine
    OriginServer results;  // a result site
    THttpGetter crawler;
    ProxyExtraction extraction{crawler};
    ProxyExtraction::Settings settings{QStringLiteral("80;3128;8080;"), 5, 500};
    bool finished = false;
    QStringList warnings;
};

} // namespace

// A search: the extra list first, then each "q=related:" site crawled deep;
// other links of the engine ignored; pairs on unlisted ports and local
// addresses dropped; a pair repeated across pages counted once.
TEST_F(Extraction, SearchFollowsRelatedSites)
{
    const QByteArray related = "/url?q=related:127.0.0.1:" + QByteArray::number(results.port()) + "/list.htm&hl=en";
    engine.setReply("/search?q=%22anonymous+proxy%22",
                    page("<a href=" + related + ">similar</a> <a href=/ads.htm>ad</a> 10.9.9.9:8080"));
    results.setReply("/extra.txt", page("10.0.0.1:3128\r\n10.0.0.2:1080\r\n", "text/plain"));
    results.setReply("/list.htm", page("<table><tr><td>10.0.0.3</td><td>8080</td></tr>"
                                       "<tr><td>127.0.0.1:8080</td><td>10.0.0.4&#58;80</td></tr></table>"
                                       "<a href=more.htm>more</a>"));
    results.setReply("/more.htm", page("10.0.0.3:8080 again, 10.0.0.1:3128 again, 10.0.0.5:3128"));

    ASSERT_TRUE(extraction.startSearch(QStringLiteral("anonymous proxy")));
    EXPECT_EQ(extraction.title(), QStringLiteral("Searching Google"));
    waitForEnd();
    EXPECT_EQ(extraction.urlQueue(), QStringList());
    EXPECT_EQ(hostPorts(extraction.results()),
              (QStringList{"10.9.9.9:8080", "10.0.0.1:3128", "10.0.0.3:8080", "10.0.0.4:80", "10.0.0.5:3128"}));
    EXPECT_EQ(extraction.title(), QStringLiteral("WEB Extracting Completed!"));
    EXPECT_EQ(engine.requests().size(), 1);  // the engine's own links are not crawled
    EXPECT_EQ(extraction.pagesScanned(), 4);
    EXPECT_TRUE(warnings.isEmpty());
}

// A custom URL: each page link of the site crawled on its own; the limit
// stops the run after the page that reached it; Cancel keeps what was found.
TEST_F(Extraction, CustomUrlLimitAndCancel)
{
    results.setReply("/", page("<a href=/a.htm>a</a> <a href=/b.txt>b</a> 10.1.0.1:80 10.1.0.2:80"));
    results.setReply("/a.htm", page("10.1.0.3:80 10.1.0.4:80 10.1.0.5:80 10.1.0.6:80 10.1.0.7:80"));
    results.setReply("/b.txt", page("10.1.0.8:80", "text/plain"));

    ASSERT_TRUE(extraction.startCustom(QStringLiteral("127.0.0.1:") + QString::number(results.port()) + "/"));
    waitForEnd();
    EXPECT_EQ(hostPorts(extraction.results()),
              (QStringList{"10.1.0.1:80", "10.1.0.2:80", "10.1.0.3:80", "10.1.0.4:80", "10.1.0.5:80", "10.1.0.6:80",
                           "10.1.0.7:80", "10.1.0.8:80"}));

    finished = false;
    settings.maximum = 5;
    ASSERT_TRUE(extraction.startCustom(site("/")));
    waitForEnd();
    EXPECT_EQ(extraction.proxiesFound(), 7);
    EXPECT_EQ(hostPorts(extraction.results()),
              (QStringList{"10.1.0.1:80", "10.1.0.2:80", "10.1.0.3:80", "10.1.0.4:80", "10.1.0.5:80"}));
    EXPECT_EQ(extraction.title(), QStringLiteral("WEB Extracting Completed!"));

    finished = false;
    settings.maximum = 500;
    // Cancel while the second page downloads: the first page's pairs stay.
    results.setReply("/first.htm", page("10.2.0.1:80 <a href=/slow.htm>slow</a>"));
    results.setReply("/slow.htm", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n10.2.0.2:80 ", "more"}, 3000, false});
    ASSERT_TRUE(extraction.startCustom(site("/first.htm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return extraction.queueRunning(); }, 5000));
    QTest::qWait(200);
    extraction.cancel();
    EXPECT_EQ(extraction.title(), QStringLiteral("Extraction Canceled..."));
    waitForEnd();
    EXPECT_EQ(hostPorts(extraction.results()), QStringList{"10.2.0.1:80"});
    EXPECT_TRUE(warnings.isEmpty());
}

// Nothing could be downloaded: said, not passed off as an empty result.
TEST_F(Extraction, NoPageDownloadedIsReported)
{
    crawler.Retries = 0;
    const QString dead = "http://127.0.0.1:" + QString::number(results.port() + 0) + "/missing";
    results.setReply("/missing", {{"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"}});
    ASSERT_TRUE(extraction.startCustom(dead));
    waitForEnd();
    EXPECT_EQ(extraction.title(), QStringLiteral("WEB Extracting Aborted!"));
    EXPECT_EQ(warnings, QStringList{"No page could be downloaded from " + dead});
    EXPECT_EQ(ProxyExtraction::withScheme("HTTPS://host/list"), QStringLiteral("HTTPS://host/list"));
    EXPECT_EQ(ProxyExtraction::withScheme("host/list"), QStringLiteral("http://host/list"));

    // A keyword's "#" or "&" stays inside the searched phrase.
    finished = false;
    warnings.clear();
    engine.setReply("/search?q=%22c%23+%26+proxy%22", page("10.4.0.1:80"));
    ASSERT_TRUE(extraction.startSearch(QStringLiteral("c# & proxy")));
    waitForEnd();
    EXPECT_EQ(hostPorts(extraction.results()), QStringList{"10.4.0.1:80"});
}
