/*
 * Table tests for the parsing helpers in UpdateFiles: reading the version history file (version,
 * installer name, history text), the rule for plain installer names, building an installer URL,
 * choosing which served version to announce, and finding an installer's digest in a SHA-256 sum
 * file. No network or disk is involved; each case feeds bytes in and checks the returned optional
 * and its fields.
 */
#include "update/UpdateFiles.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

// latest, installer and history default to empty, so refused cases only give name, file and
// readable = false.
struct HistoryCase {
    const char* name;
    QByteArray file;
    bool readable;
    const char* latest = "";
    const char* installer = "";
    const char* history = "";
};

} // namespace

TEST(UpdateFilesTest, ReadsTheVersionHistoryOrRefusesIt)
{
    // CR LF, LF and lone CR all split lines. History lines are joined with "\n", blank inner lines
    // are kept ("One\n\nTwo"), a final line end adds nothing, and blanks around the first two
    // lines are trimmed. Invalid UTF-8 history is read as Latin-1, so byte 0xE9 becomes é. The
    // installer line must be a plain name, and a file with fewer than two lines is refused.
    const HistoryCase cases[] = {
        {"CR LF", "2.1.0.0\r\ncloakly_2.1.0_amd64.deb\r\nFixed A\r\nFixed B", true, "2.1.0.0",
         "cloakly_2.1.0_amd64.deb", "Fixed A\nFixed B"},
        {"LF and a final line end", "2.1\ncloakly.deb\nOne\n", true, "2.1", "cloakly.deb", "One"},
        {"CR", "2.1\rcloakly.deb\rOne\r\rTwo", true, "2.1", "cloakly.deb", "One\n\nTwo"},
        {"no history", "2.1\r\ncloakly.deb", true, "2.1", "cloakly.deb", ""},
        {"blanks around the lines", " 2.1 \r\n\tcloakly.deb \r\n", true, "2.1", "cloakly.deb", ""},
        {"UTF-8 history", "2.1\ncloakly.deb\nCaf\xc3\xa9", true, "2.1", "cloakly.deb", "Caf\xc3\xa9"},
        {"Latin-1 history", "2.1\ncloakly.deb\nCaf\xe9", true, "2.1", "cloakly.deb", "Caf\xc3\xa9"},
        {"empty", "", false},
        {"one line", "2.1", false},
        {"one line with its line end", "2.1\r\n", false},
        {"unreadable version", "<html>\r\ncloakly.deb\r\n", false},
        {"empty installer line", "2.1\r\n\r\nhistory", false},
        {"installer with a path", "2.1\r\n../../.bashrc\r\n", false},
        {"installer with a slash", "2.1\r\nsub/cloakly.deb\r\n", false},
        {"installer starting with a dot", "2.1\r\n.cloakly.deb\r\n", false},
        {"installer with a blank inside", "2.1\r\ncloakly setup.deb\r\n", false},
        {"installer percent-encoded", "2.1\r\n%2e%2e\r\n", false},
        {"installer over 128 characters", "2.1\r\n" + QByteArray(129, 'a') + "\r\n", false},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UpdateFiles::VersionHistory> h = UpdateFiles::readVersionHistory(c.file);
        ASSERT_EQ(h.has_value(), c.readable);
        if (!h)
            continue;
        // Expected strings are decoded as UTF-8, which matches the Latin-1 case's é after
        // conversion.
        EXPECT_EQ(h->latest, QString::fromUtf8(c.latest));
        EXPECT_EQ(h->installer, QString::fromUtf8(c.installer));
        EXPECT_EQ(h->history, QString::fromUtf8(c.history));
    }
}

