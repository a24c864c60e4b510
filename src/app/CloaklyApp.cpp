#include "app/CloaklyApp.h"

#include "app/SignalBridge.h"
#include "core/Settings.h"
#include "core/ui/ProgramLife.h"
#include "core/ui/QtUserPrompts.h"
#include "core/ui/TfrmMain.h"
#include "core/ui/TrayController.h"
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListFile.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ui/ProxyListView.h"
#include "proxy_server/TCKHttpProxy.h"

#include <QLayout>
#include <QLineEdit>

namespace cloakly {

CloaklyApp::CloaklyApp(const QString& programDir, UserPrompts* prompts)
    : m_programDir(programDir)
    , m_settings(std::make_unique<Settings>())
    , m_frame(std::make_unique<TfrmMain>())
    , m_favorites(std::make_unique<FavoriteProxyList>())
{
    if (!prompts) {
        m_ownPrompts = std::make_unique<QtUserPrompts>(m_frame.get());
        prompts = m_ownPrompts.get();
    }
    m_prompts = prompts;
    m_engine = new TCKHttpProxy(m_frame.get());
    composeProxyList();

    m_tray = new TrayController(*m_frame->TrayMenu, m_frame.get());
    m_tray->favoriteLines = [this] { return m_favorites->lines(); };

    LifeHooks hooks;
    hooks.loadFavorites = [this] {
        *m_favorites = FavoriteProxyList::load(m_programDir + QLatin1String(FavoriteProxyList::FileName));
    };
    hooks.loadProxyList = [this] {
        m_proxyList->setRecords(ProxyListFile::load(m_programDir + QLatin1String(ProxyListFile::FileName)));
    };
    hooks.saveProxyList = [this] {
        return ProxyListFile::save(m_programDir + QLatin1String(ProxyListFile::FileName), m_proxyList->records());
    };
    hooks.saveFavorites = [this] {
        return m_favorites->save(m_programDir + QLatin1String(FavoriteProxyList::FileName));
    };
    // Until the relay policy takes over, start-up starts the engine directly
    // on the configured port.
    hooks.startProxy = [this] {
        bool ok = false;
        const int port = m_frame->ProxyPortEdit->text().trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return;
        m_engine->setPort(port);
        const QString error = m_engine->Start();
        if (!error.isEmpty())
            m_prompts->error(error);
        else
            m_frame->setStatusText(0, QStringLiteral(" Proxy ON!"));
    };
    m_life = new ProgramLife(*m_frame, programDir, *m_prompts, *m_settings, std::move(hooks));
    m_tray->onDoubleClick = [this] { m_life->ShowFromTray(); };
    m_signals = std::make_unique<SignalBridge>([this] { m_life->miCloseClick(); });
}

CloaklyApp::~CloaklyApp()
{
    m_signals.reset();
    m_frame.reset();
}

void CloaklyApp::composeProxyList()
{
    m_proxyList = new ProxyListModel(m_frame.get());
    QWidget* sheet = m_frame->page(QStringLiteral("AnalyzerSheet"));
    m_proxyListView = new ProxyListView(*m_proxyList, sheet);
    sheet->layout()->addWidget(m_proxyListView);
}

bool CloaklyApp::start()
{
    m_tray->show();
    if (m_life->start())
        m_frame->show();
    return true;
}

} // namespace cloakly
