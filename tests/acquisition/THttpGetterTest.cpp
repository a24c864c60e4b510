/*
 * Drives THttpGetter crawls against local OriginServer instances and checks both what the getter
 * reports and what it actually requested. `html` builds a complete HTTP/1.0 reply, and
 * `requestsFor` counts the server's logged GET lines for one path. `run` wires the getter's
 * callbacks into a `Crawl` record, starts the getter and waits until OnWorking has fired twice.
 * Each test then compares pages, links, errors and the raw request log for retries, depth, host
 * scope, redirects, Stop from a handler, and the bound on the visited set.
 */
#include "acquisition/THttpGetter.h"

#include "support/OriginServer.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;

namespace {

// Content-Length is derived from `body.size()`, so a status can be swapped without the length
// going stale; e.g. `html("gone", "404 Not Found")` sends "Content-Length: 4".
OriginServer::Reply html(const QByteArray& body, const QByteArray& status = "200 OK")
{
    return {{"HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size())
             + "\r\n\r\n" + body}};
}

int requestsFor(const OriginServer& server, const QByteArray& path)
{
    int n = 0;
    for (const QByteArray& r : server.requests()) {
        // The trailing space in the prefix pins the whole path. `requestsFor(site, "/")` matches
        // "GET / " but not "GET /a.htm ", and "/p1.htm" cannot match "/p10.htm".
        if (r.startsWith(QByteArray("GET " + path + " ")))
            ++n;
    }
    return n;
}

// A crawl run to its end, with what it reported.
struct Crawl {
    QStringList pages;
    QStringList links;  // "type url"
    QStringList errors; // "url code message"
    // Holds every OnWorking value in order; `run` treats two entries (start, then end) as the end
    // of the crawl.
    QList<bool> working;
};

// The lambdas capture `crawl` by reference and remain assigned to the getter after `run` returns,
// so `crawl` has to live as long as the getter can still call them.
void run(THttpGetter& getter, Crawl& crawl, int timeoutMs = 15000)
{
    getter.OnPageReceived = [&](const QString&, const QString& url, const QByteArray&, const QByteArray&) {
        crawl.pages << url;
    };
    // Only installed when the test has not set its own handler; with a custom handler, as in the
    // Stop test, `crawl.links` stays empty.
    if (!getter.OnLinkFound)
        getter.OnLinkFound = [&](THttpGetter::LinkFound& l) { crawl.links << l.TypeLink + ' ' + l.UrlFound; };
    getter.OnError = [&](const QString& url, uint code, const QString& msg) {
        crawl.errors << url + ' ' + QString::number(code) + ' ' + msg;
    };
    getter.OnWorking = [&](bool on) { crawl.working << on; };
    ASSERT_TRUE(getter.Start());
    // Waits for exactly two OnWorking calls; the default 15 s only matters if the crawl never
    // reports its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return crawl.working.size() == 2; }, timeoutMs));
}

} // namespace

