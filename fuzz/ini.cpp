// The INI reader and writer on arbitrary bytes.
//
// Input: the file. Reading it back must give every byte; then one value is
// written under names the file itself uses (or new ones), chosen by the last
// byte, and what the file promises about a write is checked.

#include "FuzzSupport.h"

#include "core/IniFile.h"

#include <QList>

#include <algorithm>

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

struct Line {
    QByteArray text;
    QByteArray end;
};

// A line ends at CR LF, a lone CR or a lone LF.
QList<Line> lines(QByteArrayView bytes)
{
    QList<Line> out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype j = i;
        while (j < bytes.size() && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        Line line{bytes.sliced(i, j - i).toByteArray(), {}};
        if (j < bytes.size()) {
            const qsizetype n = bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n' ? 2 : 1;
            line.end = bytes.sliced(j, n).toByteArray();
            j += n;
        }
        out.append(line);
        i = j;
    }
    return out;
}

bool sameIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.trimmed().toByteArray().toLower() == b.trimmed().toByteArray().toLower();
}

// What a read returns after a write of value.
QByteArray readBack(QByteArray value)
{
    value.replace('\r', ' ').replace('\n', ' ');
    value = value.trimmed();
    return value.first(std::min<qsizetype>(value.size(), IniFile::kMaxValueLength));
}

// Section and key names the file uses. Only names a writer can use come back:
// a section without "]", a key that does not open a section line.
void namesIn(const QList<Line>& file, QList<QByteArray>& sections, QList<QByteArray>& keys)
{
    for (const Line& line : file) {
        const QByteArray t = line.text.trimmed();
        if (t.startsWith('[') && t.contains(']')) {
            sections.append(t.mid(1, t.indexOf(']') - 1));
            continue;
        }
        const qsizetype eq = t.indexOf('=');
        const QByteArray key = eq > 0 ? t.first(eq).trimmed() : QByteArray();
        if (!key.isEmpty() && !key.startsWith('['))
            keys.append(key);
    }
}

// The file after a write is the file before it with one line's text changed,
// or one line inserted, or two lines added at the end; a last line without an
// ending may gain CR LF. Nothing else moves.
bool onlyTheWrittenLinesChanged(const QList<Line>& before, const QList<Line>& after)
{
    const qsizetype added = after.size() - before.size();
    if (added < 0 || added > 2)
        return false;
    auto sameEnd = [&](qsizetype b, qsizetype a) {
        const bool lastGainsEnd = b == before.size() - 1 && before[b].end.isEmpty() && after[a].end == "\r\n";
        return before[b].end == after[a].end || lastGainsEnd;
    };
    qsizetype changed = 0;
    qsizetype a = 0;
    for (qsizetype b = 0; b < before.size(); ++b, ++a) {
        if (before[b].text != after[a].text) {
            if (added == 0 && changed == 0) {
                ++changed;
            } else if (added == 1 && a == b && b + 1 < after.size() && before[b].text == after[b + 1].text) {
                ++a;  // the inserted line
            } else {
                return false;
            }
        }
        if (!sameEnd(b, a))
            return false;
    }
    return added != 1 || a == after.size() || a + 1 == after.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    IniFile ini = guarded("IniFile::parse", [&] { return IniFile::parse(bytes); });
    const QByteArray serialized = guarded("IniFile::serialize", [&] { return ini.serialize(); });
    FUZZ_CHECK(serialized == bytes);

    const QList<Line> before = lines(bytes);
    QList<QByteArray> sections;
    QList<QByteArray> keys;
    namesIn(before, sections, keys);
    sections.append("Fuzz Section");
    keys.append("FuzzKey");

    const unsigned pick = size > 0 ? data[size - 1] : 0;
    const QByteArray section = sections[pick % sections.size()];
    const QByteArray key = keys[(pick / 8) % keys.size()];
    const QByteArray value = before.isEmpty() ? QByteArray("v") : before[(pick * 7) % before.size()].text;

    // Values of other names before the write, to see that it leaves them alone.
    struct Probe {
        QByteArray section, key;
        std::optional<QByteArray> value;
    };
    QList<Probe> probes;
    for (qsizetype s = 0; s < std::min<qsizetype>(sections.size(), 4); ++s) {
        for (qsizetype k = 0; k < std::min<qsizetype>(keys.size(), 4); ++k) {
            if (!(sameIgnoringCase(sections[s], section) && sameIgnoringCase(keys[k], key)))
                probes.append({sections[s], keys[k], ini.value(sections[s], keys[k])});
        }
    }

    guarded("IniFile::setValue", [&] { ini.setValue(section, key, value); });
    const QByteArray written = ini.serialize();
    FUZZ_CHECK(ini.value(section, key) == readBack(value));
    FUZZ_CHECK(onlyTheWrittenLinesChanged(before, lines(written)));
    for (const Probe& p : probes)
        FUZZ_CHECK(ini.value(p.section, p.key) == p.value);

    // The written file reads back the same.
    const IniFile reread = IniFile::parse(written);
    FUZZ_CHECK(reread.serialize() == written);
    FUZZ_CHECK(reread.value(section, key) == readBack(value));
    return 0;
}