TEST(UpdateFilesTest, PlainInstallerNames)
{
    // Letters, digits, '-', '.', '_' and '+' pass, up to 128 characters. Empty, "." and "..",
    // backslash, colon, non-ASCII, control characters and '~' are refused.
    EXPECT_TRUE(UpdateFiles::isPlainInstallerName(u"Cloakly-2.1.0+1_amd64.deb"));
    EXPECT_TRUE(UpdateFiles::isPlainInstallerName(QString(128, u'a')));
    EXPECT_TRUE(UpdateFiles::isPlainInstallerName(u"setup"));
    for (const char16_t* bad : {u"", u".", u"..", u"a\\b", u"a:b", u"a\u00e9.deb", u"a\nb", u"~x"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_FALSE(UpdateFiles::isPlainInstallerName(bad));
    }
    // "+" would read as a blank in some servers' paths: it goes percent-encoded.
    EXPECT_EQ(UpdateFiles::installerUrl("http://127.0.0.1:9/updates/", "a+b.deb"),
              "http://127.0.0.1:9/updates/a%2Bb.deb");
}

// What the start-up check announces: only a version really above the running one.
TEST(UpdateFilesTest, AnnouncesOnlyANewerVersion)
{
    struct Case {
        const char* name;
        QByteArray document;
        const char* running;
        const char* announced;  // nullptr: nothing
    };
    const Case cases[] = {
        {"newer", "2.0.0.2", "2.0.0.1", "2.0.0.2"},
        {"newer with a final line end", "2.0.0.2\r\n", "2.0.0.1", "2.0.0.2"},
        {"equal", "2.0.0.1", "2.0.0.1", nullptr},
        {"lower", "2.0.0.0", "2.0.0.1", nullptr},
        {"more digits but older", "2.0.1.10", "2.0.2.0", nullptr},
        {"fewer digits but newer", "2.0.2.0", "2.0.1.10", "2.0.2.0"},
        {"equal with other dots", "2.0.1.00", "2.0.1.0", nullptr},
        {"error page", "<html>Not Found</html>", "2.0.0.1", nullptr},
        {"empty", "", "2.0.0.1", nullptr},
        {"unreadable running version", "0.0.0.1", "unknown", "0.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> announced =
            UpdateFiles::announcedVersion(c.document, QString::fromLatin1(c.running));
        if (c.announced) {
            EXPECT_EQ(announced.value_or("(none)"), QString::fromLatin1(c.announced));
        } else {
            // The streamed message is evaluated only when the check fails, which is exactly when
            // announced holds a value, so the dereference is reached only then.
            EXPECT_FALSE(announced) << announced->toStdString();
        }
    }
}

TEST(UpdateFilesTest, ReadsTheSha256SumLineForTheInstaller)
{
    // readChecksum returns the raw 32-byte digest, not hex, so it is compared with sum rather than
    // hex.
    const QByteArray sum = QCryptographicHash::hash("installer", QCryptographicHash::Sha256);
    const QByteArray hex = sum.toHex();
    struct Case {
        const char* name;
        QByteArray file;
        bool found;
    };
    // A line is a hex digest, then a separator (two spaces, " *" for binary mode, or a tab), then
    // the name. Hex is accepted in either case, exactly 64 digits are required, other lines are
    // skipped, and only a line naming the requested file counts.
    const Case cases[] = {
        {"text mode", hex + "  cloakly.deb\n", true},
        {"binary mode", hex + " *cloakly.deb", true},
        {"upper case, CR LF", hex.toUpper() + "  cloakly.deb\r\n", true},
        {"among other files", QByteArray(64, '0') + "  other.deb\n" + hex + "\tcloakly.deb\n", true},
        {"another file only", hex + "  other.deb\n", false},
        {"no name", hex + "\n", false},
        {"no blank", hex + "cloakly.deb\n", false},
        {"63 digits", hex.left(63) + "  cloakly.deb\n", false},
        {"65 digits", hex + "0  cloakly.deb\n", false},
        {"not hex", QByteArray(64, 'g') + "  cloakly.deb\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> read = UpdateFiles::readChecksum(c.file, u"cloakly.deb");
        ASSERT_EQ(read.has_value(), c.found);
        if (read) {
            EXPECT_EQ(*read, sum);
        }
    }
}