// Retries, failures, non-text answers, the time-out and links reported once.
TEST(THttpGetter, SchedulingAndFailures)
{
    OriginServer site;
    // a.htm is reached three ways (twice by "a.htm", once by "/a.htm#top"), yet the test expects a
    // single "htm" report for it. "pic", "slow.htm" and "busy.htm" exercise the non-text, time-out
    // and retry paths.
    site.setReply("/", html("<a href=a.htm>a</a> <a href=a.htm>again</a> <a href=gone.htm>x</a> <a href=busy.htm>"
                            "<a href=pic> <a href=slow.htm> <a href=notes.txt> <a href=/a.htm#top>"));
    site.setReply("/a.htm", html("<a href=/>home</a> <a href=a.htm>self</a>"));
    site.setReply("/gone.htm", html("gone", "404 Not Found"));
    site.setReply("/busy.htm", html("busy", "503 Service Unavailable"));
    site.setReply("/pic", {{"HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\nPNG!"}});
    // The body part "late" is held back (5000 in the reply script), far beyond the one-unit
    // TimeOut below, so the getter must give up and report "TimeOut" with code 0.
    site.setReply("/slow.htm", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", "late"}, 5000, false});
    THttpGetter getter;
    getter.StartingUrl = "http://127.0.0.1:" + QString::number(site.port()) + "/";
    getter.TimeOut = 1;
    // Depth 2 fetches the start page and the pages it links, but not the links found on those.
    getter.DepthSearchLevel = 2;
    Crawl crawl;
    run(getter, crawl);

    const QString base = "http://127.0.0.1:" + QString::number(site.port());
    EXPECT_EQ(crawl.working, (QList<bool>{true, false}));
    // Sorted so the check does not depend on the order in which pages finish.
    crawl.pages.sort();
    EXPECT_EQ(crawl.pages, (QStringList{base + "/", base + "/a.htm"}));  // no page for the image
    EXPECT_EQ(crawl.links.count("htm " + base + "/a.htm"), 1);
    EXPECT_TRUE(crawl.links.contains("txt " + base + "/notes.txt"));
    EXPECT_EQ(requestsFor(site, "/notes.txt"), 0);  // reported, not followed
    EXPECT_EQ(requestsFor(site, "/gone.htm"), 1);   // 404: at once
    // Four requests means the first attempt plus three retries for a 503, whereas the 404 above is
    // given up after one.
    EXPECT_EQ(requestsFor(site, "/busy.htm"), 4);   // 503: three retries
    EXPECT_EQ(requestsFor(site, "/pic"), 1);        // not text: dropped, not retried
    EXPECT_EQ(requestsFor(site, "/slow.htm"), 1);   // time-out: not retried
    EXPECT_EQ(requestsFor(site, "/a.htm"), 1);
    EXPECT_EQ(requestsFor(site, "/"), 1);
    // Errors are recorded as "url code message"; a time-out carries code 0 and no HTTP status.
    EXPECT_TRUE(crawl.errors.contains(base + "/slow.htm 0 TimeOut"));
    EXPECT_TRUE(crawl.errors.contains(base + "/gone.htm 404 HTTP 404"));
    // Every request names the crawler and the page it came from.
    for (const QByteArray& r : site.requests())
        EXPECT_TRUE(r.contains("User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)\r\n")) << r.data();
    // a.htm was found on the start page, so its request should name that page ("base/") as the
    // Referer.
    const QByteArray referer = "Referer: " + base.toLatin1() + "/\r\n";
    const QList<QByteArray> requests = site.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [&](const QByteArray& r) { return r.startsWith("GET /a.htm ") && r.contains(referer); }));
}

// Depth and scope: levels below DepthSearchLevel are followed; another host
// is reported but never requested.
TEST(THttpGetter, DepthAndScope)
{
    OriginServer site;
    OriginServer other;
    // `elsewhere` differs from the site by host name, `otherPort` only by port on the same
    // address; the test expects neither to be fetched.
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(other.port()) + "/x.htm";
    const QByteArray otherPort = "http://127.0.0.1:" + QByteArray::number(other.port()) + "/y.htm";
    site.setReply("/", html("<a href=/l2.htm> <a href=" + elsewhere + "> <a href=" + otherPort + ">"));
    site.setReply("/l2.htm", html("<a href=/l3.htm>"));
    site.setReply("/l3.htm", html("<a href=/l4.htm>"));
    site.setReply("/l4.htm", html("end"));
    // Depth 1 should give only the start page. Depth 3 should give "/", l2 and l3 but not l4,
    // which is why `pages.size()` equals the depth in both runs.
    for (const int depth : {1, 3}) {
        SCOPED_TRACE(depth);
        THttpGetter getter;
        getter.StartingUrl = "http://127.0.0.1:" + QString::number(site.port()) + "/";
        getter.DepthSearchLevel = depth;
        getter.LinkScan = THttpGetter::scanInitialSite;
        Crawl crawl;
        run(getter, crawl);
        EXPECT_EQ(crawl.pages.size(), depth);
        // Links off the site are still passed to OnLinkFound with their type, even though they are
        // not requested.
        EXPECT_TRUE(crawl.links.contains("htm " + QString::fromLatin1(elsewhere)));
    }
    // Checked after both runs: the other server saw no connection at all, whether it was named by
    // host name or by port.
    EXPECT_EQ(other.connectionCount(), 0);
}

