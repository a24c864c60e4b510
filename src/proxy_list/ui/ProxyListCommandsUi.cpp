/*
 * Runs the proxy page's list commands, with each menu action or button calling one method. Most
 * methods first return when a modal step is running (m_busy) or shutdown has begun, and then work
 * on target(): the wizard's list when wizardTarget gives one, else the main list. Add and edit
 * open TfrmProxyEdit and then resolve names in lookUp, which spins a local QEventLoop while the
 * busy panel offers Cancel. Loaded pairs go straight to the wizard's list, or through a
 * TfrmLoadProxyList dialog into the main model. abortForShutdown ends a pending wait, removes a
 * row still waiting for its address and rejects an open load dialog.
 */
#include "proxy_list/ui/ProxyListCommandsUi.h"

#include "acquisition/ui/TfrmLoadProxyList.h"
#include "core/ConfigStore.h"
#include "core/UserPrompts.h"
#include "core/ui/NoticeDialog.h"
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListCommands.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ProxySortOrder.h"
#include "proxy_list/ProxyStatus.h"
#include "proxy_list/ui/BusyDisplay.h"
#include "proxy_list/ui/ProxyListMenus.h"
#include "proxy_list/ui/ProxyListView.h"
#include "proxy_list/ui/TfrmProxyEdit.h"

#include <QAction>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>

