/*
 * Checks three whois helpers: picking a referral server out of an answer, building the line a
 * query is sent as, and turning answer bytes fed in pieces into text.
 */
#include "tools/WhoisAnswer.h"

#include <gtest/gtest.h>

using namespace cloakly;

TEST(WhoisAnswer, ReferralIsTheRestOfTheLineWhenItIsAHostName)
{
    // The key matches in any case; the value is trimmed and ends at CR LF, a bare LF or the
    // answer's end. A value that is not a bare host name gives an empty referral.
    const std::pair<const char*, const char*> cases[] = {
        {"Domain Name: EXAMPLE.COM\r\n   Registrar WHOIS Server: whois.registrar.test\r\n   Updated: x\r\n",
         "whois.registrar.test"},
        {"Whois Server: whois.lf.test\nnext: line\n", "whois.lf.test"},         // LF only: no letter lost
        {"Whois Server:whois.tight.test\nunindented\n", "whois.tight.test"},    // nothing of the next line
        {"whois server:   whois.case.test   \r\n", "whois.case.test"},
        {"Whois Server: whois.end.test", "whois.end.test"},                     // the answer's last line
        {"Whois Server: \r\n", ""},
        {"Whois Server: evil.test; rm -rf /\r\n", ""},                          // no host name: not followed
        {"Whois Server: http://evil.test/\r\n", ""},
        {"No referral here\r\n", ""},
    };
    for (const auto& [answer, referral] : cases)
        EXPECT_EQ(WhoisReferral(QString::fromLatin1(answer)), QLatin1String(referral)) << answer;
    // A 254-character name is refused too.
    EXPECT_EQ(WhoisReferral("Whois Server: " + QString(254, 'a')), QString());
}

TEST(WhoisAnswer, QueryLineHasNoLineBreakButItsEnd)
{
    EXPECT_EQ(WhoisQueryLine("example.com"), "example.com\r\n");
    // Line breaks inside the query are dropped, not turned into spaces, and one CR LF ends it.
    EXPECT_EQ(WhoisQueryLine("evil.test\r\nsecond query"), "evil.testsecond query\r\n");
    EXPECT_EQ(WhoisQueryLine(""), "\r\n");
}

// UTF-8 while valid, even split inside a character; otherwise all Latin-1.
TEST(WhoisAnswer, TextIsUtf8WhenValidElseLatin1)
{
    WhoisAnswerText utf8;
    const QByteArray text = QStringLiteral("Registrant: Müller\r\n").toUtf8();
    // Splits after the first byte of the two-byte sequence; add stays true because the bytes so
    // far can still be valid.
    const qsizetype split = text.indexOf("\xc3") + 1;
    EXPECT_TRUE(utf8.add(text.left(split)));
    EXPECT_TRUE(utf8.add(text.mid(split)));
    EXPECT_TRUE(utf8.finish());
    EXPECT_EQ(utf8.text(), QStringLiteral("Registrant: Müller\r\n"));

    WhoisAnswerText latin1;
    EXPECT_TRUE(latin1.add("Registrant: "));
    // The first invalid byte makes add return false and the whole answer, earlier pieces included,
    // is read again as Latin-1; appended() then gives only the newest piece's text.
    EXPECT_FALSE(latin1.add("M\xfcller\r\n"));
    EXPECT_EQ(latin1.text(), QStringLiteral("Registrant: Müller\r\n"));
    EXPECT_TRUE(latin1.add("more"));
    EXPECT_EQ(latin1.appended(), "more");

    WhoisAnswerText cut;  // an answer ending inside a character
    EXPECT_TRUE(cut.add("ab\xc3"));
    // An unfinished sequence at the end fails finish and the text falls back to Latin-1.
    EXPECT_FALSE(cut.finish());
    EXPECT_EQ(cut.text(), QString::fromLatin1("ab\xc3"));
}
