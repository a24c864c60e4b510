#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace cloakly {

// An INI text held in memory: sections "[name]" of lines "key=value".
// Section and key names match without regard to (ASCII) case; the first
// matching section and the first matching key win. Lines the reader does not
// understand (no "=", binary, before any section) are kept byte for byte, and so
// is every line ending, so rewriting a file loses nothing but the values it
// changes.
class IniFile {
public:
    // Longest value a read returns; longer values are cut.
    static constexpr int kMaxValueLength = 2047;

    static IniFile parse(QByteArrayView bytes);
    QByteArray serialize() const;

    // The value with blanks around it removed, at most kMaxValueLength bytes;
    // nullopt when the section or key is missing.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;

    // Replaces the value in place; a new key goes at the end of its section, a new
    // section at the end of the file. New lines end with CR LF.
    void setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value);

private:
    struct Line {
        QByteArray text;  // without its line end
        QByteArray end;   // "\r\n", "\n", "\r" or empty for a last line without one
    };
    // Index of the first header of section, or -1.
    qsizetype findSection(QByteArrayView section) const;
    // Index of the next header after header, or the line count.
    qsizetype sectionEnd(qsizetype header) const;
    // Index of the first line of key in the section at header, or -1; *eq gets
    // the position of its "=".
    qsizetype findKey(qsizetype header, QByteArrayView key, qsizetype* eq) const;

    QList<Line> m_lines;
};

} // namespace cloakly