namespace cloakly {

namespace {

// Domain placeholder used when the domain check is off or the lookup found nothing. It is also the
// Domain of rows loaded into the wizard's list.
const QString kUnknown = QStringLiteral("Unknown!");
// A list file is read whole; past this it is refused rather than exhausting memory.
constexpr qint64 kMaxListFileBytes = 256 * 1024 * 1024;

// Marks a modal step: other commands return at once until it ends.
class BusyScope {
public:
    // Sets the flag on construction and clears it on destruction, so every return path out of a
    // command frees the other commands again, including early returns after a cancelled dialog.
    explicit BusyScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~BusyScope() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

// m_main wraps the same model as m_list, so commands on the main target and direct m_list calls
// see the same rows.
ProxyListCommandsUi::ProxyListCommandsUi(const Parts& parts, QObject* parent)
    : QObject(parent)
    , m_menus(parts.menus)
    , m_list(parts.list)
    , m_view(parts.view)
    , m_favorites(parts.favorites)
    , m_resolver(parts.resolver)
    , m_prompts(parts.prompts)
    , m_store(parts.store)
    , m_window(parts.window)
    , m_main(parts.list)
{
    connectMenus();
    // No context menu pops up over a running dialog or lookup, or after shutdown has begun.
    m_view.onContextMenu = [this](const QPoint& at) {
        if (!m_busy && !m_shuttingDown)
            m_menus.ProxyListMenu->popup(at);
    };
}

ProxyListCommandsUi::~ProxyListCommandsUi() = default;

void ProxyListCommandsUi::connectMenus()
{
    // Every action is wired through this helper; both actions of each pair below reach the same
    // handler.
    const auto on = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, std::move(handler));
    };
    ProxyListMenus& m = m_menus;
    for (QAction* a : {m.miAddIP, m.pmiAddIP})
        on(a, [this] { addProxy(AddMode::Address); });
    for (QAction* a : {m.miAddDomain, m.pmiAddDomain})
        on(a, [this] { addProxy(AddMode::Domain); });
    for (QAction* a : {m.miLoadFromFile, m.pmiLoadFromFile})
        on(a, [this] { loadFromFile(); });
    for (QAction* a : {m.miLoadFromClipboard, m.pmiLoadFromClipboard})
        on(a, [this] { loadFromClipboard(); });
    for (QAction* a : {m.miEdit, m.pmiEdit})
        on(a, [this] { editProxy(); });
    for (QAction* a : {m.miRemoveSelected, m.pmiRemoveSelected})
        on(a, [this] { removeSelected(); });
    for (QAction* a : {m.miRemoveAll, m.pmiRemoveAll})
        on(a, [this] { removeAll(); });
    // The status travels as an int and is cast back to ProxyStatus in removeWithStatus.
    for (QAction* a : {m.miRemoveDownProxies, m.pmiRemoveDownProxies})
        on(a, [this] { removeWithStatus(int(ProxyStatus::Down)); });
    for (QAction* a : {m.miRemoveTransparentProxies, m.pmiRemoveTransparentProxies})
        on(a, [this] { removeWithStatus(int(ProxyStatus::Transparent)); });
    on(m.miCopyAddress, [this] { copy(CopyWhat::Address); });
    on(m.miCopyPort, [this] { copy(CopyWhat::Port); });
    on(m.miCopyAddressAndPort, [this] { copy(CopyWhat::AddressAndPort); });
    on(m.miUseSelectedProxy, [this] { useSelectedProxy(); });
    on(m.miAddToFavorite, [this] { addToFavorites(); });
    on(m.miRemoveFromFavorite, [this] { removeFromFavorites(); });
    on(m.miSortWithSpeed, [this] { sortList(int(ProxySortOrder::BySpeed)); });
    on(m.miSortWithStatus, [this] { sortList(int(ProxySortOrder::ByStatus)); });
    on(m.miSortWithStatusAndSpeed, [this] { sortList(int(ProxySortOrder::ByStatusAndSpeed)); });
    on(m.miWhoisInfo, [this] {
        if (onWhois)
            onWhois();
    });
    on(m.miTraceRoute, [this] {
        if (onTraceRoute)
            onTraceRoute();
    });
    // Entries whose subsystem is not there yet are shown disabled.
    connect(m.ProxyListMenu, &QMenu::aboutToShow, this, [this] {
        // Refreshed each time the menu opens, because onWhois and onTraceRoute may be set after
        // construction.
        m_menus.miWhoisInfo->setEnabled(bool(onWhois));
        m_menus.miTraceRoute->setEnabled(bool(onTraceRoute));
    });
    connect(m.btnMenu, &QPushButton::clicked, this, &ProxyListCommandsUi::btnMenuClick);
    connect(m.btnFavorites, &QPushButton::clicked, this, &ProxyListCommandsUi::btnFavoritesClick);
    connect(m.btnManipulate, &QPushButton::clicked, this, &ProxyListCommandsUi::btnManipulateClick);
}

ProxyTargetList& ProxyListCommandsUi::target()
{
    // wizardTarget can be set and still return nullptr (no wizard open); either way the main list
    // is used.
    if (wizardTarget) {
        if (ProxyTargetList* wizard = wizardTarget())
            return *wizard;
    }
    return m_main;
}

bool ProxyListCommandsUi::panelFree() const
{
    // With no BusyDisplay set, lookups run without a panel, so the panel never blocks a command.
    return !busy || busy->available();
}

void ProxyListCommandsUi::abortForShutdown()
{
    // The flag is set first, so a lookUp woken by the quit below returns nullopt instead of an
    // answer.
    m_shuttingDown = true;
    // The pending row is removed only while its number is still inside the list.
    if (m_pendingList && m_pendingRow >= 0 && m_pendingRow < m_pendingList->rowCount())
        m_pendingList->removeRow(m_pendingRow);
    m_pendingList = nullptr;
    if (m_waitId)
        m_resolver.cancel(m_waitId);
    if (m_wait)
        m_wait->quit();
    if (m_dialog)
        m_dialog->reject();
}

std::optional<QString> ProxyListCommandsUi::lookUp(bool reverse, const QString& text, const QString& busyText)
{
    // A positive timeout is turned into milliseconds, e.g. 5 s becomes 5000; zero or less is
    // passed as 0.
    const int seconds = definerSettings().timeoutSeconds;
    const NameResolver::LookupId id =
        reverse ? m_resolver.lookupAddress(text, seconds > 0 ? seconds * 1000 : 0)
                : m_resolver.lookupName(text, seconds > 0 ? seconds * 1000 : 0);
    QEventLoop wait;
    QString answer;
    bool done = false;
    // Only the completion for this lookup's id counts. The connection lives as long as wait, so
    // the lambda's references to these locals never outlive them. On an error, answer stays empty.
    connect(&m_resolver, &NameResolver::completed, &wait, [&](NameResolver::LookupId which, int error, const QString& t) {
        if (which != id)
            return;
        done = true;
        if (error == NameResolver::NoError)
            answer = t;
        wait.quit();
    });
    // Cancel on the panel cancels this lookup by its id; shown records whether the panel must be
    // hidden afterwards.
    const bool shown = busy && busy->showBusy(busyText, [this, id] { m_resolver.cancel(id); });
    // Published so abortForShutdown can cancel the lookup and end the loop.
    m_wait = &wait;
    m_waitId = id;
    // exec is skipped when the answer has already come in or shutdown has begun, since no later
    // quit would end the loop.
    if (!done && !m_shuttingDown)
        wait.exec();
    // Cleared before the loop is destroyed, so abortForShutdown never touches a dead QEventLoop.
    m_wait = nullptr;
    m_waitId = 0;
    if (shown)
        busy->hideBusy();
    // Shutdown wins over any answer that may have arrived.
    if (m_shuttingDown)
        return std::nullopt;
    return answer;
}

std::optional<QString> ProxyListCommandsUi::domainOf(const QString& address)
{
    // With the domain check off, no lookup is made and the domain is "Unknown!".
    if (!definerSettings().checkProxyDomain)
        return kUnknown;
    const std::optional<QString> name = lookUp(true, address, QStringLiteral("Checking Domain!"));
    if (!name)
        return std::nullopt;
    // A failed reverse lookup returns "", which becomes "Unknown!". nullopt only means shutdown,
    // and callers then leave the row as it is.
    return name->isEmpty() ? kUnknown : *name;
}

void ProxyListCommandsUi::addProxy(AddMode mode)
{
    // The panel must be free before the dialog opens, because a lookup follows it.
    if (m_busy || m_shuttingDown || !panelFree())
        return;
    BusyScope scope(m_busy);
    TfrmProxyEdit dialog(mode == AddMode::Domain ? TfrmProxyEdit::Mode::Domain : TfrmProxyEdit::Mode::Address,
                         m_window);
    if (m_prompts.runModal(dialog) != int(ModalResult::Ok) || m_shuttingDown)
        return;
    const QString address = dialog.address();
    const QString port = dialog.port();
    ProxyTargetList& list = target();
    if (IsIPv4Address(QStringView(address))) {
        // An IPv4 row is added at once with a placeholder Domain, "Unknown!" in the wizard's list
        // or " " in the main list. The reverse lookup then fills in Domain and Country.
        const int row = list.addRow(address, port, list.isWizard() ? kUnknown : QStringLiteral(" "));
        const std::optional<QString> domain = domainOf(address);
        if (!domain)
            return;
        list.setDomain(row, *domain, countryOfDomain(*domain));
    } else {
        // A host name row starts with an empty address and the name as Domain. m_pendingList and
        // m_pendingRow let a shutdown during the lookup remove this row.
        const int row = list.addRow(QString(), port, address);
        m_pendingList = &list;
        m_pendingRow = row;
        const std::optional<QString> ip = lookUp(false, address, QStringLiteral("Checking IP!"));
        // Cleared as soon as the lookup returns, so a later shutdown no longer removes the row.
        m_pendingList = nullptr;
        if (!ip)
            return;
        list.setAddress(row, *ip);
        list.setDomain(row, address, countryOfDomain(address));
        // An answer that is not IPv4 (including "" from a failed lookup) is reported, and the row
        // is removed.
        if (!IsIPv4Address(QStringView(*ip))) {
            m_prompts.error(QStringLiteral("IP Address of the domain name could not be found!"));
            list.removeRow(row);
        }
    }
    // Reached only when the command runs to its end; shutdown returns skip it.
    list.commandDone();
}

void ProxyListCommandsUi::editProxy()
{
    if (m_busy || m_shuttingDown)
        return;
    ProxyTargetList& list = target();
    // The row number is taken before the dialog and reused after it, while m_busy holds back the
    // other commands.
    const int row = list.selectedRow();
    if (row < 0 || !panelFree())
        return;
    BusyScope scope(m_busy);
    TfrmProxyEdit dialog(TfrmProxyEdit::Mode::Address, m_window);
    dialog.setValues(list.address(row), list.port(row));
    if (m_prompts.runModal(dialog) != int(ModalResult::Ok) || m_shuttingDown)
        return;
    const QString address = dialog.address();
    // editRow marks the row unchecked again; its domain is then looked up anew.
    list.editRow(row, address, dialog.port());
    const std::optional<QString> domain = domainOf(address);
    if (!domain)
        return;
    list.setDomain(row, *domain, countryOfDomain(*domain));
}

void ProxyListCommandsUi::loadFromFile()
{
    if (m_busy || m_shuttingDown)
        return;
    QString path;
    {
        // The scope covers only the file prompt. It must end before handOver, which returns at
        // once while m_busy is set.
        BusyScope scope(m_busy);
        path = m_prompts.openFile(QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    }
    if (path.isEmpty() || m_shuttingDown)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompts.error(QStringLiteral("Could not read ") + path + QStringLiteral("!"));
        return;
    }
    // Checked before readAll; for example, a 300 MiB file is refused without being read.
    if (file.size() > kMaxListFileBytes) {
        m_prompts.error(path + QStringLiteral(" is too large to be a proxy list!"));
        return;
    }
    const QByteArray bytes = file.readAll();
    handOver(ProxyListCommands::pairsFromFile(bytes));
}

void ProxyListCommandsUi::loadFromClipboard(std::optional<QString> dropped)
{
    if (m_busy || m_shuttingDown)
        return;
    // Dropped text takes the place of the clipboard; empty text does nothing.
    const QString text = dropped ? *dropped : QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    handOver(ProxyListCommands::pairsFromText(text));
}

void ProxyListCommandsUi::handOver(const QList<HostAndPort>& pairs)
{
    if (pairs.isEmpty() || m_busy || m_shuttingDown)
        return;
    ProxyTargetList& list = target();
    // The wizard's list takes pairs unresolved, with placeholder Domain and Country, and skips the
    // dialog.
    if (list.isWizard()) {
        for (const HostAndPort& p : pairs)
            list.appendLoaded({p.host, p.port, kUnknown, QStringLiteral(" ")});
        list.commandDone();
        return;
    }
    BusyScope scope(m_busy);
    TfrmLoadProxyList dialog(m_resolver, definerSettings(), m_prompts, m_window);
    // Hosts and Ports are parallel lists: entry i of each comes from pair i.
    dialog.Hosts.reserve(pairs.size());
    dialog.Ports.reserve(pairs.size());
    for (const HostAndPort& p : pairs) {
        dialog.Hosts << p.host;
        dialog.Ports << p.port;
    }
    if (runLoadDialog(dialog) == int(ModalResult::Ok) && !m_shuttingDown)
        ProxyListCommands::appendNew(m_list, dialog.rows());
}

int ProxyListCommandsUi::runLoadDialog(TfrmLoadProxyList& dialog)
{
    // Held while the dialog is modal, so openDialog and abortForShutdown can reach it. The
    // QPointer becomes null if the dialog is deleted.
    m_dialog = &dialog;
    const int result = m_prompts.runModal(dialog);
    m_dialog = nullptr;
    return result;
}

void ProxyListCommandsUi::removeSelected()
{
    if (m_busy || m_shuttingDown)
        return;
    ProxyTargetList& list = target();
    // Rows come in ascending order.
    const QList<int> rows = list.selectedRows();
    if (rows.isEmpty())
        return;
    BusyScope scope(m_busy);
    if (!m_prompts.confirm(rows.size() == 1 ? QStringLiteral("Do you want to remove selected proxy?")
                                            : QStringLiteral("Do you want to remove selected proxies?")))
        return;
    // Rows are removed from the last to the first so a removal never shifts a row still to be
    // removed; with 2 and 5 selected, 5 goes first, then 2.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int row = *it;
        // A row that is no longer within the list is skipped.
        if (row >= list.rowCount())
            continue;
        if (!list.isWizard()) {
            // The main list alone asks again for favourites. Declining keeps that row, and the
            // loop goes on with the others.
            const ProxyRecord& record = m_list.record(row);
            if (m_favorites.contains(record.favoriteLine())
                && !m_prompts.confirm(QStringLiteral("Proxy [") + record.Address + QLatin1Char(':') + record.Port
                                      + QStringLiteral("] is in your favorite proxy list! Do you want to remove it?")))
                continue;
        }
        list.removeRow(row);
    }
}

