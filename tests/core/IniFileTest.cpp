/*
 * Tests IniFile, a byte-level INI parser that keeps every input byte so serialize gives the file
 * back unchanged. It also looks up values by section and key without regard to case, and setValue
 * edits or adds single lines while leaving everything else in place. Lines it cannot read, lines
 * before the first section, NUL bytes and random binary data are carried through untouched. Values
 * are trimmed and cut to kMaxValueLength on read, and line breaks in written text are replaced so
 * they cannot create new lines.
 */
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace cloakly;

namespace {

// N - 1 drops only the literal's closing NUL, so NUL bytes inside the text are kept.
template <size_t N>
QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);  // keeps embedded NUL bytes
}

// Odd line ends, junk, a line before any section, blank separators, a NUL byte.
const QByteArray kMixed = raw(
    "stray=before\r\n"
    "[Proxy]\n"
    "Port = 8080\r"
    "no equals sign\r\n"
    "Host=local\r\n"
    "\r\n"
    "[Filter]\r\n"
    "Junk\0\xff\xfe=\x01\r\n"
    "Mode=2");

// Applies a single setValue to the parsed text and returns the resulting file bytes.
QByteArray set(QByteArray text, const char* section, const char* key, const char* value)
{
    IniFile ini = IniFile::parse(text);
    ini.setValue(section, key, value);
    return ini.serialize();
}

} // namespace

TEST(IniFileTest, SerializeGivesBackEveryByte)
{
    // A fixed seed makes the random inputs the same on every run.
    QRandomGenerator random(42);
    // Covers line ends with no content, a header followed by a stray CR, and a single 1 MiB line.
    QList<QByteArray> inputs{kMixed, "\r\n\r\r\n\n", "[a]\n\r", QByteArray(QByteArray(1 << 20, 'x') + "=y")};
    for (int i = 0; i < 50; ++i) {
        // Lengths run from 0 to 1999 bytes.
        QByteArray bytes(int(random.bounded(2000)), '\0');
        for (char& c : bytes)
            c = char(random.bounded(256));
        inputs.append(bytes);
    }
    for (const QByteArray& bytes : inputs)
        EXPECT_EQ(IniFile::parse(bytes).serialize(), bytes);
}

TEST(IniFileTest, ReadsNamesIgnoringCaseAndIgnoresWhatItCannotParse)
{
    const IniFile ini = IniFile::parse(kMixed);
    // Spaces around the key and around '=' are trimmed when reading.
    EXPECT_EQ(ini.value("proxy", "PORT"), "8080");
    // Spaces around the section name are ignored as well.
    EXPECT_EQ(ini.value(" Proxy ", "host"), "local");
    EXPECT_EQ(ini.value("filter", "mode"), "2");
    // A key containing a NUL and high bytes still matches byte for byte.
    EXPECT_EQ(ini.value("Filter", raw("Junk\0\xff\xfe")), QByteArray("\x01"));
    EXPECT_EQ(ini.value("Proxy", "stray"), std::nullopt);      // before any section
    EXPECT_EQ(ini.value("Proxy", "no equals sign"), std::nullopt);
    EXPECT_EQ(ini.value("Proxy", "Mode"), std::nullopt);       // belongs to the next section
    EXPECT_EQ(ini.value("Missing", "Port"), std::nullopt);
}

TEST(IniFileTest, ReplacesInPlaceKeepingEverythingElse)
{
    QByteArray expected = kMixed;
    // The key text before '=' (trailing space included) and the CR line end are kept. Only the
    // value is replaced.
    expected.replace("Port = 8080\r", "Port =9090\r");
    EXPECT_EQ(set(kMixed, "PROXY", "port", "9090"), expected);

    // The last line has no end; replacing its value must not invent one.
    expected = kMixed;
    // Written values are stored untrimmed.
    expected.replace("Mode=2", "Mode= spaced ");
    EXPECT_EQ(set(kMixed, "Filter", "Mode", " spaced "), expected);
}

