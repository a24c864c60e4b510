#include "core/IniFile.h"

#include "core/TextLines.h"

#include <algorithm>

namespace cloakly {

namespace {

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// "[name]" with blanks allowed around it and inside the brackets; anything after
// the first "]" is ignored.
std::optional<QByteArrayView> sectionName(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return t.sliced(1, close - 1).trimmed();
}

// Position of the "=" of a "key=value" line with a non-empty key, else -1.
qsizetype keyLine(QByteArrayView text, QByteArrayView* key)
{
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return -1;
    *key = text.first(eq).trimmed();
    return key->isEmpty() ? -1 : eq;
}

// A CR or LF in a name or value would split the line and let a value forge
// other keys or sections.
QByteArray oneLine(QByteArrayView text)
{
    QByteArray out = text.toByteArray();
    out.replace('\r', ' ');
    out.replace('\n', ' ');
    return out;
}

} // namespace

IniFile IniFile::parse(QByteArrayView bytes)
{
    IniFile ini;
    for (const TextLine& line : SplitTextLines(bytes))
        ini.m_lines.append(Line{line.text.toByteArray(), line.end.toByteArray()});
    return ini;
}

QByteArray IniFile::serialize() const
{
    qsizetype size = 0;
    for (const Line& line : m_lines)
        size += line.text.size() + line.end.size();
    QByteArray out;
    out.reserve(size);
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.end;
    }
    return out;
}

qsizetype IniFile::findSection(QByteArrayView section) const
{
    const QByteArrayView wanted = section.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i].text);
        if (name && equalsIgnoreCase(*name, wanted))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i].text))
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype header, QByteArrayView key, qsizetype* eq) const
{
    const QByteArrayView wanted = key.trimmed();
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        QByteArrayView name;
        const qsizetype pos = keyLine(m_lines[i].text, &name);
        if (pos >= 0 && equalsIgnoreCase(name, wanted)) {
            *eq = pos;
            return i;
        }
    }
    return -1;
}

std::optional<QByteArray> IniFile::value(QByteArrayView section, QByteArrayView key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    qsizetype eq = 0;
    const qsizetype line = findKey(header, key, &eq);
    if (line < 0)
        return std::nullopt;
    const QByteArrayView found = QByteArrayView(m_lines[line].text).sliced(eq + 1).trimmed();
    return found.first(std::min<qsizetype>(found.size(), kMaxValueLength)).toByteArray();
}

void IniFile::setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    const QByteArray sectionText = oneLine(section).trimmed();
    const QByteArray keyText = oneLine(key).trimmed();
    const QByteArray valueText = oneLine(value);
    // An empty key could never be read back; each write would only add a line.
    if (keyText.isEmpty())
        return;

    const qsizetype header = findSection(sectionText);
    if (header >= 0) {
        qsizetype eq = 0;
        const qsizetype line = findKey(header, keyText, &eq);
        if (line >= 0) {
            // Keeps the key as the file spells it, and the line's own ending.
            QByteArray& text = m_lines[line].text;
            text = text.first(eq + 1) + valueText;
            return;
        }
        // After the section's last non-blank line, so the blank lines that
        // separate it from the next section stay in between.
        qsizetype last = header;
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            if (!m_lines[i].text.trimmed().isEmpty())
                last = i;
        }
        if (m_lines[last].end.isEmpty())
            m_lines[last].end = "\r\n";
        m_lines.insert(last + 1, Line{keyText + '=' + valueText, "\r\n"});
        return;
    }

    if (!m_lines.isEmpty() && m_lines.last().end.isEmpty())
        m_lines.last().end = "\r\n";
    m_lines.append(Line{'[' + sectionText + ']', "\r\n"});
    m_lines.append(Line{keyText + '=' + valueText, "\r\n"});
}

} // namespace cloakly
