/*
 * Parses, edits and writes back sectioned name=value text. parse builds an ordered list of
 * sections and their values, and the lookups and setters match names without regard to case. store
 * either writes the serialized text through SafeFileWriter or deletes the file once no section is
 * left. Names and text given to the setters are flattened to one line and trimmed, as parse trims
 * what it reads.
 */
#include "platform/KeyFile.h"

#include "platform/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace cloakly {

namespace {

// A file over 4 MiB loads as empty rather than being read.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break in a name or value would start a new line of the file.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

KeyFile KeyFile::parse(QByteArrayView bytes)
{
    KeyFile file;
    Section* current = nullptr;
    // Lines are split on '\n' only; a trailing '\r' goes with trimmed(), so CRLF files parse the
    // same. A last line with no break is still read.
    for (QByteArrayView rest = bytes; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView raw = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated section header, in any case, continues the earlier section instead of
            // adding a second one.
            current = file.find(name);
            if (!current) {
                file.m_sections.append({name, {}});
                current = &file.m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines before any header, lines without '=' or starting with it (eq 0, as in "=x"), and
        // ';' or '#' comment lines are skipped.
        if (!current || eq <= 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const QString name = line.left(eq).trimmed();
        bool known = false;
        // Within a section the first value of a name wins: "a=1" then "A=2" reads as a=1.
        for (const Value& v : current->values)
            known = known || same(v.name, name);
        if (!known)  // the first one wins
            current->values.append({name, line.mid(eq + 1).trimmed()});
    }
    return file;
}

KeyFile KeyFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    return parse(file.readAll());
}

QByteArray KeyFile::serialize() const
{
    QByteArray out;
    for (const Section& s : m_sections) {
        out += '[' + s.name.toUtf8() + "]\n";
        for (const Value& v : s.values)
            out += v.name.toUtf8() + '=' + v.text.toUtf8() + '\n';
    }
    return out;
}

const KeyFile::Section* KeyFile::section(const QString& name) const
{
    // find does not change the list, so the const_cast only reuses its lookup.
    return const_cast<KeyFile*>(this)->find(name);
}

KeyFile::Section* KeyFile::find(const QString& rawName)
{
    // The name is cleaned as setValue cleans it, so a lookup with spaces or a line break finds the
    // section that setValue created.
    const QString name = oneLine(rawName).trimmed();
    for (Section& s : m_sections) {
        if (same(s.name, name))
            return &s;
    }
    return nullptr;
}

std::optional<QString> KeyFile::value(const QString& sectionName, const QString& name) const
{
    if (const Section* s = section(sectionName)) {
        for (const Value& v : s->values) {
            if (same(v.name, name))
                return v.text;
        }
    }
    return std::nullopt;
}

void KeyFile::setValue(const QString& rawSection, const QString& name, const QString& text)
{
    const QString sectionName = oneLine(rawSection).trimmed();
    // Trimmed as reading trims it, so what is written reads back the same.
    const QString clean = oneLine(text).trimmed();
    Section* s = find(sectionName);
    if (!s) {
        m_sections.append({sectionName, {}});
        s = &m_sections.last();
    }
    for (Value& v : s->values) {
        if (same(v.name, name)) {
            v.text = clean;
            return;
        }
    }
    s->values.append({name, clean});
}

void KeyFile::removeValue(const QString& sectionName, const QString& name)
{
    if (Section* s = find(oneLine(sectionName).trimmed()))
        s->values.removeIf([&](const Value& v) { return same(v.name, name); });
}

void KeyFile::removeSection(const QString& name)
{
    const QString clean = oneLine(name).trimmed();
    m_sections.removeIf([&](const Section& s) { return same(s.name, clean); });
}

QString PlatformDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/cloakly/platform/");
}

bool KeyFile::store(const QString& path) const
{
    // An empty key file means every section was removed, so the file itself is deleted. A file
    // that is already missing counts as success, since remove ignores ENOENT.
    if (isEmpty())
        return SafeFileWriter::remove(path).isEmpty();
    // The folder is made first because the writer creates its temporary file beside the target.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return SafeFileWriter::write(path, serialize()).isEmpty();
}

} // namespace cloakly
