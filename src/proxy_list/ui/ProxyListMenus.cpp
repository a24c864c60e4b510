/*
 * Builds the proxy page's button row under the list and the three menus its buttons open, giving
 * each widget, menu and action an object name so code elsewhere can find and connect it.
 * Everything is parented to the sheet, and the button panel is appended to the sheet's existing
 * layout. This object filters mouse moves on the four buttons and records the last button and the
 * pointer position. popUpFrom later uses that record to open a menu at the pointer instead of
 * under the button. The list menu and the Manipulate menu get their Add, Edit and Remove entries
 * from one helper and differ only in name prefix and one caption.
 */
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

// Names both the submenu and its menu action, the entry that appears in the parent menu, so either
// can be looked up by the same name.
QMenu* submenu(QMenu* menu, const char* name, const char* caption)
{
    QMenu* sub = menu->addMenu(QLatin1String(caption));
    sub->setObjectName(QLatin1String(name));
    sub->menuAction()->setObjectName(QLatin1String(name));
    return sub;
}

// "Add", "Edit" and "Remove" as both the list's menu and "Manipulate" have
// them; prefix names the entries of each ("mi", "pmi").
struct EditEntries {
    QAction* addIP;
    QAction* addDomain;
    QAction* loadFromFile;
    QAction* loadFromClipboard;
    QAction* edit;
    QAction* removeSelected;
    QAction* removeAll;
    QAction* removeDown;
    QAction* removeTransparent;
};

EditEntries addEditEntries(QMenu* m, const QString& prefix, const char* addIpCaption)
{
    // Builds names such as "miAddIP" or "pmiRemoveAll". The QByteArray is a temporary, so its
    // constData pointer is only used inside the same full expression, while the temporary is still
    // alive.
    const auto name = [&prefix](const char* what) { return (prefix + QLatin1String(what)).toLatin1(); };
    const auto add = [&name](QMenu* menu, const char* what, const char* caption) {
        return namedAction(menu, name(what).constData(), caption);
    };
    const auto sub = [&name](QMenu* menu, const char* what, const char* caption) {
        return submenu(menu, name(what).constData(), caption);
    };
    EditEntries e{};
    // Entry order: an Add submenu (IP, Domain, a separator, File, Clipboard), then Edit, then a
    // Remove submenu (Selected, a separator, All, Down, Transparent).
    QMenu* addMenu = sub(m, "Add", "Add");
    e.addIP = add(addMenu, "AddIP", addIpCaption);
    e.addDomain = add(addMenu, "AddDomain", "Add Domain");
    addMenu->addSeparator();
    e.loadFromFile = add(addMenu, "LoadFromFile", "Load From File");
    e.loadFromClipboard = add(addMenu, "LoadFromClipboard", "Load From Clipboard");
    e.edit = add(m, "Edit", "Edit");
    QMenu* removeMenu = sub(m, "Remove", "Remove");
    e.removeSelected = add(removeMenu, "RemoveSelected", "Remove Selected");
    removeMenu->addSeparator();
    e.removeAll = add(removeMenu, "RemoveAll", "Remove All");
    e.removeDown = add(removeMenu, "RemoveDownProxies", "Remove Down Proxies");
    e.removeTransparent = add(removeMenu, "RemoveTransparentProxies", "Remove Transparent Proxies");
    return e;
}

} // namespace