TEST(IniFileTest, NewKeyGoesAfterTheSectionsLastLine)
{
    QByteArray expected = kMixed;
    // The new line goes after the section's last key and before the blank line, with CRLF.
    expected.replace("Host=local\r\n", "Host=local\r\nNew=1\r\n");
    EXPECT_EQ(set(kMixed, "Proxy", "New", "1"), expected);

    // In the last section, whose last line had no line end yet.
    EXPECT_EQ(set(kMixed, "Filter", "New", "1"), QByteArray(kMixed + "\r\nNew=1\r\n"));
    // A section with no keys gets the new key straight after its header.
    EXPECT_EQ(set("[Empty]\n\n[Next]\n", "empty", "k", "v"), "[Empty]\nk=v\r\n\n[Next]\n");
}

TEST(IniFileTest, NewSectionGoesAtTheEnd)
{
    EXPECT_EQ(set({}, "Proxy", "Port", "80"), "[Proxy]\r\nPort=80\r\n");
    // As above, the last line is ended before the new header.
    EXPECT_EQ(set(kMixed, "Other", "k", "v"), QByteArray(kMixed + "\r\n[Other]\r\nk=v\r\n"));
    // No extra line end is added when the file already ends with one.
    EXPECT_EQ(set("[A]\nx=1\n", "B", "k", ""), "[A]\nx=1\n[B]\r\nk=\r\n");
}

TEST(IniFileTest, FirstOfDuplicatesWinsOnReadAndWrite)
{
    const QByteArray text = "[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\nother=4\r\n";
    const IniFile ini = IniFile::parse(text);
    EXPECT_EQ(ini.value("S", "k"), "1");
    EXPECT_EQ(ini.value("S", "other"), std::nullopt);  // only in the second copy

    // The first [S] and its first k win even with different case. The later K and [s] are left as
    // they are.
    EXPECT_EQ(set(text, "s", "K", "9"), "[S]\r\nk=9\r\nK=2\r\n[s]\r\nk=3\r\nother=4\r\n");
    // A new key goes into the first copy of the section.
    EXPECT_EQ(set(text, "S", "other", "5"), "[S]\r\nk=1\r\nK=2\r\nother=5\r\n[s]\r\nk=3\r\nother=4\r\n");
}

TEST(IniFileTest, LineBreaksInWrittenTextCannotForgeLines)
{
    IniFile ini = IniFile::parse("[S]\r\n");
    ini.setValue("S", "k", "a\r\n[Evil]\nx=1");
    ini.setValue("S\r\n", "new\nkey", "v");
    // Each CR and LF in the value, section or key becomes a space. That is why "S\r\n" still finds
    // [S].
    EXPECT_EQ(ini.serialize(), "[S]\r\nk=a  [Evil] x=1\r\nnew key=v\r\n");
    EXPECT_EQ(ini.value("Evil", "x"), std::nullopt);
}

TEST(IniFileTest, ValuesAreTrimmedAndCut)
{
    const QByteArray longValue(5000, 'v');
    const IniFile ini = IniFile::parse(QByteArray("[S]\nk=\t padded \t\r\nlong=" + longValue + "\n"));
    EXPECT_EQ(ini.value("S", "k"), "padded");
    // Longer values come back cut to the first kMaxValueLength bytes.
    EXPECT_EQ(ini.value("S", "long"), longValue.left(IniFile::kMaxValueLength));
}

TEST(IniFileTest, HostileBytesSurviveAWrite)
{
    QRandomGenerator random(7);
    QByteArray junk(100000, '\0');
    for (char& c : junk)
        c = char(random.bounded(256));
    const QByteArray megabyteLine = QByteArray(1 << 20, '\0') + "\r\n";
    // Covers random binary, a 1 MiB line of NUL bytes, and 4096 NUL bytes with no line end.
    for (const QByteArray& bytes : {junk, megabyteLine, QByteArray(4096, '\0')}) {
        const QByteArray text = "[S]\r\n" + bytes;
        IniFile ini = IniFile::parse(text);
        (void)ini.value("S", "k");
        ini.setValue("Fresh", "k", "v");
        const QByteArray out = ini.serialize();
        // The hostile bytes are kept as a prefix, and the new section is added only after them.
        EXPECT_TRUE(out.startsWith(text));
        EXPECT_EQ(IniFile::parse(out).value("fresh", "K"), "v");
    }
}
