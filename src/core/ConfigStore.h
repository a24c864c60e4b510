#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace cloakly {

// Typed access to one INI settings file (Program.Cfg). Every call opens the
// file by its full path; nothing is cached between calls, so the file is the
// only truth. Writes go through the crash-safe writer.
class ConfigStore {
public:
    explicit ConfigStore(QString path);

    const QString& path() const { return m_path; }

    QString readText(const QString& section, const QString& key, const QString& def) const;
    // Decimal, or hexadecimal after "0x", "0X" or "$", with an optional sign;
    // anything else, or a missing key, gives def.
    int readInteger(const QString& section, const QString& key, int def) const;
    // Read as an integer with default 1 or 0; any non-zero integer is true.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // Each write returns false when the file could not be written.
    bool writeText(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);

    struct Entry {
        QString section;
        QString key;
        QString value;
    };
    // The same result as writing each entry in turn, with one read and one write
    // of the file (the shutdown sequence writes every setting at once).
    bool writeAll(const QList<Entry>& entries);

    // Makes every completed write reach the disk. Writes are already renamed into
    // place whole; this is the durability point the callers name.
    bool flush();

    // Pure conversions shared with the settings table.
    static int toInteger(const QByteArray& text, int def, bool* ok = nullptr);

private:
    QString m_path;
};

// Remembered answers: boolean keys of section "Messages Setup", default false.
bool DontShowAgain(ConfigStore& store, const QString& key);
void SetDontShowAgain(ConfigStore& store, const QString& key, bool value);

} // namespace cloakly
