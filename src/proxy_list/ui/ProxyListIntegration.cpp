/*
 * Builds the proxy list page and wires it into the program. The model, view and menus go on the
 * analyzer sheet, the loader settings page supplies the commands' lookup settings, and the
 * extractor's harvested pairs reach the commands. It sets the life hooks that load and save the
 * list and the favourites, and the shutdown hook that aborts both the extractor and the commands.
 * connectRelay and setBusyDisplay fill the remaining seams after construction.
 */
#include "proxy_list/ui/ProxyListIntegration.h"

#include "acquisition/ui/ProxyExtractorUi.h"
#include "acquisition/ui/ProxyLoaderSettingsPage.h"
#include "core/ConfigStore.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/ProgramSetupSheet.h"
#include "core/ui/TfrmMain.h"
#include "core/ui/TrayController.h"
#include "net/NameResolver.h"
#include "net/SplitUrl.h"
#include "platform/InternetOptions.h"
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyAddressParser.h"
#include "proxy_list/ProxyListFile.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ui/ProxyListCommandsUi.h"
#include "proxy_list/ui/ProxyListMenus.h"
#include "proxy_list/ui/ProxyListView.h"
#include "proxy_server/RelayPolicy.h"
#include "proxy_server/ui/RelayPolicyUi.h"

#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

