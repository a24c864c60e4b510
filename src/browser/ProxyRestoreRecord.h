#pragma once

#include "browser/NetscapePrefs.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace cloakly {

// What the program found in each browser setting before it first changed it,
// kept in a file of the program's folder until the setting is put back. A
// setting is a place (a profile folder, a connection name) and a preference;
// its original is the line that was there, or none.
class ProxyRestoreRecord {
public:
    struct Original {
        ProxyPref pref;
        std::optional<QByteArray> line;
    };
    struct Place {
        QList<Original> originals;
        bool noFinalLineEnd = false;  // the file's last line had no line end
        // Where the program last pointed it ("host:port"): its values are
        // recognised by this even when the proxy has moved since.
        QByteArray target;
    };

    explicit ProxyRestoreRecord(QString path);

    // Reads the file; a missing file is an empty record, unreadable lines are skipped.
    void load();
    // Writes the file crash-safely (deleted when the record is empty); the
    // failure text, empty on success.
    QString save() const;

    bool contains(const QString& place) const { return m_places.contains(place); }
    QStringList places() const { return m_places.keys(); }
    Place place(const QString& name) const { return m_places.value(name); }
    void remember(const QString& name, Place place) { m_places.insert(name, std::move(place)); }
    void forget(const QString& place) { m_places.remove(place); }
    void setTarget(const QString& place, const QByteArray& target) { m_places[place].target = target; }

private:
    QString m_path;
    QMap<QString, Place> m_places;
};

} // namespace cloakly
