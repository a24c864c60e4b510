#pragma once

#include "acquisition/ProxyDefiner.h"
#include "acquisition/ui/TfrmLoadProxyList.h"
#include "net/NameResolver.h"
#include "proxy_list/ProxyAddressParser.h"
#include "proxy_list/ProxyTargetList.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QEventLoop;
class QWidget;

namespace cloakly {

class BusyDisplay;
class ConfigStore;
class FavoriteProxyList;
class ProxyListMenus;
class ProxyListModel;
class ProxyListView;
class UserPrompts;

// The proxy list commands behind the page's buttons and menus: adding by
// address or name, editing, loading from a file, the clipboard or dropped
// text, removing, copying, using a proxy and keeping the favourites.
class ProxyListCommandsUi : public QObject {
    Q_OBJECT
public:
    struct Parts {
        ProxyListMenus& menus;
        ProxyListModel& list;
        ProxyListView& view;
        FavoriteProxyList& favorites;
        NameResolver& resolver;
        UserPrompts& prompts;
        ConfigStore& store;
        QWidget* window;  // parent of the dialogs
    };
    explicit ProxyListCommandsUi(const Parts& parts, QObject* parent = nullptr);
    ~ProxyListCommandsUi() override;

    // Seams to the rest of the program.
    std::function<DefinerSettings()> definerSettings = [] { return DefinerSettings{}; };
    std::function<void(const QString& hostPort, const QString& domain)> setNextHop;
    std::function<void()> onFavoritesEmptied;  // rotation through favourites goes off
    // The wizard's list while the wizard is open, else nullptr.
    std::function<ProxyTargetList*()> wizardTarget;
    BusyDisplay* busy = nullptr;
    // Entries whose commands come with other subsystems.
    std::function<void()> onWhois;
    std::function<void()> onTraceRoute;

    enum class AddMode { Address, Domain };
    void addProxy(AddMode mode);
    void editProxy();
    void loadFromFile();
    // Without text: the clipboard's; dropped text comes in as text.
    void loadFromClipboard(std::optional<QString> dropped = std::nullopt);
    void handOver(const QList<HostAndPort>& pairs);
    void removeSelected();
    void removeAll();
    void removeWithStatus(int status);
    enum class CopyWhat { Address, Port, AddressAndPort };
    void copy(CopyWhat what);
    void useSelectedProxy();
    void addToFavorites();
    void removeFromFavorites();
    void btnMenuClick();
    void btnFavoritesClick();
    void btnManipulateClick();
    void chooseFavorite(const QString& line);
    void organizeFavorites();
    void sortList(int order);

    // A modal step is running (a lookup or a dialog): other commands wait.
    bool busyNow() const { return m_busy; }
    // Shutdown: any wait ends at once and the command returns.
    void abortForShutdown();

    // The open "Load Proxy List" or "Organize Favorites" dialog, if any.
    TfrmLoadProxyList* openDialog() const { return m_dialog; }

private:
    ProxyTargetList& target();
    // The lookup's answer, "" when it failed; nullopt when the program ends.
    std::optional<QString> lookUp(bool reverse, const QString& text, const QString& busyText);
    std::optional<QString> domainOf(const QString& address);
    int runLoadDialog(TfrmLoadProxyList& dialog);
    // The add and edit commands show their lookups on the proxy page's panel.
    bool panelFree() const;
    void connectMenus();

    ProxyListMenus& m_menus;
    ProxyListModel& m_list;
    ProxyListView& m_view;
    FavoriteProxyList& m_favorites;
    NameResolver& m_resolver;
    UserPrompts& m_prompts;
    ConfigStore& m_store;
    QWidget* m_window;
    MainProxyTarget m_main;
    QEventLoop* m_wait = nullptr;
    NameResolver::LookupId m_waitId = 0;
    QPointer<TfrmLoadProxyList> m_dialog;
    // A host name's row waiting for its address: a shutdown removes it, so the
    // lists saved never hold a row without an address.
    ProxyTargetList* m_pendingList = nullptr;
    int m_pendingRow = -1;
    bool m_busy = false;
    bool m_shuttingDown = false;
};

} // namespace cloakly