void ProxyListCommandsUi::removeAll()
{
    if (m_busy || m_shuttingDown)
        return;
    BusyScope scope(m_busy);
    // Clears whichever list target() gives, the wizard's one included.
    if (m_prompts.confirm(QStringLiteral("All proxies will be deleted! Are you sure?")))
        target().clear();
}

void ProxyListCommandsUi::removeWithStatus(int status)
{
    if (m_busy || m_shuttingDown)
        return;
    // Always works on the main list, without a confirmation.
    ProxyListCommands::removeWithStatus(m_list, ProxyStatus(status));
}

void ProxyListCommandsUi::copy(CopyWhat what)
{
    // Only the main list's focused row is copied. It needs no busy check, since it opens nothing
    // modal.
    const int row = m_list.selectedRow();
    if (row < 0)
        return;
    const ProxyRecord& r = m_list.record(row);
    QString text;
    switch (what) {
    case CopyWhat::Address: text = r.Address; break;
    case CopyWhat::Port: text = r.Port; break;
    case CopyWhat::AddressAndPort: text = r.Address + QLatin1Char(':') + r.Port; break;
    }
    QGuiApplication::clipboard()->setText(text);
}

void ProxyListCommandsUi::useSelectedProxy()
{
    if (m_busy || m_shuttingDown)
        return;
    const int row = m_list.selectedRow();
    if (row < 0)
        return;
    // Copied, since the dialog below runs before the record is used.
    const ProxyRecord record = m_list.record(row);
    // The status code indexes ProxyStatusTable. Anonymous has no messageKey, so no question is
    // asked for it.
    const char* key = ProxyStatusTable[size_t(m_list.status(row))].messageKey;
    if (key && !DontShowAgain(m_store, QLatin1String(key))) {
        BusyScope scope(m_busy);
        const SpecialMessageAnswer answer = ShowSpecialMessage(m_prompts, QLatin1String(key), m_window);
        // The don't-show choice is stored even when the answer is no.
        SetDontShowAgain(m_store, QLatin1String(key), answer.dontShow);
        if (!answer.yes || m_shuttingDown)
            return;
    }
    if (setNextHop)
        setNextHop(record.Address + QLatin1Char(':') + record.Port, record.Domain);
}