// The QObject parent ties this object's lifetime to the sheet. The sheet must already have a
// layout, because the panel is added to sheet->layout() below.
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
    // Mouse tracking makes MouseMove reach the filter while no button is pressed, so the recorded
    // pointer position follows a plain hover.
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
    miUseSelectedProxy = namedAction(m, "miUseSelectedProxy", "Use Selected Proxy");
    m->addSeparator();
    miAnalyzeAll = namedAction(m, "miAnalyzeAll", "Analyze All");
    miAnalyzeSelected = namedAction(m, "miAnalyzeSelected", "Analyze Selected");
    m->addSeparator();
    miAnalyzeSpeedAll = namedAction(m, "miAnalyzeSpeedAll", "Analyze Speed All");
    miAnalyzeSpeedSelected = namedAction(m, "miAnalyzeSpeedSelected", "Analyze Speed Selected");
    m->addSeparator();
    miWhoisInfo = namedAction(m, "miWhoisInfo", "WhoIs Information");
    miTraceRoute = namedAction(m, "miTraceRoute", "Trace Route Information");
    m->addSeparator();
    miAddToFavorite = namedAction(m, "miAddToFavorite", "Add To My Favorite Proxy List");
    miRemoveFromFavorite = namedAction(m, "miRemoveFromFavorite", "Remove From My Favorite Proxy List");
    m->addSeparator();
    // The list's menu uses the prefix "mi", so its entries are named miAddIP through
    // miRemoveTransparentProxies. The returned pointers are copied into the public fields.
    const EditEntries list = addEditEntries(m, QStringLiteral("mi"), "Add IP");
    miAddIP = list.addIP;
    miAddDomain = list.addDomain;
    miLoadFromFile = list.loadFromFile;
    miLoadFromClipboard = list.loadFromClipboard;
    miEdit = list.edit;
    miRemoveSelected = list.removeSelected;
    miRemoveAll = list.removeAll;
    miRemoveDownProxies = list.removeDown;
    miRemoveTransparentProxies = list.removeTransparent;
    m->addSeparator();
    // The Sort and Copy submenus are named "miSort" and "miCopy" directly, without the helper.
    QMenu* sort = submenu(m, "miSort", "Sort");
    miSortWithSpeed = namedAction(sort, "miSortWithSpeed", "Sort Proxies By Speed");
    miSortWithStatus = namedAction(sort, "miSortWithStatus", "Sort Proxies By Status");
    miSortWithStatusAndSpeed = namedAction(sort, "miSortWithStatusAndSpeed", "Sort Proxies By Status And Speed");
    QMenu* copy = submenu(m, "miCopy", "Copy");
    miCopyAddress = namedAction(copy, "miCopyAddress", "Copy Proxy Address to Clipboard");
    miCopyPort = namedAction(copy, "miCopyPort", "Copy Proxy Port Number To Clipboard");
    miCopyAddressAndPort = namedAction(copy, "miCopyAddressAndPort", "Copy Proxy Address And Port Number To Clipboard");

    AddProxyMenu = new QMenu(sheet);
    AddProxyMenu->setObjectName(QStringLiteral("AddProxyMenu"));
    // "Add IP " keeps the blank it has always had in this menu.
    const EditEntries manipulate = addEditEntries(AddProxyMenu, QStringLiteral("pmi"), "Add IP ");
    pmiAddIP = manipulate.addIP;
    pmiAddDomain = manipulate.addDomain;
    pmiLoadFromFile = manipulate.loadFromFile;
    pmiLoadFromClipboard = manipulate.loadFromClipboard;
    pmiEdit = manipulate.edit;
    pmiRemoveSelected = manipulate.removeSelected;
    pmiRemoveAll = manipulate.removeAll;
    pmiRemoveDownProxies = manipulate.removeDown;
    pmiRemoveTransparentProxies = manipulate.removeTransparent;

    // Created empty here; no entries are added to it in this constructor.
    FavoritesMenu = new QMenu(sheet);
    FavoritesMenu->setObjectName(QStringLiteral("FavoritesMenu"));
}

// The filter only observes: it records the move and then returns the base result, so every event
// still reaches the button. The static_cast relies on the constructor installing this filter only
// on the four buttons.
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
    // When the last mouse move was over this very button, the menu opens at that pointer position.
    // Otherwise, for example after a move over another button, it opens just below the button's
    // bottom-left corner.
    const QPoint at = m_lastButton == button ? m_lastMouse : button->mapToGlobal(QPoint(0, button->height()));
    menu->popup(at);
}

} // namespace cloakly
