#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace cloakly {

// The favourite proxies: lines Address ":" Port "," Domain "," Country in the
// user's order, compared ignoring letter case. Independent of the proxy list:
// removing a row keeps its favourite.
class FavoriteProxyList {
public:
    static constexpr const char* FileName = "FavoriteProxyList.Cfg";

    // Every line of the file, in order; a missing file gives an empty list.
    static FavoriteProxyList load(const QString& path);
    // Replaces the file crash-safely, one line each with CR LF; an empty list
    // deletes it. Returns an empty string on success, else the reason.
    QString save(const QString& path) const;

    const QStringList& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    qsizetype size() const { return m_lines.size(); }

    bool contains(QStringView line) const;
    // Appends the line unless it is already there; true when appended.
    bool add(const QString& line);
    // Appends without looking for an equal line.
    void append(const QString& line);
    // Removes every line equal to this one; true when one was there.
    bool remove(QStringView line);
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

} // namespace cloakly
