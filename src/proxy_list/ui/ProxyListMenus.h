#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QWidget;

namespace cloakly {

// The proxy page's buttons under the list and the menus of the list commands,
// named as the program and its tests find them. Other subsystems connect the
// entries that are theirs (analysis and speed analysis here; whois, trace
// route and extraction through the commands' seams).
class ProxyListMenus : public QObject {
    Q_OBJECT
public:
    explicit ProxyListMenus(QWidget* sheet);

    // Opens a menu where the mouse last moved over the button that opens it.
    void popUpFrom(QMenu* menu, QPushButton* button);

    QWidget* ProxyTestButtonsPanel = nullptr;
    QHBoxLayout* buttonRow = nullptr;  // "Analyze List" joins at its end
    QPushButton* btnMenu = nullptr;
    QPushButton* btnFavorites = nullptr;
    QPushButton* btnManipulate = nullptr;
    QPushButton* btnExtract = nullptr;

    QMenu* ProxyListMenu = nullptr;
    QAction* miUseSelectedProxy = nullptr;
    QAction* miAnalyzeAll = nullptr;
    QAction* miAnalyzeSelected = nullptr;
    QAction* miAnalyzeSpeedAll = nullptr;
    QAction* miAnalyzeSpeedSelected = nullptr;
    QAction* miWhoisInfo = nullptr;
    QAction* miTraceRoute = nullptr;
    QAction* miAddToFavorite = nullptr;
    QAction* miRemoveFromFavorite = nullptr;
    QAction* miAddIP = nullptr;
    QAction* miAddDomain = nullptr;
    QAction* miLoadFromFile = nullptr;
    QAction* miLoadFromClipboard = nullptr;
    QAction* miEdit = nullptr;
    QAction* miRemoveSelected = nullptr;
    QAction* miRemoveAll = nullptr;
    QAction* miRemoveDownProxies = nullptr;
    QAction* miRemoveTransparentProxies = nullptr;
    QAction* miSortWithSpeed = nullptr;
    QAction* miSortWithStatus = nullptr;
    QAction* miSortWithStatusAndSpeed = nullptr;
    QAction* miCopyAddress = nullptr;
    QAction* miCopyPort = nullptr;
    QAction* miCopyAddressAndPort = nullptr;

    QMenu* AddProxyMenu = nullptr;
    QAction* pmiAddIP = nullptr;
    QAction* pmiAddDomain = nullptr;
    QAction* pmiLoadFromFile = nullptr;
    QAction* pmiLoadFromClipboard = nullptr;
    QAction* pmiEdit = nullptr;
    QAction* pmiRemoveSelected = nullptr;
    QAction* pmiRemoveAll = nullptr;
    QAction* pmiRemoveDownProxies = nullptr;
    QAction* pmiRemoveTransparentProxies = nullptr;

    QMenu* FavoritesMenu = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint m_lastMouse;
    QPushButton* m_lastButton = nullptr;
};

} // namespace cloakly
