#include "proxy_list/ui/ProxyListMenus.h"

#include "core/ui/DialogLayout.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace cloakly {

namespace {

QAction* entry(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QLatin1String(caption));
    action->setObjectName(QLatin1String(name));
    return action;
}

QMenu* submenu(QMenu* menu, const char* name, const char* caption)
{
    QMenu* sub = menu->addMenu(QLatin1String(caption));
    sub->setObjectName(QLatin1String(name));
    sub->menuAction()->setObjectName(QLatin1String(name));
    return sub;
}

} // namespace

ProxyListMenus::ProxyListMenus(QWidget* sheet)
    : QObject(sheet)
{
    ProxyTestButtonsPanel = new QWidget(sheet);
    ProxyTestButtonsPanel->setObjectName(QStringLiteral("ProxyTestButtonsPanel"));
    buttonRow = new QHBoxLayout(ProxyTestButtonsPanel);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    btnMenu = namedButton(ProxyTestButtonsPanel, "btnMenu", "Menu");
    btnFavorites = namedButton(ProxyTestButtonsPanel, "btnFavorites", "Favorites");
    btnManipulate = namedButton(ProxyTestButtonsPanel, "btnManipulate", "Manipulate");
    btnExtract = namedButton(ProxyTestButtonsPanel, "btnExtract", "Extract From Web");
    for (QPushButton* b : {btnMenu, btnFavorites, btnManipulate, btnExtract}) {
        buttonRow->addWidget(b);
        b->setMouseTracking(true);
        b->installEventFilter(this);
    }
    buttonRow->addStretch();
    sheet->layout()->addWidget(ProxyTestButtonsPanel);

    ProxyListMenu = new QMenu(sheet);
    ProxyListMenu->setObjectName(QStringLiteral("ProxyListMenu"));
    QMenu* m = ProxyListMenu;
    miUseSelectedProxy = entry(m, "miUseSelectedProxy", "Use Selected Proxy");
    m->addSeparator();
    miAnalyzeAll = entry(m, "miAnalyzeAll", "Analyze All");
    miAnalyzeSelected = entry(m, "miAnalyzeSelected", "Analyze Selected");
    m->addSeparator();
    miAnalyzeSpeedAll = entry(m, "miAnalyzeSpeedAll", "Analyze Speed All");
    miAnalyzeSpeedSelected = entry(m, "miAnalyzeSpeedSelected", "Analyze Speed Selected");
    m->addSeparator();
    miWhoisInfo = entry(m, "miWhoisInfo", "WhoIs Information");
    miTraceRoute = entry(m, "miTraceRoute", "Trace Route Information");
    m->addSeparator();
    miAddToFavorite = entry(m, "miAddToFavorite", "Add To My Favorite Proxy List");
    miRemoveFromFavorite = entry(m, "miRemoveFromFavorite", "Remove From My Favorite Proxy List");
    m->addSeparator();
    QMenu* add = submenu(m, "miAdd", "Add");
    miAddIP = entry(add, "miAddIP", "Add IP");
    miAddDomain = entry(add, "miAddDomain", "Add Domain");
    add->addSeparator();
    miLoadFromFile = entry(add, "miLoadFromFile", "Load From File");
    miLoadFromClipboard = entry(add, "miLoadFromClipboard", "Load From Clipboard");
    miEdit = entry(m, "miEdit", "Edit");
    QMenu* remove = submenu(m, "miRemove", "Remove");
    miRemoveSelected = entry(remove, "miRemoveSelected", "Remove Selected");
    remove->addSeparator();
    miRemoveAll = entry(remove, "miRemoveAll", "Remove All");
    miRemoveDownProxies = entry(remove, "miRemoveDownProxies", "Remove Down Proxies");
    miRemoveTransparentProxies = entry(remove, "miRemoveTransparentProxies", "Remove Transparent Proxies");
    m->addSeparator();
    QMenu* sort = submenu(m, "miSort", "Sort");
    miSortWithSpeed = entry(sort, "miSortWithSpeed", "Sort Proxies By Speed");
    miSortWithStatus = entry(sort, "miSortWithStatus", "Sort Proxies By Status");
    miSortWithStatusAndSpeed = entry(sort, "miSortWithStatusAndSpeed", "Sort Proxies By Status And Speed");
    QMenu* copy = submenu(m, "miCopy", "Copy");
    miCopyAddress = entry(copy, "miCopyAddress", "Copy Proxy Address to Clipboard");
    miCopyPort = entry(copy, "miCopyPort", "Copy Proxy Port Number To Clipboard");
    miCopyAddressAndPort = entry(copy, "miCopyAddressAndPort", "Copy Proxy Address And Port Number To Clipboard");

    AddProxyMenu = new QMenu(sheet);
    AddProxyMenu->setObjectName(QStringLiteral("AddProxyMenu"));
    QMenu* pAdd = submenu(AddProxyMenu, "pmiAdd", "Add");
    pmiAddIP = entry(pAdd, "pmiAddIP", "Add IP ");
    pmiAddDomain = entry(pAdd, "pmiAddDomain", "Add Domain");
    pAdd->addSeparator();
    pmiLoadFromFile = entry(pAdd, "pmiLoadFromFile", "Load From File");
    pmiLoadFromClipboard = entry(pAdd, "pmiLoadFromClipboard", "Load From Clipboard");
    pmiEdit = entry(AddProxyMenu, "pmiEdit", "Edit");
    QMenu* pRemove = submenu(AddProxyMenu, "pmiRemove", "Remove");
    pmiRemoveSelected = entry(pRemove, "pmiRemoveSelected", "Remove Selected");
    pRemove->addSeparator();
    pmiRemoveAll = entry(pRemove, "pmiRemoveAll", "Remove All");
    pmiRemoveDownProxies = entry(pRemove, "pmiRemoveDownProxies", "Remove Down Proxies");
    pmiRemoveTransparentProxies = entry(pRemove, "pmiRemoveTransparentProxies", "Remove Transparent Proxies");

    FavoritesMenu = new QMenu(sheet);
    FavoritesMenu->setObjectName(QStringLiteral("FavoritesMenu"));
}

bool ProxyListMenus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        m_lastButton = static_cast<QPushButton*>(watched);
        m_lastMouse = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    }
    return QObject::eventFilter(watched, event);
}

void ProxyListMenus::popUpFrom(QMenu* menu, QPushButton* button)
{
    const QPoint at = m_lastButton == button ? m_lastMouse : button->mapToGlobal(QPoint(0, button->height()));
    menu->popup(at);
}

} // namespace cloakly
