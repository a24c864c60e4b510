/*
 * Converts the line-per-value list files to and from text, with one byte per character as Latin-1.
 * read splits on any kind of line end; write ends every line with CR LF.
 */
#include "proxy_list/CfgLines.h"

namespace cloakly {

QStringList CfgLines::read(QByteArrayView bytes)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Example: "a\r\nb\n\nc" gives "a", "b", "", "c"; the CR LF pair counts as one line end.
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(QString::fromLatin1(bytes.sliced(start, i - start)));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // After a final line end, start equals the size, so no empty line is added.
    if (start < bytes.size())
        lines.append(QString::fromLatin1(bytes.sliced(start)));
    return lines;
}

QByteArray CfgLines::write(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        const qsizetype from = bytes.size();
        bytes += line.toLatin1();
        // Only the bytes of this line are scanned, starting at `from`, so the CR LF already
        // written for earlier lines stays intact.
        for (qsizetype i = from; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' || bytes[i] == '\n')
                bytes[i] = ' ';
        }
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace cloakly