void ProxyListCommandsUi::addToFavorites()
{
    if (m_busy || m_shuttingDown)
        return;
    // All selected rows are added, but removal below takes only the focused row.
    ProxyListCommands::addToFavorites(m_list, m_favorites, m_list.selectedRows());
}

void ProxyListCommandsUi::removeFromFavorites()
{
    if (m_busy || m_shuttingDown)
        return;
    // Removing a favourite never changes the proxy in use.
    ProxyListCommands::removeFromFavorites(m_list, m_favorites, m_list.selectedRow());
}

void ProxyListCommandsUi::btnMenuClick()
{
    if (m_busy || m_shuttingDown)
        return;
    // An empty list gets an error instead of a menu.
    if (m_list.rowCount() == 0) {
        m_prompts.error(QStringLiteral("Proxy list is empty! Please use add button!"));
        return;
    }
    if (m_list.selectedRows().isEmpty())
        m_list.selectRow(0);
    m_menus.popUpFrom(m_menus.ProxyListMenu, m_menus.btnMenu);
}

void ProxyListCommandsUi::btnFavoritesClick()
{
    if (m_busy || m_shuttingDown)
        return;
    QMenu* menu = m_menus.FavoritesMenu;
    // Rebuilt on each click from the current favourites. clear drops the previous entries, so
    // connections do not pile up.
    menu->clear();
    QAction* organize = menu->addAction(QStringLiteral("Organize Favorites"));
    organize->setObjectName(QStringLiteral("miOrganizeFavorites"));
    connect(organize, &QAction::triggered, this, &ProxyListCommandsUi::organizeFavorites);
    menu->addSeparator();
    for (const QString& line : m_favorites.lines()) {
        QAction* entry = menu->addAction(line);
        // Each entry captures its own line.
        connect(entry, &QAction::triggered, this, [this, line] { chooseFavorite(line); });
    }
    m_menus.popUpFrom(menu, m_menus.btnFavorites);
}

