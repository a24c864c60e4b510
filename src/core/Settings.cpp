/*
 * Holds one slot per key of the settings table, found through a hash of the lowercased section and
 * key. A slot starts with its default text. load() replaces that with the stored value, and bind()
 * hands reads and writes over to a getter and setter pair. Values pass through normalized() both
 * when they are assigned and when they are read, so integers and booleans always come out as
 * decimal text. entriesToWrite() walks the slots in table order and puts the Netscape profile
 * folder list right after Netscape_Config.
 */
#include "core/Settings.h"

#include "core/Endpoints.h"

namespace cloakly {

namespace {

// The newline keeps section and key apart, so "A" with "BC" and "AB" with "C" give different index
// keys. Lowercasing makes the lookup ignore case, as is() does with qstricmp.
QString indexKey(const char* section, const char* key)
{
    return (QLatin1String(section) + QLatin1Char('\n') + QLatin1String(key)).toLower();
}

bool is(const SettingKey& k, const char* section, const char* key)
{
    return qstricmp(k.section, section) == 0 && qstricmp(k.key, key) == 0;
}

// The table's default, or for the keys whose default names an outside host
// (empty in the table), the one Endpoints gives.
QString defaultText(const SettingKey& k)
{
    if (is(k, sections::ProgramSetup, "SSLTestPage"))
        return Endpoints::sslTestPage();
    if (is(k, sections::ProgramSetup, "TunnelingTestPage"))
        return Endpoints::tunnelTestPage();
    return QLatin1String(k.defaultValue);
}

constexpr const char* kProfileCount = "Count";
constexpr const char* kProfileLocation = "Location-";

} // namespace

Settings::Settings()
{
    const auto keys = settingKeys();
    // Each slot stores a pointer into the static table, and that pointer stays valid for the
    // object's whole life.
    m_slots.reserve(qsizetype(keys.size()));
    for (const SettingKey& k : keys) {
        // The slot count before the append is the index the new slot gets.
        m_index.insert(indexKey(k.section, k.key), m_slots.size());
        m_slots.append(Slot{&k, defaultText(k), {}, {}});
    }
}

Settings::Slot* Settings::slot(const char* section, const char* key)
{
    const auto it = m_index.constFind(indexKey(section, key));
    // In debug builds an unknown key stops here with the key name. In release builds the caller
    // gets nullptr, and the accessors return empty text or do nothing.
    Q_ASSERT_X(it != m_index.constEnd(), "Settings", key);
    return it == m_index.constEnd() ? nullptr : &m_slots[*it];
}

const Settings::Slot* Settings::slot(const char* section, const char* key) const
{
    // The non-const lookup changes no state, so casting away const only reuses it.
    return const_cast<Settings*>(this)->slot(section, key);
}

QString Settings::normalized(const SettingKey& key, const QString& value)
{
    switch (key.type) {
    case SettingType::Text:
        return value;
    case SettingType::Integer:
        // The text is parsed by ConfigStore::toInteger, with the table default as the fallback,
        // and then printed again in decimal.
        return QString::number(ConfigStore::toInteger(value.toLatin1(), QByteArray(key.defaultValue).toInt()));
    case SettingType::Boolean:
        // Any nonzero integer becomes "1", so booleans are always stored as "1" or "0".
        return ConfigStore::toInteger(value.toLatin1(), QByteArray(key.defaultValue).toInt()) != 0
                   ? QStringLiteral("1")
                   : QStringLiteral("0");
    }
    return value;
}

QString Settings::current(const Slot& s) const
{
    // A bound getter wins over the held value, so reads follow the control. The result is
    // normalized either way.
    return normalized(*s.key, s.get ? s.get() : s.value);
}

void Settings::assign(Slot& s, const QString& value)
{
    // The normalized text is kept in the slot before it goes to the setter, so a later bind()
    // starts from it.
    s.value = normalized(*s.key, value);
    if (s.set)
        s.set(s.value);
}

QString Settings::text(const char* section, const char* key) const
{
    const Slot* s = slot(section, key);
    return s ? current(*s) : QString();
}

int Settings::integer(const char* section, const char* key) const
{
    // An unknown key gives empty text, and empty text gives 0.
    return text(section, key).toInt();
}

bool Settings::boolean(const char* section, const char* key) const
{
    // Only exactly "1" counts as true.
    return text(section, key) == QLatin1String("1");
}

void Settings::setText(const char* section, const char* key, const QString& value)
{
    if (Slot* s = slot(section, key))
        assign(*s, value);
}

void Settings::setBoolean(const char* section, const char* key, bool value)
{
    setText(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void Settings::setInteger(const char* section, const char* key, int value)
{
    setText(section, key, QString::number(value));
}

void Settings::bind(const char* section, const char* key, Getter get, Setter set)
{
    Slot* s = slot(section, key);
    if (!s)
        return;
    s->get = std::move(get);
    s->set = std::move(set);
    // The setter is called at once with the value held so far, whether that is the default or the
    // loaded value. The getter is not called here.
    if (s->set)
        s->set(s->value);
}

void Settings::bindBool(const char* section, const char* key, std::function<bool()> get,
                        std::function<void(bool)> set)
{
    // Both lambdas capture the bool functions by value, so the caller's objects need not outlive
    // the binding.
    bind(
        section, key, [get] { return get() ? QStringLiteral("1") : QStringLiteral("0"); },
        [set](const QString& v) { set(v == QLatin1String("1")); });
}

void Settings::load(const ConfigStore& store, const std::function<QString(const QString&)>& profileFolder)
{
    for (Slot& s : m_slots) {
        const SettingKey& k = *s.key;
        // A key that is not read at start keeps its default until something sets it.
        if (!k.readAtStart)
            continue;
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.key);
        QString value;
        switch (k.type) {
        case SettingType::Text:
            // The fallback comes from defaultText(), so the two test-page keys fall back to the
            // Endpoints values.
            value = store.readText(section, key, defaultText(k));
            break;
        case SettingType::Integer:
            value = QString::number(store.readInteger(section, key, QByteArray(k.defaultValue).toInt()));
            break;
        case SettingType::Boolean:
            value = store.readBool(section, key, QByteArray(k.defaultValue).toInt() != 0) ? QStringLiteral("1")
                                                                                          : QStringLiteral("0");
            break;
        }
        // A port list holding only blanks is replaced by the default list. For example, "  "
        // simplifies and strips down to empty text.
        if (is(k, sections::ExtractorSetup, "AcceptablePortEdit") && value.simplified().remove(QLatin1Char(' ')).isEmpty())
            value = QLatin1String(kDefaultAcceptablePorts);
        if (is(k, sections::ProgramSetup, "MakerServer"))
            Endpoints::setMakerServer(value);
        if (is(k, sections::BrowserSetup, "Netscape_Config")) {
            // Only folders that still hold their preference file survive.
            m_profileDirs.clear();
            // The stored flag is ignored here. It becomes "1" only if at least one folder
            // survives. A count of 0 or less reads no folders.
            const int count = store.readInteger(section, QLatin1String(kProfileCount), 0);
            for (int i = 0; i < count; ++i) {
                const QString dir = store.readText(section, QLatin1String(kProfileLocation) + QString::number(i), {});
                // An empty Location entry is skipped without asking profileFolder.
                const QString kept = dir.isEmpty() ? QString() : profileFolder(dir);
                if (!kept.isEmpty())
                    m_profileDirs << kept;
            }
            value = m_profileDirs.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
        }
        assign(s, value);
    }
}

QList<ConfigStore::Entry> Settings::entriesToWrite() const
{
    QList<ConfigStore::Entry> entries;
    for (const Slot& s : m_slots) {
        const SettingKey& k = *s.key;
        if (!k.writeAtClose)
            continue;
        const QString section = QLatin1String(k.section);
        QString value = current(s);
        // IE_Config is always written as "1", whatever the slot holds.
        if (is(k, sections::BrowserSetup, "IE_Config"))
            value = QStringLiteral("1");
        if (is(k, sections::BrowserSetup, "Netscape_Config"))
            value = m_profileDirs.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
        entries.append({section, QLatin1String(k.key), value});
        if (is(k, sections::BrowserSetup, "Netscape_Config") && !m_profileDirs.isEmpty()) {
            // An empty list leaves the stored folders as they are.
            entries.append({section, QLatin1String(kProfileCount), QString::number(m_profileDirs.size())});
            // Locations are numbered from 0. For example, two folders write Count=2, Location-0
            // and Location-1.
            for (qsizetype i = 0; i < m_profileDirs.size(); ++i)
                entries.append({section, QLatin1String(kProfileLocation) + QString::number(i), m_profileDirs[i]});
        }
    }
    return entries;
}

} // namespace cloakly
