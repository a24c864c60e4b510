/*
 * Tests ConfigStore, which reads and writes typed values in an INI-style settings file held in a
 * temporary folder. Each test writes raw bytes with writeFile, calls the store, and compares
 * results or the exact file bytes read back with readFile. The tests show that every call goes
 * back to the file, that section and key names match without regard to case, and that values are
 * read as integers, bools or text with fallbacks to a default. Writes keep foreign bytes and line
 * ends, and they add new lines with CRLF.
 */
#include "core/ConfigStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

class ConfigStoreTest : public ::testing::Test {
protected:
    // Every test gets a fresh temporary folder, so the default name never collides with another
    // test's file.
    QString path(const QString& name = QStringLiteral("Program.Cfg")) const { return m_dir.filePath(name); }

    // The folder and everything in it are deleted when the fixture is destroyed after each test.
    QTemporaryDir m_dir;
};

// The integer forms covered are decimal, a leading sign, 0x, 0X and $ hex, and the 32-bit limits,
// along with values just past those limits and malformed text. The Texts section holds a
// 3000-character value that is longer than a text read returns, and a Latin-1 byte.
const QByteArray kReadFixture = "[Numbers]\r\n"
                                "dec=42\r\n"
                                "neg=-17\r\n"
                                "plus=+5\r\n"
                                "hexLower=0x1f\r\n"
                                "hexUpper=0X1F\r\n"
                                "dollar=$ff\r\n"
                                "negHex=-0x10\r\n"
                                "allBits=$FFFFFFFF\r\n"
                                "hexTooBig=0x100000000\r\n"
                                "max=2147483647\r\n"
                                "min=-2147483648\r\n"
                                "over=2147483648\r\n"
                                "under=-2147483649\r\n"
                                "junk=12abc\r\n"
                                "inner=1 2\r\n"
                                "empty=\r\n"
                                "sign=-\r\n"
                                "prefix=0x\r\n"
                                "padded= \t 7 \t\r\n"
                                "\r\n"
                                "[Flags]\r\n"
                                "two=2\r\n"
                                "minus=-1\r\n"
                                "zero=0\r\n"
                                "word=abc\r\n"
                                "[Texts]\r\n"
                                "long="
                                + QByteArray(3000, 'v') + "\r\n"
                                "latin=caf\xe9\r\n";

// One table row: kind picks readInteger, readBool or readText, and def and expected are both kept
// as text so that one table covers all three.
struct ReadCase {
    enum Kind { Integer, Bool, Text };
    Kind kind;
    const char* section;
    const char* key;
    QString def;       // integer and bool defaults written as "7", "true", ...
    QString expected;  // the result in the same form
};

// Out-of-range values fall back to the default: "over" is 2^31 and "hexTooBig" needs 33 bits, so
// both give 7. "$FFFFFFFF" fits 32 bits and reads as -1. Any nonzero number reads as true, while a
// non-number bool gives its default either way. A long text value comes back cut to 2047
// characters.
const ReadCase kReadCases[] = {
    {ReadCase::Integer, "Numbers", "dec", "0", "42"},
    {ReadCase::Integer, "nUMBERS", "DEC", "0", "42"},
    {ReadCase::Integer, "Numbers", "neg", "0", "-17"},
    {ReadCase::Integer, "Numbers", "plus", "0", "5"},
    {ReadCase::Integer, "Numbers", "hexLower", "0", "31"},
    {ReadCase::Integer, "Numbers", "hexUpper", "0", "31"},
    {ReadCase::Integer, "Numbers", "dollar", "0", "255"},
    {ReadCase::Integer, "Numbers", "negHex", "0", "-16"},
    {ReadCase::Integer, "Numbers", "allBits", "0", "-1"},
    {ReadCase::Integer, "Numbers", "hexTooBig", "7", "7"},
    {ReadCase::Integer, "Numbers", "max", "0", "2147483647"},
    {ReadCase::Integer, "Numbers", "min", "0", "-2147483648"},
    {ReadCase::Integer, "Numbers", "over", "7", "7"},
    {ReadCase::Integer, "Numbers", "under", "7", "7"},
    {ReadCase::Integer, "Numbers", "junk", "7", "7"},
    {ReadCase::Integer, "Numbers", "inner", "7", "7"},
    {ReadCase::Integer, "Numbers", "empty", "7", "7"},
    {ReadCase::Integer, "Numbers", "sign", "7", "7"},
    {ReadCase::Integer, "Numbers", "prefix", "7", "7"},
    {ReadCase::Integer, "Numbers", "padded", "0", "7"},
    {ReadCase::Integer, "Numbers", "missing", "-3", "-3"},
    {ReadCase::Integer, "Missing", "dec", "-3", "-3"},
    {ReadCase::Integer, "Flags", "dec", "-3", "-3"},  // key of another section
    {ReadCase::Bool, "Flags", "two", "false", "true"},
    {ReadCase::Bool, "Flags", "minus", "false", "true"},
    {ReadCase::Bool, "Flags", "zero", "true", "false"},
    {ReadCase::Bool, "Flags", "word", "true", "true"},
    {ReadCase::Bool, "Flags", "word", "false", "false"},
    {ReadCase::Bool, "flags", "missing", "true", "true"},
    {ReadCase::Text, "Texts", "long", "", QString(2047, 'v')},
    {ReadCase::Text, "Texts", "LATIN", "", QString::fromLatin1("caf\xe9")},
    {ReadCase::Text, "Numbers", "padded", "", "7"},
    {ReadCase::Text, "Numbers", "empty", "default", ""},
    {ReadCase::Text, "Numbers", "missing", "default", "default"},
};

