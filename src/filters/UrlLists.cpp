#include "filters/UrlLists.h"

#include "core/ConfigStore.h"
#include "core/IniFile.h"

#include <QFile>

#include <algorithm>

namespace cloakly {

namespace {

const QString kCountKey = QStringLiteral("URL Count");

// A damaged count must not make start-up allocate without bound; no one keeps
// lists anywhere near this long.
constexpr int kMaxEntries = 100000;

} // namespace

const std::array<UrlListInfo, 5>& UrlLists::infos()
{
    // Ordered by UrlListKind value.
    static const std::array<UrlListInfo, 5> table{{
        {UrlListKind::Kill, "URL Kill List", "Kill URL List", "URL List - ", nullptr, "URL", nullptr,
         "URL To Kill :", nullptr},
        {UrlListKind::Redirect, "URL Redirect List", "Redirect URL List", "URL List - ", "Redirect List - ",
         "URL", "URL To Redirect", "URL To Redirect :", "Redirect URL :"},
        {UrlListKind::Alias, "Alias Redirect List", "Redirect Alias List", "Alias List - ", "URL List - ",
         "Alias", "URL", "Alias :", "URL :"},
        {UrlListKind::FakeCookie, "Fake Cookie URL List", "Fake Cookie List", "URL List - ", nullptr, "URL",
         nullptr, "URL To Cookie Fake :", nullptr},
        {UrlListKind::KillCookie, "Kill Cookie URL List", "Kill Cookie List", "URL List - ", nullptr, "URL",
         nullptr, "URL To Cookie Kill :", nullptr},
    }};
    return table;
}

const UrlListInfo& UrlLists::info(UrlListKind kind)
{
    return infos()[std::size_t(kind)];
}

QList<UrlLists::Entry>& UrlLists::list(UrlListKind kind)
{
    return m_lists[std::size_t(kind)];
}

const QList<UrlLists::Entry>& UrlLists::list(UrlListKind kind) const
{
    return m_lists[std::size_t(kind)];
}

bool UrlLists::IsListedHost(UrlListKind kind, QStringView host) const
{
    // An empty entry (a key missing from the file) would "occur" in every host
    // and so catch all traffic; it matches nothing instead.
    for (const Entry& entry : list(kind)) {
        if (!entry.pattern.isEmpty() && host.contains(entry.pattern, Qt::CaseSensitive))
            return true;
    }
    return false;
}

std::optional<QString> UrlLists::pairTarget(UrlListKind kind, QStringView host) const
{
    for (const Entry& entry : list(kind)) {
        if (!entry.pattern.isEmpty() && host.contains(entry.pattern, Qt::CaseSensitive))
            return entry.target;
    }
    return std::nullopt;
}

void UrlLists::load(const ConfigStore& store)
{
    // One read of the file for all keys: the store would read and parse the
    // whole file again for every entry. Values are read as the store reads them.
    QByteArray bytes;
    QFile file(store.path());
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const IniFile ini = IniFile::parse(bytes);

    for (const UrlListInfo& info : infos()) {
        const QByteArray section(info.section);
        auto text = [&](const char* prefix, int index) {
            const std::optional<QByteArray> value =
                ini.value(section, QByteArray(prefix + QByteArray::number(index)));
            return value ? QString::fromLatin1(*value) : QString();
        };
        const std::optional<QByteArray> countText = ini.value(section, kCountKey.toLatin1());
        const int count = std::clamp(countText ? ConfigStore::toInteger(*countText, 0) : 0, 0, kMaxEntries);

        // Replaced, not appended to, so loading twice cannot double the lists.
        QList<Entry>& entries = list(info.kind);
        entries.clear();
        entries.reserve(count);
        for (int i = 0; i < count; ++i) {
            Entry entry{text(info.patternKey, i), QString()};
            if (info.targetKey)
                entry.target = text(info.targetKey, i);
            entries.append(std::move(entry));
        }
    }
}

bool UrlLists::save(ConfigStore& store) const
{
    QList<ConfigStore::Entry> keys;
    for (const UrlListInfo& info : infos()) {
        const QString section = QLatin1String(info.section);
        const QList<Entry>& entries = list(info.kind);
        keys.append({section, kCountKey, QString::number(entries.size())});
        for (int i = 0; i < entries.size(); ++i) {
            const QString index = QString::number(i);
            keys.append({section, QString(QLatin1String(info.patternKey) % index), entries[i].pattern});
            if (info.targetKey)
                keys.append({section, QString(QLatin1String(info.targetKey) % index), entries[i].target});
        }
    }
    return store.writeAll(keys);
}

} // namespace cloakly