// Start's messages; Stop from inside a handler ends the crawl cleanly.
TEST(THttpGetter, StartMessagesAndStopInsideAHandler)
{
    THttpGetter getter;
    QStringList messages;
    getter.showMessage = [&](const QString& m) { messages << m; };
    // Neither an empty StartingUrl nor an unparsable one starts a crawl; each case produces one
    // showMessage, in the order shown.
    EXPECT_FALSE(getter.Start());
    getter.StartingUrl = "not a url at all";
    EXPECT_FALSE(getter.Start());
    EXPECT_EQ(messages, (QStringList{"Please Specify The URL!", "Wrong URL : not a url at all"}));

    OriginServer site;
    QByteArray many;
    // Fifty links per page, and every unscripted path answers the same way, so without Stop a
    // depth-5 crawl would keep growing.
    for (int i = 0; i < 50; ++i)
        many += "<a href=/p" + QByteArray::number(i) + ".htm> ";
    site.setReply("/", html(many));
    site.setDefaultReply(html(many));
    getter.StartingUrl = "http://127.0.0.1:" + QString::number(site.port()) + "/";
    getter.DepthSearchLevel = 5;
    Crawl crawl;
    // Calls Stop from inside the first link callback. Because this handler is already set, `run`
    // leaves it in place, and the crawl must still report its end through OnWorking.
    getter.OnLinkFound = [&](THttpGetter::LinkFound&) { getter.Stop(); };
    run(getter, crawl);
    EXPECT_EQ(crawl.pages.size(), 1);
    EXPECT_FALSE(getter.working());
}

// Redirects: a starting page that moves makes its new host the site; a later
// page redirected off the site is dropped and never fetched there.
TEST(THttpGetter, RedirectsAndTheSite)
{
    OriginServer site;
    const QByteArray port = QByteArray::number(site.port());
    site.setReply("/", {{"HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + port + "/home.htm\r\n\r\n"}});
    site.setReply("/home.htm", html("<a href=/a.htm>a</a>"));
    site.setReply("/a.htm", html("<a href=/away.htm>away</a>"));
    // This target is on "localhost", which is no longer the site after the first redirect, so it
    // is dropped (the one error expected) and gone.htm is never requested.
    site.setReply("/away.htm", {{"HTTP/1.0 302 Found\r\nLocation: http://localhost:" + port + "/gone.htm\r\n\r\n"}});
    THttpGetter getter;
    getter.StartingUrl = "http://localhost:" + QString::fromLatin1(port) + "/";
    getter.DepthSearchLevel = 3;
    getter.LinkScan = THttpGetter::scanInitialSite;
    Crawl crawl;
    run(getter, crawl);
    const QString base = "http://127.0.0.1:" + QString::fromLatin1(port);
    // The 302 answers yield no pages, so only home.htm and a.htm are received, in that order.
    EXPECT_EQ(crawl.pages, (QStringList{base + "/home.htm", base + "/a.htm"}));
    EXPECT_EQ(requestsFor(site, "/gone.htm"), 0);
    EXPECT_EQ(crawl.errors.size(), 1);
}

// A page reached by a redirect is not fetched again from a link; a crawl
// remembers at most MaxVisited links.
TEST(THttpGetter, RedirectTargetsAreVisitedAndTheVisitedSetIsBounded)
{
    OriginServer site;
    // A relative Location; the target /home.htm is then linked again from home.htm itself and must
    // not be fetched a second time.
    site.setReply("/", {{"HTTP/1.0 302 Found\r\nLocation: /home.htm\r\n\r\n"}});
    QByteArray links = "<a href=/home.htm>home</a> ";
    for (int i = 0; i < 20; ++i)
        links += "<a href=/p" + QByteArray::number(i) + ".htm> ";
    site.setReply("/home.htm", html(links));
    site.setDefaultReply(html("leaf"));
    THttpGetter getter;
    getter.StartingUrl = "http://127.0.0.1:" + QString::number(site.port()) + "/";
    getter.DepthSearchLevel = 2;
    // With room for 8 entries, the start URL, its redirect target and six of the twenty links fill
    // the set. That gives 6 reported links, and 7 pages (home.htm plus six leaves), since the
    // redirecting start page delivers no page.
    getter.MaxVisited = 8;
    Crawl crawl;
    run(getter, crawl);
    EXPECT_EQ(requestsFor(site, "/home.htm"), 1);
    EXPECT_EQ(crawl.links.size(), 6);  // the start, its redirect target and six links fill the set
    EXPECT_EQ(crawl.pages.size(), 7);
}
