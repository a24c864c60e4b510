#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace cloakly {

class ConfigStore;

enum class UrlListKind { Kill = 0, Redirect = 1, Alias = 2, FakeCookie = 3, KillCookie = 4 };

// What each list is called, where it is stored and how its editor asks.
struct UrlListInfo {
    UrlListKind kind;
    const char* title;          // editor title, e.g. "URL Kill List"
    const char* section;        // Program.Cfg section
    const char* patternKey;     // "URL List - " or "Alias List - "
    const char* targetKey;      // pair lists only, else nullptr
    const char* patternColumn;  // editor column captions
    const char* targetColumn;   // pair lists only, else nullptr
    const char* patternPrompt;  // entry dialog prompts
    const char* targetPrompt;   // pair lists only, else nullptr
};

// The five user-maintained host lists the header modifiers consult.
class UrlLists {
public:
    struct Entry {
        QString pattern;
        QString target;  // pair lists only

        bool operator==(const Entry&) const = default;
    };

    static const std::array<UrlListInfo, 5>& infos();
    static const UrlListInfo& info(UrlListKind kind);

    QList<Entry>& list(UrlListKind kind);
    const QList<Entry>& list(UrlListKind kind) const;

    // Some entry occurs anywhere in host (exact letter case), tried in list order.
    bool IsListedHost(UrlListKind kind, QStringView host) const;
    // The target paired with the first pattern, in list order, that occurs in host.
    std::optional<QString> pairTarget(UrlListKind kind, QStringView host) const;

    // Start-up read of all five sections; the editor's write of all five.
    void load(const ConfigStore& store);
    bool save(ConfigStore& store) const;

private:
    std::array<QList<Entry>, 5> m_lists;
};

} // namespace cloakly
