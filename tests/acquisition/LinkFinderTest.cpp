/*
 * Tests LinkFinder's prepare, find, type and isKnownFileType against short HTML bodies resolved
 * from one fixed page address, rendering each found link as a compact string. The rules table
 * fixes attribute parsing, script and mailto handling, base href, fragment cutting, case-sensitive
 * types and the longest link. The last test feeds very large and malformed bodies and checks that
 * the output stays bounded.
 */
#include "acquisition/LinkFinder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

const QUrl kPage(QStringLiteral("http://site.test/dir/page.htm"));

// "H htm http://..." per link; "-" for neither href nor src, "!" when not followable.
QStringList describe(const QList<FoundLink>& links)
{
    QStringList out;
    for (const FoundLink& l : links) {
        out << QString(QLatin1Char(l.hrefOrSrc == ' ' ? '-' : l.hrefOrSrc)) + (l.followable ? u' ' : u'!') + l.type
                   + u' ' + l.url;
    }
    return out;
}

QStringList linksOf(const QByteArray& body, const QUrl& page = kPage)
{
    // find is always given a prepared body, as in the library's own use.
    return describe(LinkFinder::find(LinkFinder::prepare(body), page));
}

} // namespace

// The link rules from raw body to typed links, one page per row.
TEST(LinkFinder, Rules)
{
    const QByteArray longTail(2048 - int(qstrlen("http://site.test/")), 'a');
    struct Case {
        const char* name;
        QByteArray body;
        QStringList expected;
    };
    const Case cases[] = {
        {"blanks and quotes around =", "<a href = \"next.htm\">n</a> <A HREF='/Up.htm'>",
         {"H htm http://site.test/dir/next.htm", "H htm http://site.test/Up.htm"}},
        {"a comma is a blank", "<a href=\"a,b.htm\">", {"H htm http://site.test/dir/a"}},
        {"a line break after the tag name hides the attribute", "<a\r\nhref=\"x.htm\">x</a>", {}},
        {"a line break and then a blank does not", "<a\r\n  href=\"x.htm\">", {"H htm http://site.test/dir/x.htm"}},
        {"src and option values", "<img src=pic.gif><option value=\"/list/a.htm\"><input value=hello>"
                                  "<input value=a/b;c>",
         {"S gif http://site.test/dir/pic.gif", "- htm http://site.test/list/a.htm"}},
        {"OPENWIN replaces a script href", "<a href=\"javascript:openWin('pop.htm')\">",
         {"H htm http://site.test/dir/pop.htm"}},
        {"an argument in parentheses is the address", "<a href=javascript:window.open(win.htm)>",
         {"H htm http://site.test/dir/win.htm"}},
        {"TOP.WINDOW is dropped", "<a href=javascript:Top.Window.open(win.htm)>", {}},
        {"javascript is dropped", "<a href=\"javascript:alert\"><a href=JavaScript:go>", {}},
        {"dropped characters", "<a href=a+b.htm><a href=[x].htm><a href==>", {}},
        {"tag patterns end an address", "<a href=up/a><frame src=top.htm</frame><a href=n.htm<a>",
         {"H htm http://site.test/dir/up", "S htm http://site.test/dir/top.htm", "H htm http://site.test/dir/n.htm"}},
        {"mailto: the address up to ?", "<a href=\"MailTo:joe@site.test?subject=hi\">", {"H!mail joe@site.test"}},
        {"base href applies to the links after it",
         "<a href=a.htm><base href=\"http://other.test/b/\"><a href=c.htm><img src=/d.png>",
         {"H htm http://site.test/dir/a.htm", "- htm http://other.test/b/", "H htm http://other.test/b/c.htm",
          "S png http://other.test/d.png"}},
        {"fragments are cut", "<a href=\"other.htm#part\"><a href=#top>",
         {"H htm http://site.test/dir/other.htm", "H htm http://site.test/dir/page.htm"}},
        {"types are case-sensitive", "<a href=notes.txt><a href=NOTES.TXT><a href=photo.JPG>",
         {"H txt http://site.test/dir/notes.txt", "H htm http://site.test/dir/NOTES.TXT",
          "H htm http://site.test/dir/photo.JPG"}},
        {"scripts, queries, directories and hosts are pages",
         "<a href=list.php><a href=\"p.zip?x=1\"><a href=sub/><a href=http://host.test><a href=/a.b/c>",
         {"H htm http://site.test/dir/list.php", "H htm http://site.test/dir/p.zip?x=1",
          "H htm http://site.test/dir/sub/", "H htm http://host.test", "H htm http://site.test/a.b/c"}},
        {"jpeg and mpeg", "<img src=a.jpeg><a href=b.mpeg><a href=c.pl>",
         {"S jpg http://site.test/dir/a.jpeg", "H mpg http://site.test/dir/b.mpeg", "H pl http://site.test/dir/c.pl"}},
        {"relative forms", "<a href=../up.htm><img src=//cdn.test/x.gif><a href=?q=2>",
         {"H htm http://site.test/up.htm", "S gif http://cdn.test/x.gif", "H htm http://site.test/dir/page.htm?q=2"}},
        {"http: is taken as written", "<a href=HTTP://Site.Test/a/../B.txt>", {"H txt HTTP://Site.Test/a/../B.txt"}},
        {"other schemes are not followed", "<a href=ftp://files.test/a.zip><a href=news:misc>",
         {"H!unknown ftp://files.test/a.zip", "H!unknown news:misc"}},
        {"2,048 bytes is the longest link", "<a href=/" + longTail + "><a href=/" + longTail + "b>",
         {"H htm http://site.test/" + QString::fromLatin1(longTail)}},
        {"no pattern, no links", "<p>href=x.htm srcset=y.htm</p>", {}},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linksOf(c.body), c.expected);
    }
}

