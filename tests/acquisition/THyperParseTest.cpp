/*
 * Table tests for THyperParse::text, which turns page bytes into blank-ended text runs while
 * hiding markup, and THyperParse::decodeReferences, which decodes character references inside one
 * run. Inputs are kept as string_view so embedded NULs survive, and the helpers turn them into
 * QByteArray without stopping at a NUL. The last test feeds megabyte-sized pages built from one
 * repeated unit, checking both the result and that the scan finishes.
 */
#include "acquisition/THyperParse.h"

#include <QList>

#include <gtest/gtest.h>

#include <string_view>

using namespace cloakly;
using namespace std::literals;

namespace {

struct Case {
    const char* name;
    // A `const char*` would end at the first NUL; `"\0a\0"sv` keeps all three bytes.
    std::string_view input;  // string_view keeps embedded NULs
    std::string_view expected;
};

QByteArrayView view(std::string_view s)
{
    // Built from pointer and length rather than as a C string, so NUL bytes are part of the view.
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

QByteArray repeated(std::string_view unit, qsizetype times)
{
    // E.g. `repeated("&#", 2)` yields "&#&#"; the hostile cases use this to reach a MiB.
    return view(unit).toByteArray().repeated(times);
}

QByteArray joined(QByteArray head, std::string_view tail)
{
    // `head` is taken by value, so appending does not change the caller's array; e.g.
    // `joined(ampHash, " ")` is the input plus the one blank that text() puts after a run.
    return head.append(view(tail));
}

} // namespace

// Page text: which bytes become text, where the blanks go, what markup hides.
TEST(THyperParse, TextTable)
{
    // Every non-empty run in the expected strings ends in exactly one blank, and input with no
    // text run (empty, only markup, a lone control byte) gives an empty result.
    const Case cases[] = {
        {"reference in a cell", "<td>10.0.0.7&#58;3128</td>", "10.0.0.7:3128 "},
        {"adjacent cells", "<tr><td>10.0.0.7</td><td>3128</td></tr>", "10.0.0.7 3128 "},
        {"nbsp decoded", "<td>10.0.0.7&nbsp;3128</td>", "10.0.0.7 3128 "},
        {"NBSP in capitals kept", "<td>10.0.0.7&NBSP;3128</td>", "10.0.0.7&NBSP;3128 "},
        {"attribute and comment hidden", "<a href=\"http://1.2.3.4:80/\">x</a><!-- 5.6.7.8:3128 -->", "x "},
        {"comment ends at first >", "<!-- a > b -->c", "b -- c "},
        {"empty body", "", ""},
        {"only markup", "<html><br/></html>", ""},
        {"text before any tag", "plain", "plain "},
        {"leading blank dropped", "<p> a</p>", "a "},
        {"leading ! dropped", "<p>!a</p>", "a "},
        {"only the first blank dropped", "<p>  a</p>", " a "},
        {"blank-only run still gets its blank", "<b> </b>", " "},
        {"0x15 starts a run without entering it", "\x15 a", " a "},
        {"0x14 starts nothing", "\x14 a", "a "},
        {"lone 0x15 is an empty run", "\x15", " "},
        {"lone control character", "\x01", ""},
        {"control characters never enter", "a\tb\0c\x1f" "d"sv, "abcd "},
        {"NUL around text", "\0a\0"sv, "a "},
        {"> outside markup ends the run", "a>b", "a b "},
        {"< inside markup ignored", "<a <b>c", "c "},
        {"unclosed tag hides the rest", "abc<def 1.2.3.4:80", "abc "},
        {"high Latin-1 bytes kept", "caf\xe9", "caf\xe9 "},
        {"reference across a dropped control byte", "&#5\r\n8;", ": "},
        {"references do not span markup", "&amp<b>;", "&amp ; "},
        {"decoded < is text, not markup", "&lt;b&gt;x", "<b>x "},
    };
    // Compared as whole byte arrays, so trailing blanks and high Latin-1 bytes must match exactly.
    for (const Case& c : cases)
        EXPECT_EQ(THyperParse::text(view(c.input)), view(c.expected).toByteArray()) << c.name;
}

// One run's references: the 100 names, numeric forms, and what stays as it is.
TEST(THyperParse, DecodeReferencesTable)
{
    const Case cases[] = {
        {"the four markup names", "&quot;&amp;&lt;&gt;", "\"&<>"},
        {"first and last Latin-1 names", "&nbsp;|&iexcl;|&yuml;", " |\xa1|\xff"},
        {"names differing only in case", "&THORN;&thorn;&ETH;&eth;&AElig;&aelig;", "\xde\xfe\xd0\xf0\xc6\xe6"},
        {"longest names", "&frac14;&middot;&curren;", "\xbc\xb7\xa4"},
        {"wrong case kept", "&NBSP;&Amp;&Lt;", "&NBSP;&Amp;&Lt;"},
        {"unknown name kept", "&apos;&euro;&bogus;", "&apos;&euro;&bogus;"},
        {"name ended by a blank kept", "&nbsp 3128", "&nbsp 3128"},
        {"too short", "&; & x", "&; & x"},
        {"decimal", "&#58;", ":"},
        {"decimal ended by a blank takes it", "10.0.0.7&#58 3128", "10.0.0.7:3128"},
        {"leading zero", "&#058;", ":"},
        {"hex either x", "&#x3A;&#X3a;", "::"},
        {"upper bound", "&#255;&#xFF;", "\xff\xff"},
        {"above 255 kept", "&#256;&#999;", "&#256;&#999;"},
        {"more than three characters kept", "&#0058;&#x100;&#x03A;", "&#0058;&#x100;&#x03A;"},
        {"control codes and 160 become blanks", "[&#0;&#9;&#31;&#160;&#xA0;]", "[     ]"},
        {"32 and 127 are themselves", "&#32;&#127;", " \x7f"},
        {"not numbers kept", "&#;&#x;&#1a;&#-1;&#+5;&#xG;", "&#;&#x;&#1a;&#-1;&#+5;&#xG;"},
        {"no terminator kept", "a&#58", "a&#58"},
        {"further & starts anew", "&a&#58;&&&lt;", "&a:&&<"},
        {"decoded output not read again", "&amp;lt; &#38;#58;", "&lt; &#58;"},
        {"decoded ; is no terminator", "&#59;&#59;amp;", ";;amp;"},
        {"empty", "", ""},
        {"embedded NUL passes through", "a\0&#58;"sv, "a\0:"sv},
    };
    for (const Case& c : cases) {
        const QByteArray out = THyperParse::decodeReferences(view(c.input));
        EXPECT_EQ(out, view(c.expected).toByteArray()) << c.name;
        // Decoding never lengthens a run: a reference such as "&#58;" (5 bytes) becomes 1 byte or
        // is left as it was.
        EXPECT_LE(out.size(), qsizetype(c.input.size())) << c.name;
    }
}

// Every Latin-1 name, spelled as HTML 4 has it, decodes to its code from 160.
TEST(THyperParse, AllLatin1Names)
{
    const QByteArray spelled =
        "nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr deg plusmn sup2 sup3 "
        "acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest Agrave Aacute Acirc Atilde "
        "Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc "
        "Otilde Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde auml "
        "aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml eth ntilde ograve oacute ocirc "
        "otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml";
    // Splitting on single blanks gives one name per code from 160 upward; the count check below
    // catches a lost or doubled name.
    const QList<QByteArray> names = spelled.split(' ');
    ASSERT_EQ(names.size(), 96);
    for (int i = 0; i < names.size(); ++i) {
        // Index 0 is nbsp, which the decoder turns into a plain blank rather than byte 160; every
        // other name i maps to 160 + i, e.g. iexcl at 1 gives 161.
        const char expected = i == 0 ? ' ' : char(160 + i);
        // Wraps each name as "&name;", the only form the decode table accepts for names.
        const QByteArray reference = QByteArray("&").append(names[i]).append(';');
        EXPECT_EQ(THyperParse::decodeReferences(reference), QByteArray(1, expected)) << reference.constData();
    }
}

// Hostile pages: each must come out right, and a quadratic scan would not
// finish these in any reasonable time.
TEST(THyperParse, HostileInputs)
{
    // 1 << 20 = 1,048,576 bytes; each hostile input is about this size.
    constexpr qsizetype kMiB = 1 << 20;
    struct Hostile {
        const char* name;
        QByteArray input;
        QByteArray expected;
    };
    // kMiB / 2 copies of the two-byte "&#" make one MiB, none of them terminated, so all must come
    // out unchanged.
    const QByteArray ampHash = repeated("&#", kMiB / 2);
    const QByteArray amps = repeated("&", kMiB);
    // kMiB / 3 copies of "&#1" give 349,525 units, just under a MiB.
    const QByteArray shortNumbers = repeated("&#1", kMiB / 3);
    // "tags that never close" expects just "x ", since the first unclosed tag hides everything
    // after it. "alternating runs" expects each ">" to end one run, turning every "a>" into "a ".
    const Hostile cases[] = {
        {"a MiB of <", repeated("<", kMiB), ""},
        {"a MiB of >", repeated(">", kMiB), ""},
        {"a MiB of NUL", QByteArray(kMiB, '\0'), ""},
        {"runs of &# without terminator", ampHash, joined(ampHash, " ")},
        {"runs of & without terminator", amps, joined(amps, " ")},
        // Only the last "&#1" has its ";": a blank, then the run's blank.
        {"runs of &#1 ended once", joined(shortNumbers, ";"), joined(shortNumbers.chopped(3), "  ")},
        {"tags that never close", repeated("x<a href=\"", kMiB / 10), repeated("x ", 1)},
        {"alternating runs", repeated("a>", kMiB / 2), repeated("a ", kMiB / 2)},
    };
    for (const Hostile& c : cases) {
        const QByteArray out = THyperParse::text(c.input);
        // Reports sizes rather than contents, since printing a MiB of output on failure would be
        // unreadable.
        EXPECT_TRUE(out == c.expected) << c.name << ": got " << out.size() << " bytes, wanted " << c.expected.size();
    }
}
