#pragma once

#include "core/ConfigStore.h"
#include "core/SettingsTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cloakly {

// The values of the settings table while the program runs. Each key is held by
// the table itself until a control or flag binds it; then the binding holds it.
// The activation sequence loads every key in table order, the shutdown sequence
// writes them back in the same order, so a settings file survives a run without
// losing or reordering any key the table names.
class Settings {
public:
    using Getter = std::function<QString()>;
    using Setter = std::function<void(const QString&)>;

    Settings();

    // Values in their stored text form: booleans "1"/"0", integers in decimal.
    QString text(const char* section, const char* key) const;
    int integer(const char* section, const char* key) const;
    bool boolean(const char* section, const char* key) const;
    void setText(const char* section, const char* key, const QString& value);
    void setBoolean(const char* section, const char* key, bool value);
    void setInteger(const char* section, const char* key, int value);

    // Hands the key over to a control or flag; it gets the value held so far.
    void bind(const char* section, const char* key, Getter get, Setter set);
    void bindBool(const char* section, const char* key, std::function<bool()> get, std::function<void(bool)> set);

    // The activation read: every key read at start-up, in table order.
    // profileFolder gives a stored profile folder in the form kept, or empty
    // text when the folder no longer holds a profile.
    void load(const ConfigStore& store, const std::function<QString(const QString& folder)>& profileFolder);
    // The shutdown write: every key written at close, in table order.
    QList<ConfigStore::Entry> entriesToWrite() const;

    // Profile folders of the Netscape-family browser ("Count", "Location-" i).
    QStringList& netscapeProfileDirs() { return m_profileDirs; }

private:
    struct Slot {
        const SettingKey* key = nullptr;
        QString value;
        Getter get;
        Setter set;
    };
    Slot* slot(const char* section, const char* key);
    const Slot* slot(const char* section, const char* key) const;
    QString current(const Slot& s) const;
    void assign(Slot& s, const QString& value);
    static QString normalized(const SettingKey& key, const QString& value);

    QList<Slot> m_slots;
    QHash<QString, qsizetype> m_index;
    QStringList m_profileDirs;
};

} // namespace cloakly
