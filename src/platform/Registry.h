#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace cloakly {

class KeyFile;

// The machine-wide hive of the registry the program's design reads. Keys and
// text values come from "registry.ini" in the platform data folder (a section
// per key path, "Software\Microsoft\Internet Explorer"); one key answers from
// the system: "Software\Netscape" lists each Mozilla-family browser found on
// PATH, with "CurrentVersion" read from the application.ini it ships. Paths
// and names match without regard to case; a key that is not there is absent.
class Registry {
public:
    // folder: where registry.ini lives (empty: the platform data folder);
    // searchPath: the folders browsers are looked for in (empty: $PATH).
    explicit Registry(QString folder = {}, QStringList searchPath = {});

    bool keyExists(const QString& path) const;
    // The names of the key's direct sub-keys, in the file's order, then the system's.
    QStringList subKeys(const QString& path) const;
    bool valueExists(const QString& path, const QString& name) const { return readText(path, name).has_value(); }
    std::optional<QString> readText(const QString& path, const QString& name) const;

    // "Version (Name)" from a Mozilla application.ini, e.g. "115.6.0esr (Firefox)";
    // empty when the file has no version.
    static QString mozillaVersion(const QString& applicationIni);

private:
    struct Key {
        QString path;  // without leading or trailing separators
        QList<std::pair<QString, QString>> values;
    };
    const Key* find(const QString& path) const;
    void addSystemBrowsers(const QStringList& searchPath);

    QList<Key> m_keys;
};

// The user's hive, kept apart in "registry-user.ini" of the same folder and
// laid out as registry.ini. The program only reads it and deletes values;
// nothing on a Linux desktop fills it. Every call reads the file afresh, so a
// list taken after a delete shows the delete.
class UserRegistry {
public:
    struct Value {
        QString name;
        QString text;
    };

    // folder: where registry-user.ini lives (empty: the platform data folder).
    explicit UserRegistry(QString folder = {});

    bool keyExists(const QString& path) const;
    // The key's values in stored order; empty when the key is not there.
    QList<Value> values(const QString& path) const;
    // Deletes one value, leaving its key in place; false when there is no such
    // value (nothing is written then) or the file could not be written.
    bool deleteValue(const QString& path, const QString& name);

private:
    QString m_path;
};

} // namespace cloakly
