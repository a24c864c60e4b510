/*
 * Tests compareVersions and VersionNumber::read. Dotted versions compare part by part as numbers,
 * and any text read() refuses compares equal to "0". Each case is run in both argument orders, so
 * the comparison must also be antisymmetric.
 */
#include "update/VersionNumber.h"

#include <QString>

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    int expected;  // sign of a compared with b
};

// Reduces a std::strong_ordering to -1, 0 or 1 so it can be matched against expected and negated
// for the reversed call.
int sign(std::strong_ordering order)
{
    return std::is_lt(order) ? -1 : std::is_gt(order) ? 1 : 0;
}

} // namespace

// Part by part as numbers; an unreadable text counts as 0 (compared with "0").
TEST(VersionNumberTest, ComparesPartByPartAndReadsBadTextsAsZero)
{
    // By these cases, a readable version has one to four parts of one to nine ASCII digits each.
    // Blanks and line ends around it are trimmed; anything else, including a line end inside,
    // makes it read as 0.
    const CompareCase cases[] = {
        // The digit-string comparison got these wrong in both directions.
        {"later release beats more digits", "2.0.2.0", "2.0.1.10", 1},
        {"more digits are not newer", "2.0.1.10", "2.0.2.0", -1},
        {"10 is not 1 then 0", "2.0.10.0", "2.0.1.00", 1},
        {"equal", "2.0.0.15", "2.0.0.15", 0},
        {"leading zeros", "2.0.1.00", "2.0.1.0", 0},
        {"missing parts are 0", "2", "2.0.0.0", 0},
        {"two parts", "2.1", "2.0.99.99", 1},
        {"nine digits", "999999999", "999999998", 1},
        {"final CR LF", "2.0.0.1\r\n", "2.0.0.1", 0},
        {"final LF, newer", "2.0.0.2\n", "2.0.0.1", 1},
        {"blanks around", " \t2.0.0.2 \r", "2.0.0.1", 1},
        {"empty", "", "0", 0},
        {"only blanks", " \r\n", "0", 0},
        {"five parts", "2.0.0.1.5", "0", 0},
        {"ten digits", "1234567890", "0", 0},
        {"empty part", "2..0", "0", 0},
        {"trailing dot", "2.0.", "0", 0},
        {"leading dot", ".2", "0", 0},
        {"letters", "v2.0", "0", 0},
        {"suffix", "2.0 beta", "0", 0},
        {"sign", "-1", "0", 0},
        {"line end inside", "2.0\r\n3.0", "0", 0},
        {"error page", "<html><body>404</body></html>", "0", 0},
        {"non-ASCII digit", "\xef\xbc\x92.0", "0", 0},  // fullwidth 2
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.expected);
        EXPECT_EQ(sign(compareVersions(QString::fromUtf8(c.b), QString::fromUtf8(c.a))), -c.expected);
    }
}

TEST(VersionNumberTest, ReadGivesTheParts)
{
    // Surrounding blanks and the final CR LF are dropped, and part(i) gives each unsigned number
    // in order.
    const std::optional<VersionNumber> v = VersionNumber::read(u" 2.10.0.15\r\n");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->part(0), 2u);
    EXPECT_EQ(v->part(1), 10u);
    EXPECT_EQ(v->part(2), 0u);
    EXPECT_EQ(v->part(3), 15u);
}