TEST(LinkFinder, PrepareDropsControlsAndBlanksAroundEquals)
{
    // The view's size is sizeof raw - 1, so only the terminator is cut and the embedded NUL before
    // "z" is part of the input.
    const char raw[] = "<a\thref = \"x y\"  ,id='1'>\r\n\0z";
    // In the expected text the tab, CR, LF and NUL are gone, the blanks around "=" are removed,
    // and no quote or comma remains.
    EXPECT_EQ(LinkFinder::prepare(QByteArrayView(raw, sizeof raw - 1)), QByteArray("<ahref=x y id=1 >z"));
}

TEST(LinkFinder, FileTypeTableIsAnExactSet)
{
    // The set is exact and case-sensitive: "txt" and "theme" pass while "TXT", "Txt", "tx", "txtx"
    // and "themes" fail, and page types such as "htm" or "php" are not in it.
    for (const char* known : {"$$$", "@@@", "123", "bk$", "txt", "pl", "jpeg", "theme", "zoo", "z"})
        EXPECT_TRUE(LinkFinder::isKnownFileType(known)) << known;
    for (const char* unknown : {"htm", "html", "php", "asp", "cgi", "jsp", "TXT", "Txt", "", "tx", "txtx", "themes"})
        EXPECT_FALSE(LinkFinder::isKnownFileType(unknown)) << unknown;

    // type() reports "jpeg" as "jpg", "html" as "htm" and a mailto address as "mail".
    EXPECT_EQ(LinkFinder::type(QUrl("http://h.test/a/B.jpeg")), "jpg");
    EXPECT_EQ(LinkFinder::type(QUrl("https://h.test/r.tiff")), "tiff");
    EXPECT_EQ(LinkFinder::type(QUrl("http://h.test/r.html")), "htm");
    EXPECT_EQ(LinkFinder::type(QUrl("mailto:a@h.test")), "mail");
}

// Hostile pages finish, and what comes out is bounded by what went in.
TEST(LinkFinder, HostilePagesStayBounded)
{
    QByteArray many;
    // 100,000 links check that find keeps every one, in page order, on a large input.
    for (int i = 0; i < 100000; ++i)
        many += "<a href=/p" + QByteArray::number(i) + ".htm>";
    const QList<FoundLink> links = LinkFinder::find(LinkFinder::prepare(many), kPage);
    ASSERT_EQ(links.size(), 100000);
    EXPECT_EQ(links.last().url, "http://site.test/p99999.htm");

    // Each body aims at a different parsing path: runs of "<", unclosed quotes and parentheses,
    // one endless address, and patterns with no address.
    const QByteArray hostile[] = {
        QByteArray(1000000, '<'),
        "<a href=\"" + QByteArray(1000000, 'x'),                       // unclosed quote, no ">"
        QByteArray("<a href=\"x.htm").repeated(100000),                // each ended by the next "<a"
        QByteArray("<a href=x(").repeated(100000),                     // unclosed parentheses
        " href=" + QByteArray(4000000, '/'),                           // one endless address
        QByteArray(" src= href= value=openwin( ").repeated(100000),    // patterns without addresses
    };
    for (const QByteArray& body : hostile) {
        const QByteArray prepared = LinkFinder::prepare(body);
        // prepare never makes a body longer.
        EXPECT_LE(prepared.size(), body.size());
        // Each hostile body yields no more links than the largest repeat count used to build it.
        EXPECT_LE(LinkFinder::find(prepared, kPage).size(), 100000);
    }
}
