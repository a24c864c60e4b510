#pragma once

#include <functional>

#include "proxy_list/ProxyAddressParser.h"
#include "proxy_list/ProxyRecord.h"

#include <QList>
#include <QString>

#include <memory>

namespace cloakly {

class BusyDisplay;
class ConfigStore;
class FavoriteProxyList;
class NameResolver;
class ProxyExtractorUi;
class ProxyListCommandsUi;
class ProxyListMenus;
class ProxyListModel;
class ProxyListView;
class ProxyLoaderSettingsPage;
class RelayPolicy;
class RelayPolicyUi;
class Settings;
class TfrmMain;
class TrayController;
class UserPrompts;
struct LifeHooks;

// The proxy list composed into the main window: the list and its files, the
// buttons and menus under it with their commands, the name resolver they and
// the definer share, the loader settings, the tray's favourites, text
// dropped on the window and the extraction of proxies from the web.
class ProxyListIntegration {
public:
    struct Parts {
        TfrmMain& frame;
        Settings& settings;
        UserPrompts& prompts;
        FavoriteProxyList& favorites;
        TrayController& tray;
        QString programDir;
    };
    ProxyListIntegration(const Parts& parts, LifeHooks& hooks);
    ~ProxyListIntegration();

    // The proxy in use and rotation belong to the relay policy.
    void connectRelay(RelayPolicy& relay, RelayPolicyUi& relayUi);
    void setBusyDisplay(BusyDisplay* busy);

    ProxyListModel& model() { return *m_model; }
    ProxyListView& view() { return *m_view; }
    ProxyListMenus& menus() { return *m_menus; }
    ProxyListCommandsUi& commands() { return *m_commands; }
    ProxyExtractorUi& extractor() { return *m_extractor; }
    NameResolver& resolver() { return *m_resolver; }
    ConfigStore& store() { return *m_store; }
    // Text dropped on the window while the wizard is open goes to the wizard.
    std::function<bool(const QString& text)> wizardDrop;
    // The rows a shutdown saves instead of the list's own (the wizard's run
    // holds the user's list aside while its candidates fill the list).
    std::function<const QList<ProxyRecord>*()> heldAside;

private:
    void handOverWhenFree(const QList<HostAndPort>& pairs);

    bool m_shuttingDown = false;
    std::unique_ptr<ConfigStore> m_store;
    std::unique_ptr<NameResolver> m_resolver;
    ProxyListModel* m_model = nullptr;               // owned by the frame
    ProxyListView* m_view = nullptr;                 // owned by the frame
    ProxyListMenus* m_menus = nullptr;               // owned by the frame
    ProxyLoaderSettingsPage* m_loaderPage = nullptr; // owned by the frame
    ProxyListCommandsUi* m_commands = nullptr;       // owned by the frame
    ProxyExtractorUi* m_extractor = nullptr;         // owned by the frame
};

} // namespace cloakly