void ProxyListCommandsUi::btnManipulateClick()
{
    if (m_busy || m_shuttingDown)
        return;
    m_menus.popUpFrom(m_menus.AddProxyMenu, m_menus.btnManipulate);
}

void ProxyListCommandsUi::chooseFavorite(const QString& line)
{
    if (m_busy || m_shuttingDown)
        return;
    {
        BusyScope scope(m_busy);
        if (!m_prompts.confirm(QStringLiteral("[ ") + line + QStringLiteral(" ]|Do you want to use this proxy?"), true)
            || m_shuttingDown)
            return;
    }
    // The line is split into ip, port and domain, and the hop is set as "ip:port".
    const DefinedProxy favorite = ProxyListCommands::splitFavoriteLine(line);
    if (setNextHop)
        setNextHop(favorite.ip + QLatin1Char(':') + favorite.port, favorite.domain);
}

void ProxyListCommandsUi::organizeFavorites()
{
    if (m_busy || m_shuttingDown)
        return;
    BusyScope scope(m_busy);
    TfrmLoadProxyList dialog(m_resolver, definerSettings(), m_prompts, m_window);
    QList<DefinedProxy> rows;
    for (const QString& line : m_favorites.lines())
        rows << ProxyListCommands::splitFavoriteLine(line);
    // The dialog starts from the current favourites, one row per line.
    dialog.useForFavorites(rows);
    if (runLoadDialog(dialog) != int(ModalResult::Ok) || m_shuttingDown)
        return;
    // On OK the favourites are replaced with the dialog's rows; if none are left,
    // onFavoritesEmptied runs.
    ProxyListCommands::replaceFavorites(m_list, m_favorites, dialog.rows());
    if (m_favorites.isEmpty() && onFavoritesEmptied)
        onFavoritesEmptied();
}

void ProxyListCommandsUi::sortList(int order)
{
    if (m_busy || m_shuttingDown)
        return;
    m_list.sortBy(ProxySortOrder(order));
    // After a sort the view starts again at the first row.
    m_view.scrollToTop();
}

} // namespace cloakly