namespace cloakly {

namespace {

// The proxy of the system's LAN connection when one is switched on there
// ("host:port", or "http=host:port;..." per scheme); empty for direct.
std::pair<QString, quint16> lanProxy()
{
    const std::optional<InternetOptions::Connection> lan = InternetOptions().query(QStringLiteral("LAN"));
    // Without a LAN entry, or with its proxy flag off, the result is an empty pair (direct).
    if (!lan || !(lan->flags & InternetOptions::kProxyTypeProxy))
        return {};
    QString server = lan->proxyServer.trimmed();
    // In the per-scheme form only the http= entry is kept, and the last one wins.
    // "http=a:80;https=b:443" gives "a:80"; with no http= entry the server stays empty.
    if (server.contains(QLatin1Char('='))) {
        const QStringList entries = server.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        server.clear();
        for (const QString& e : entries) {
            if (e.trimmed().startsWith(QLatin1String("http="), Qt::CaseInsensitive))
                server = e.trimmed().mid(5);
        }
    }
    const HostAndPort hp = splitHostPort(server);
    const std::optional<quint16> port = PortNumber(hp.port);
    // An empty host or a port that does not parse gives the empty pair.
    if (hp.host.isEmpty() || !port)
        return {};
    return {hp.host, *port};
}

} // namespace

ProxyListIntegration::ProxyListIntegration(const Parts& parts, LifeHooks& hooks)
    : m_store(std::make_unique<ConfigStore>(parts.programDir + QLatin1String("Program.Cfg")))
    , m_resolver(std::make_unique<SystemNameResolver>())
{
    TfrmMain& frame = parts.frame;
    m_model = new ProxyListModel(&frame);
    QWidget* sheet = frame.page(QStringLiteral("AnalyzerSheet"));
    m_view = new ProxyListView(*m_model, sheet);
    sheet->layout()->addWidget(m_view);
    m_menus = new ProxyListMenus(sheet);

    QWidget* loaderSheet = frame.SetupSheetTree->page(QStringLiteral("ProxyLoaderSheet"));
    m_loaderPage = new ProxyLoaderSettingsPage(loaderSheet, &frame);
    m_loaderPage->bindSettings(parts.settings);

    m_commands = new ProxyListCommandsUi(
        {*m_menus, *m_model, *m_view, parts.favorites, *m_resolver, parts.prompts, *m_store, &frame}, &frame);
    // Read at every call, so changes on the settings page apply to the next lookup.
    m_commands->definerSettings = [this] { return m_loaderPage->current(); };

    m_extractor = new ProxyExtractorUi(
        {frame, m_menus->ProxyTestButtonsPanel, parts.prompts, parts.settings, parts.programDir}, &frame);
    QObject::connect(m_menus->btnExtract, &QPushButton::clicked, m_extractor,
                     [this] { m_menus->popUpFrom(m_extractor->ProxyExtractorMenu, m_menus->btnExtract); });
    // A list command may hold its dialog open when a harvest ends: the pairs
    // wait for it rather than being dropped.
    m_extractor->handOver = [this](const QList<HostAndPort>& pairs) { handOverWhenFree(pairs); };
    m_extractor->lanProxy = [] { return lanProxy(); };

    parts.tray.onOrganizeFavorites = [this] { m_commands->organizeFavorites(); };
    parts.tray.onFavoriteChosen = [this](const QString& line) { m_commands->chooseFavorite(line); };
    // After the drop has returned: a modal dialog inside the drop would hold
    // the source application's drag.
    frame.onTextDropped = [this, &frame](const QString& text) {
        QTimer::singleShot(0, m_commands, [this, &frame, text] {
            // A drop is ignored while a command is busy, or when wizardDrop takes the text.
            // Otherwise the analyzer page is shown and the text is loaded as if it came from the
            // clipboard.
            if (m_commands->busyNow() || (wizardDrop && wizardDrop(text)))
                return;
            frame.showPage(QStringLiteral("AnalyzerSheet"));
            m_commands->loadFromClipboard(text);
        });
    };

    const QString listPath = parts.programDir + QLatin1String(ProxyListFile::FileName);
    const QString favoritesPath = parts.programDir + QLatin1String(FavoriteProxyList::FileName);
    FavoriteProxyList& favorites = parts.favorites;
    hooks.loadFavorites = [&favorites, favoritesPath] { favorites = FavoriteProxyList::load(favoritesPath); };
    hooks.loadProxyList = [this, listPath] { m_model->setRecords(ProxyListFile::load(listPath)); };
    hooks.saveProxyList = [this, listPath] {
        // When heldAside gives a list, that list is saved instead of the model's records.
        const QList<ProxyRecord>* aside = heldAside ? heldAside() : nullptr;
        return ProxyListFile::save(listPath, aside ? *aside : m_model->records());
    };
    hooks.saveFavorites = [&favorites, favoritesPath] { return favorites.save(favoritesPath); };
    hooks.abortListCommands = [this] {
        // Set first, so pending handOverWhenFree retries stop.
        m_shuttingDown = true;
        m_extractor->abortForShutdown();
        m_commands->abortForShutdown();
    };
}

ProxyListIntegration::~ProxyListIntegration() = default;

void ProxyListIntegration::handOverWhenFree(const QList<HostAndPort>& pairs)
{
    if (m_shuttingDown)
        return;
    if (m_commands->busyNow()) {
        // Retried every 200 ms until the commands are free. The timer's context is m_commands, so
        // no retry runs once that object is gone.
        QTimer::singleShot(200, m_commands, [this, pairs] { handOverWhenFree(pairs); });
        return;
    }
    m_commands->handOver(pairs);
}

void ProxyListIntegration::connectRelay(RelayPolicy& relay, RelayPolicyUi& relayUi)
{
    // relay is captured by reference and must outlive the commands.
    m_commands->setNextHop = [&relay](const QString& hostPort, const QString& domain) {
        relay.SetNextHop(hostPort, domain);
    };
    m_commands->onFavoritesEmptied = [&relayUi] {
        // Rotation is touched only when it is on.
        if (!relayUi.cbRotateProxy->isChecked())
            return;
        relayUi.cbRotateProxy->setChecked(false);
        // Called by hand, because setChecked does not emit clicked.
        relayUi.cbRotateProxyClick();
    };
}

void ProxyListIntegration::setBusyDisplay(BusyDisplay* busy)
{
    // nullptr makes lookups run with no panel and leaves panelFree always true.
    m_commands->busy = busy;
}

} // namespace cloakly
