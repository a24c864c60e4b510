/*
 * Reads and edits the desktop's recently-used XBEL list as plain text. parse walks the document
 * with a stream reader and records, for each outermost bookmark element, its href and the
 * character span it covers. read turns those spans into caption and href rows. remove cuts the
 * matching spans out of the text it read and passes the result to SafeFileWriter, so everything
 * outside the removed bookmarks keeps its exact characters. Each call goes back to the file;
 * nothing is kept between calls.
 */
#include "privacy/RecentDocuments.h"

#include "platform/SafeFileWriter.h"

#include <QFile>
#include <QList>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <optional>

namespace cloakly {

namespace {

// A bookmark's href and its span in the decoded text, as QString indexes, so that [start, end) is
// the whole element.
struct Bookmark {
    QString href;
    qsizetype start = 0;  // the "<" of <bookmark
    qsizetype end = 0;    // just after its closing ">"
};

// Every bookmark with where it stands in the text; nullopt when the text does not parse.
std::optional<QList<Bookmark>> parse(const QString& text)
{
    QList<Bookmark> marks;
    QXmlStreamReader xml(text);
    // depth counts the open elements. bookmarkDepth is -1 outside a bookmark, else the depth the
    // bookmark opened at, so an element named bookmark nested inside one is not started again and
    // only the outer one's end closes it.
    int depth = 0;
    Bookmark current;
    int bookmarkDepth = -1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (bookmarkDepth < 0 && xml.name() == QLatin1String("bookmark")) {
                bookmarkDepth = depth;
                current = {};
                current.href = xml.attributes().value(QLatin1String("href")).toString();
                // After a start tag the reader stands just past its ">", so searching back from
                // the character before finds the tag's "<". For example, with "<bookmark
                // href='x'>" at index 10, the reader is at 29 and the search from 28 returns 10.
                current.start = text.lastIndexOf(QLatin1Char('<'), xml.characterOffset() - 1);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == bookmarkDepth) {
                // At the end element the offset is just past the closing ">", which completes the
                // span begun at the start tag.
                current.end = xml.characterOffset();
                marks.append(current);
                bookmarkDepth = -1;
            }
            --depth;
        }
    }
    // One error anywhere throws away every bookmark gathered so far, so callers never act on part
    // of a broken file.
    if (xml.hasError())
        return std::nullopt;
    return marks;
}

QString captionOf(const QString& href)
{
    const QUrl url(href);
    if (!url.isLocalFile())
        return href;
    const QString path = url.toLocalFile();
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// On Linux, GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share when that is unset.
QString RecentDocuments::listFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QLatin1String("/recently-used.xbel");
}

QList<RecentDocuments::Entry> RecentDocuments::read(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives the same empty list as one that does not parse.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<QList<Bookmark>> marks = parse(QString::fromUtf8(file.readAll()));
    if (!marks)
        return {};
    QList<Entry> entries;
    for (const Bookmark& b : *marks)
        entries.append({captionOf(b.href), b.href});
    return entries;
}

QString RecentDocuments::remove(const QStringList& hrefs, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};  // nothing to remove from
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const std::optional<QList<Bookmark>> marks = parse(text);
    // A non-empty return is the reason shown to the user; the file is not written.
    if (!marks)
        return QStringLiteral("The list of recent documents could not be read; it was left as it is.");
    // As a set, a repeated href in the request is harmless, and every bookmark in the file with a
    // wanted href goes.
    const QSet<QString> wanted(hrefs.begin(), hrefs.end());
    bool changed = false;
    // From the last to the first, so the earlier positions stay right.
    for (auto it = marks->crbegin(); it != marks->crend(); ++it) {
        // A start of -1 (no "<" found) or an empty span is skipped, so a bad position can never
        // cut text.
        if (!wanted.contains(it->href) || it->start < 0 || it->end <= it->start)
            continue;
        qsizetype start = it->start;
        // Widens the cut left over the line's indentation of spaces and tabs.
        while (start > 0 && (text[start - 1] == QLatin1Char(' ') || text[start - 1] == QLatin1Char('\t')))
            --start;
        qsizetype end = it->end;
        // The line the bookmark stood on goes with it.
        while (end < text.size() && (text[end] == QLatin1Char(' ') || text[end] == QLatin1Char('\t')))
            ++end;
        // Takes one newline after the element, so "  <bookmark .../>\n" vanishes as a whole line
        // while the newline before it stays.
        if (end < text.size() && text[end] == QLatin1Char('\n'))
            ++end;
        text.remove(start, end - start);
        changed = true;
    }
    // When no bookmark matched, the file is not rewritten and the empty string reports success.
    if (!changed)
        return {};
    // The text is written back as UTF-8, and the writer's result becomes the return: empty on
    // success, else the reason.
    return SafeFileWriter::write(path, text.toUtf8());
}

} // namespace cloakly
