/*
 * Keeps a history file's lines as a sorted list of Latin-1 strings. load reads and sorts them, add
 * inserts new ones in place while refusing case-insensitive duplicates, removeAll drops exact
 * matches, and save writes them back one per CR LF line. Every path orders entries by sortsBefore,
 * so entries() and the saved file share one order.
 */
#include "core/HistoryList.h"

#include "platform/SafeFileWriter.h"

#include <QFile>

#include <algorithm>

namespace cloakly {

namespace {

bool sortsBefore(const QString& a, const QString& b)
{
    // Sorts case-insensitively first, then breaks ties case-sensitively, so "ABC" sorts before
    // "abc" and the order is total.
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.compare(b, Qt::CaseSensitive) < 0;
}

} // namespace

HistoryList HistoryList::load(const QString& path)
{
    HistoryList list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    const QByteArray bytes = file.readAll();
    qsizetype start = 0;
    // Runs up to i == size so that a last line without a line end is still taken. In "a\r\nb", the
    // empty piece between CR and LF is skipped by the i > start test.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        if (i > start)
            list.m_entries.append(QString::fromLatin1(bytes.constData() + start, i - start));
        start = i + 1;
    }
    // Hand-edited files may be in any order; case duplicates are kept, since
    // dropping them would lose lines the user wrote.
    std::sort(list.m_entries.begin(), list.m_entries.end(), sortsBefore);
    return list;
}

bool HistoryList::add(const QString& text)
{
    // A line break would save as two entries.
    QString entry = text;
    entry.replace(QLatin1Char('\r'), QLatin1Char(' '));
    entry.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (entry.isEmpty())
        return false;
    for (const QString& existing : m_entries) {
        if (existing.compare(entry, Qt::CaseInsensitive) == 0)
            return false;
    }
    // upper_bound keeps the list sorted and inserts after any entries that compare equal.
    m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), entry, sortsBefore), entry);
    return true;
}

bool HistoryList::removeAll(const QSet<QString>& texts)
{
    // removeIf returns how many entries it removed, so any removal makes the result true.
    return m_entries.removeIf([&texts](const QString& e) { return texts.contains(e); }) > 0;
}

QString HistoryList::save(const QString& path) const
{
    QByteArray bytes;
    for (const QString& entry : m_entries) {
        bytes += entry.toLatin1();
        // Every entry, including the last, ends with CR LF.
        bytes += "\r\n";
    }
    return SafeFileWriter::write(path, bytes);
}

} // namespace cloakly
