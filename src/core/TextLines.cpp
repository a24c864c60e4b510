/*
 * Splits a byte buffer into lines, each paired with the exact ending that followed it, so joining
 * text and end rebuilds the input unchanged. A trailing line end yields no extra empty line.
 */
#include "core/TextLines.h"

namespace cloakly {

QList<TextLine> SplitTextLines(QByteArrayView bytes)
{
    QList<TextLine> lines;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        TextLine line{bytes.sliced(i, j - i), {}};
        if (j < n) {
            // A CR directly followed by LF is one two-byte ending. For example, "a\r\r\nb" gives
            // "a" with "\r", then "" with "\r\n", then "b" with no ending.
            const qsizetype endSize = (bytes[j] == '\r' && j + 1 < n && bytes[j + 1] == '\n') ? 2 : 1;
            line.end = bytes.sliced(j, endSize);
            j += endSize;
        }
        lines.append(line);
        i = j;
    }
    return lines;
}

} // namespace cloakly
