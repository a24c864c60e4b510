#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace cloakly {

// The entries of a history file ("KeywordHistory.txt", "URLHistory.txt"):
// one entry per line, CR LF line ends, kept sorted (ignoring case, then by case).
class HistoryList {
public:
    // Reads path; a missing or unreadable file gives an empty list. Lines end with
    // CR, LF or CR LF; empty lines are skipped. Bytes are Latin-1.
    static HistoryList load(const QString& path);

    const QStringList& entries() const { return m_entries; }

    // Adds text unless an entry equals it ignoring case; empty text is not added.
    // Returns true when it was added.
    bool add(const QString& text);
    // Removes every entry equal to one of these (case counts). True when one went.
    bool removeAll(const QSet<QString>& texts);

    // Writes every entry in sorted order, creating or replacing the file.
    // Returns an empty string on success, else the reason.
    QString save(const QString& path) const;

private:
    QStringList m_entries;
};

} // namespace cloakly