// Puts a bool into the "true"/"false" form that the table uses.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TEST_F(ConfigStoreTest, TypedReads)
{
    writeFile(path(), kReadFixture);
    // One store serves every row, and each lookup is matched against the same file.
    const ConfigStore store(path());
    for (const ReadCase& c : kReadCases) {
        // Names the failing row in the assertion output.
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        QString got;
        switch (c.kind) {
        case ReadCase::Integer:
            // The default is parsed from the row's text, so "-3" is passed as the int -3.
            got = QString::number(store.readInteger(c.section, c.key, c.def.toInt()));
            break;
        case ReadCase::Bool:
            got = boolText(store.readBool(c.section, c.key, c.def == "true"));
            break;
        case ReadCase::Text:
            got = store.readText(c.section, c.key, c.def);
            break;
        }
        EXPECT_EQ(got, c.expected);
    }
}

// The store is built on a path that does not exist yet.
TEST_F(ConfigStoreTest, MissingFileReadsDefaults)
{
    const ConfigStore store(path());
    EXPECT_EQ(store.readInteger("S", "k", 9), 9);
    EXPECT_TRUE(store.readBool("S", "k", true));
    EXPECT_EQ(store.readText("S", "k", "d"), "d");
    // Reading must not create the file.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ConfigStoreTest, FirstWriteCreatesTheFileInItsFormat)
{
    ConfigStore store(path());
    // An empty key is refused before the file is created.
    EXPECT_FALSE(store.writeText("S", "", "v"));  // nothing to store it under
    EXPECT_FALSE(QFile::exists(path()));

    EXPECT_TRUE(store.writeText("S", "text", QString::fromLatin1(" caf\xe9 ")));
    EXPECT_TRUE(store.writeInteger("S", "number", -5));
    EXPECT_TRUE(store.writeBool("s", "on", true));
    EXPECT_TRUE(store.writeBool("T", "off", false));
    // Bools are stored as 1 and 0, and "s" joins the existing [S] without a second header. The
    // spaces around the text value are written unchanged.
    EXPECT_EQ(readFile(path()), "[S]\r\ntext= caf\xe9 \r\nnumber=-5\r\non=1\r\n[T]\r\noff=0\r\n");
    // Section and key both match without regard to case on the way back.
    EXPECT_EQ(store.readInteger("s", "NUMBER", 0), -5);
}

TEST_F(ConfigStoreTest, EveryCallSeesTheFileAsItIsNow)
{
    ConfigStore store(path());
    // The store exists before the file does, which shows it holds no cached copy.
    writeFile(path(), "[S]\nk=1\n");
    EXPECT_EQ(store.readInteger("S", "k", 0), 1);

    // Someone else rewrote the file, odd lines and all; a write keeps their edits.
    writeFile(path(), "[S]\rk=2\r\x01\x02junk\r");
    EXPECT_EQ(store.readInteger("S", "k", 0), 2);
    EXPECT_TRUE(store.writeInteger("S", "other", 3));
    // The CR-only lines and control bytes stay as they were, and only the new line is added, with
    // CRLF.
    EXPECT_EQ(readFile(path()), "[S]\rk=2\r\x01\x02junk\rother=3\r\n");
}

TEST_F(ConfigStoreTest, WriteAllEqualsWritingEachInTurn)
{
    const QByteArray start = "; hand-written\r\n[Proxy]\r\nPort=80\r\n\r\n[Filter]\nMode=1\n";
    // The mix of cases and the repeated key checks that the batch applies entries in order,
    // exactly like single writes.
    const QList<ConfigStore::Entry> entries{
        {"proxy", "PORT", "8080"},  // replaced in place
        {"Proxy", "Host", "x"},     // new key in a section that is not last
        {"New", "a", "1"},          // new section
        {"new", "b", "2"},          // into the section just added
        {"Proxy", "Host", "y"},     // a later entry wins
    };

    writeFile(path("all.cfg"), start);
    writeFile(path("each.cfg"), start);
    ConfigStore all(path("all.cfg"));
    ConfigStore each(path("each.cfg"));
    EXPECT_TRUE(all.writeAll(entries));
    for (const ConfigStore::Entry& e : entries)
        EXPECT_TRUE(each.writeText(e.section, e.key, e.value));

    EXPECT_EQ(readFile(path("all.cfg")), readFile(path("each.cfg")));
    // Host goes straight after Port, before the blank line. Because [Filter]'s last line already
    // ends with LF, [New] follows without an extra line end.
    EXPECT_EQ(readFile(path("all.cfg")),
              "; hand-written\r\n[Proxy]\r\nPort=8080\r\nHost=y\r\n\r\n[Filter]\nMode=1\n"
              "[New]\r\na=1\r\nb=2\r\n");
}

TEST_F(ConfigStoreTest, DontShowAgainLivesInMessagesSetup)
{
    ConfigStore store(path());
    // The flag is false while no file exists.
    EXPECT_FALSE(DontShowAgain(store, "ConfirmExit"));
    SetDontShowAgain(store, "ConfirmExit", true);
    EXPECT_TRUE(DontShowAgain(store, "confirmexit"));
    // The flag is kept under [Messages Setup] with the key spelled as first given.
    EXPECT_EQ(readFile(path()), "[Messages Setup]\r\nConfirmExit=1\r\n");
    SetDontShowAgain(store, "ConfirmExit", false);
    EXPECT_FALSE(DontShowAgain(store, "ConfirmExit"));
}

TEST_F(ConfigStoreTest, FlushSucceedsWithOrWithoutAFile)
{
    ConfigStore store(path());
    // Flushing succeeds even before any file exists.
    EXPECT_TRUE(store.flush());
    ASSERT_TRUE(store.writeInteger("S", "k", 1));
    EXPECT_TRUE(store.flush());
}
