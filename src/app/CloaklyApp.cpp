/*
 * Composes the whole program: it creates the shared services, builds each feature's integration,
 * wires their callbacks into one another, and binds their controls to the settings file. It
 * gathers the start-up and shutdown steps into a LifeHooks value. The order of construction
 * follows the dependencies, so each step uses only objects built before it. The hooks are moved
 * into ProgramLife, which is created last and then drives loading, start-up and closing. Many
 * callbacks reach m_life or other members through this, so they work only once the constructor has
 * finished. start then shows the tray and lets ProgramLife decide whether the main window appears.
 */
#include "app/CloaklyApp.h"

#include "app/SignalBridge.h"
#include "app/WizardComposition.h"
#include "acquisition/ui/TfrmWizard.h"
#include "analysis/ui/AnalysisIntegration.h"
#include "analysis/ui/ProxyAnalysisUi.h"
#include "browser/ui/BrowserIntegration.h"
#include "privacy/ui/PrivacyIntegration.h"
#include "proxy_list/ui/ProxyListCommandsUi.h"
#include "tools/ui/BandwidthMonitorToggle.h"
#include "tools/ui/TfrmBandWidthMonitor.h"
#include "tools/ui/TfrmWhoIsTraceRoute.h"
#include "update/ui/UpdateIntegration.h"
#include "core/Settings.h"
#include "core/HotKeyCode.h"
#include "core/ui/BlinkService.h"
#include "core/ui/HelpPages.h"
#include "core/ui/HistoryLog.h"
#include "core/ui/TfrmMailToKestrune.h"
#include "core/ui/HotKeyController.h"
#include "core/ui/HotKeyEdit.h"
#include "core/ui/PopUpNotifier.h"
#include "core/ui/ProgramSetupSheet.h"
#include "platform/GlobalHotKeys.h"
#include "core/ui/ProgramLife.h"
#include "core/ui/QtUserPrompts.h"
#include "core/ui/TfrmMain.h"
#include "core/ui/TrayController.h"
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListModel.h"
#include "acquisition/ui/ProxyExtractorUi.h"
#include "proxy_list/ui/ProxyListIntegration.h"
#include "filters/HeaderModifiers.h"
#include "filters/HtmlModifiers.h"
#include "filters/UrlLists.h"
#include "filters/ui/HeaderModifierPage.h"
#include "filters/ui/HtmlModifierPage.h"
#include "filters/ui/TfrmURLList.h"
#include "proxy_server/TProxyClient.h"
#include "platform/Clock.h"
#include "proxy_server/AccessRules.h"
#include "proxy_server/ProxyMonitorModel.h"
#include "proxy_server/ui/AccessRulesPage.h"
#include "proxy_server/RelayPolicy.h"
#include "proxy_server/TCKHttpProxy.h"
#include "proxy_server/ui/RelayPolicyUi.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <QLayout>
#include <QLineEdit>

namespace cloakly {

CloaklyApp::CloaklyApp(const QString& programDir, UserPrompts* prompts)
    : m_programDir(programDir)
    , m_settings(std::make_unique<Settings>())
    , m_frame(std::make_unique<TfrmMain>())
    , m_favorites(std::make_unique<FavoriteProxyList>())
    , m_clock(std::make_unique<SystemClock>())
{
    // With no prompts supplied, the app makes and owns its own QtUserPrompts on the main frame; a
    // supplied one is used as it is and is not owned.
    if (!prompts) {
        m_ownPrompts = std::make_unique<QtUserPrompts>(m_frame.get());
        prompts = m_ownPrompts.get();
    }
    m_prompts = prompts;
    m_engine = new TCKHttpProxy(m_frame.get());
    m_tray = new TrayController(*m_frame->TrayMenu, m_frame.get());
    // The tray asks for the favourite lines each time it needs them, so it always sees the current
    // list.
    m_tray->favoriteLines = [this] { return m_favorites->lines(); };

    // Every compose step and integration adds its hooks here. The value is moved into ProgramLife
    // below, so all of them must come before that.
    LifeHooks hooks;
    m_lists = std::make_unique<ProxyListIntegration>(
        ProxyListIntegration::Parts{*m_frame, *m_settings, *m_prompts, *m_favorites, *m_tray, m_programDir}, hooks);
    m_proxyList = &m_lists->model();
    // Shell services come first because composeRelayPolicy wires the hot-key controller and pop-up
    // notifier created here, and the analysis integration needs m_blink.
    composeShellServices(hooks);
    composeRelayPolicy(hooks);
    // Access rules set callbacks on m_relay, so they must follow composeRelayPolicy.
    composeAccessRules(hooks);
    composeFilters(hooks);
    m_browser = std::make_unique<BrowserIntegration>(*m_frame, *m_settings, *m_prompts, m_programDir, *m_help, hooks);
    m_analysis = std::make_unique<AnalysisIntegration>(
        AnalysisIntegration::Parts{*m_frame, *m_settings, *m_prompts, *m_proxyList, m_lists->menus(), *m_blink, *m_clock,
                                   m_programDir},
        hooks);
    composeNetworkTools(hooks);
    m_privacy = std::make_unique<PrivacyIntegration>(*m_frame, *m_settings, *m_prompts, m_programDir, hooks);
    // Relay wiring for the lists waits until both m_relay and m_relayUi exist.
    m_lists->connectRelay(*m_relay, *m_relayUi);
    // The analyzer's progress panel doubles as the list commands' busy display when no run is
    // using it.
    m_lists->setBusyDisplay(&m_analysis->analyzer());
    m_wizard = std::make_unique<WizardComposition>(
        WizardComposition::Parts{*m_frame, *m_prompts, *m_lists, *m_analysis, *m_relay, *m_relayUi, *m_privacy,
                                 [this]() -> ConfigStore& { return m_life->store(); }, m_programDir},
        hooks);
    m_update = std::make_unique<UpdateIntegration>(
        UpdateIntegration::Parts{*m_frame, *m_prompts, ProgramLife::versionText(),
                                 [this] { m_life->miCloseClick(); },  // as the tray's "Exit"
                                 {}, {}, [this] { return m_life->startupTimer().isActive(); }},
        hooks);
    // From here on, the local hooks value has been moved from and must not be used.
    m_life = new ProgramLife(*m_frame, programDir, *m_prompts, *m_settings, std::move(hooks));
    m_tray->onDoubleClick = [this] { m_life->ShowFromTray(); };
    // Created last, so a termination signal can reach the close path only once m_life exists. The
    // signal closes the program the same way the tray's Exit does.
    m_signals = std::make_unique<SignalBridge>([this] { m_life->miCloseClick(); });
}

CloaklyApp::~CloaklyApp()
{
    // The signal bridge goes first, so no close request can arrive while the rest is torn down.
    m_signals.reset();
    // The hot-key controller (a child of the frame) releases its keys first.
    m_frame.reset();
    // m_hotKeys must outlive the frame, because the controller was given a reference to it and
    // uses it while releasing its keys.
    m_hotKeys.reset();
}

void CloaklyApp::composeNetworkTools(LifeHooks& hooks)
{
    ProxyListCommandsUi& commands = m_lists->commands();
    commands.onWhois = [this] {
        // With nothing selected, the row is -1 and an empty domain is passed on.
        const int row = m_proxyList->selectedRow();
        TfrmWhoIsTraceRoute::miWhoisInfoClick(*m_prompts, m_frame.get(),
                                              row >= 0 ? m_proxyList->record(row).Domain : QString());
    };
    commands.onTraceRoute = [this] {
        const int row = m_proxyList->selectedRow();
        TfrmWhoIsTraceRoute::miTraceRouteClick(*m_prompts, m_frame.get(),
                                               row >= 0 ? m_proxyList->record(row).Address : QString());
    };
    m_bandwidth = new BandwidthMonitorToggle(*m_frame, *m_engine, *m_clock,
                                             [this]() -> ConfigStore& { return m_life->store(); });
    // Shutdown closes the bandwidth monitor through this hook.
    hooks.closeToolWindows = [this] { m_bandwidth->closeForShutdown(); };
}

void CloaklyApp::composeShellServices(LifeHooks& hooks)
{
    m_popUp = new PopUpNotifier(m_frame.get());
    m_blink = new BlinkService(m_frame.get());
    m_hotKeys = GlobalHotKeys::create();
    ProgramSetupSheet& setup = *m_frame->SetupSheetTree;
    m_hotKeyController = new HotKeyController(setup.ProxyChangerHotKey, setup.ProxyLoaderHotKey, *m_hotKeys,
                                              *m_prompts, m_frame.get());
    // Hot keys are stored as their integer code written as text; a non-numeric stored value reads
    // as 0 through toInt.
    m_settings->bind(sections::ProgramSetup, "Favorite_HotKey",
                     [&setup] { return QString::number(setup.ProxyChangerHotKey->code()); },
                     [&setup](const QString& v) { setup.ProxyChangerHotKey->setCode(v.toInt()); });
    m_settings->bind(sections::ProgramSetup, "ProxyLoader_HotKey",
                     [&setup] { return QString::number(setup.ProxyLoaderHotKey->code()); },
                     [&setup](const QString& v) { setup.ProxyLoaderHotKey->setCode(v.toInt()); });
    m_help = std::make_unique<HelpPages>();
    auto onAction = [this](const char* name, std::function<void()> handler) {
        // Actions are found by object name. The frame is the connection context, so the connection
        // ends when the frame is destroyed.
        QObject::connect(m_frame->action(QLatin1String(name)), &QAction::triggered, m_frame.get(), std::move(handler));
    };
    onAction("miQuickStart", [this] { m_help->openTopic(HelpPages::kHowCanIStart); });
    onAction("miWhatIsCloakly", [this] { m_help->openTopic(HelpPages::kWhatIsCloakly); });
    onAction("miWhatsNew", [this] { m_help->openTopic(HelpPages::kWhatsNew); });
    onAction("miHelpContents", [this] { m_help->openContents(); });
    onAction("miGoToHelpForums", [this] { m_help->openForum(); });
    onAction("miSendQuestions",
             [this] { TfrmMailToKestrune::sendToSupport(*m_prompts, QStringLiteral("SUPPORT!"), m_frame.get()); });
    onAction("miSendComments",
             [this] { TfrmMailToKestrune::sendToSupport(*m_prompts, QStringLiteral("COMMENTS!"), m_frame.get()); });

    // Registration is left to start-up through the hook rather than done during composition.
    hooks.registerHotKey = [this](int code) { return m_hotKeyController->registerAtStartup(code); };
    hooks.hotKeyText = [](int code) { return HotKeyCode::text(code); };
}

void CloaklyApp::composeRelayPolicy(LifeHooks& hooks)
{
    m_monitor = new ProxyMonitorModel(m_frame.get());
    m_relay = new RelayPolicy(*m_engine, *m_proxyList, *m_monitor, *m_clock, m_frame.get());
    m_relay->favoriteLines = [this] { return m_favorites->lines(); };
    m_relay->addHistoryEntry = [this](const QString& client, const QString& url) {
        m_frame->History->AddHistoryEntry(client, url);
    };
    m_relay->showPopup = [this](const QString& text, int timeoutMs) { m_popUp->ShowPopup(text, timeoutMs); };
    m_hotKeyController->onProxyChanger = [this] { m_relay->ProxyChangerHotKeyPressed(); };
    // The loader hot key first brings the window back from the tray, then extracts proxies from
    // the browser page.
    m_hotKeyController->onProxyLoader = [this] {
        m_life->ShowFromTray();
        m_lists->extractor().extractFromBrowserPage();
    };
    m_relayUi = new RelayPolicyUi(*m_frame, *m_relay, *m_monitor, *m_prompts, m_frame.get());

    using namespace sections;
    // The active next hop is only written out; with an empty setter it is never read back.
    // restoreNextHop rebuilds it from LastDefaultProxyIP and LastDefaultProxyURL instead.
    m_settings->bind(ProxySetup, "DefaultProxyIP", [this] { return m_relay->ActiveNextHop; }, {});
    m_settings->bind(ProxySetup, "LastDefaultProxyIP", [this] { return m_relay->SelectedProxy; },
                     [this](const QString& v) { m_relay->SelectedProxy = v; });
    m_settings->bind(ProxySetup, "LastDefaultProxyURL", [this] { return m_relay->SelectedProxyDomain; },
                     [this](const QString& v) { m_relay->SelectedProxyDomain = v; });
    m_settings->bindBool(ProxySetup, "RotateProxy", [this] { return m_relayUi->cbRotateProxy->isChecked(); },
                         [this](bool on) { m_relayUi->cbRotateProxy->setChecked(on); });
    m_settings->bind(ProxySetup, "ProxyCountEdit", [this] { return m_relayUi->ProxyCountEdit->text(); },
                     [this](const QString& v) { m_relayUi->ProxyCountEdit->setText(v); });
    m_settings->bindBool(ProgramSetup, "ShowWarningBox", [this] { return m_relayUi->cbShowWarningBox->isChecked(); },
                         [this](bool on) { m_relayUi->cbShowWarningBox->setChecked(on); });
    m_settings->bindBool(ProgramSetup, "DirectConnection", [this] { return m_relay->DirectConnection; },
                         [this](bool on) { m_relay->DirectConnection = on; });

    hooks.startProxy = [this] { m_relayUi->miStartProxyClick(); };
    hooks.restoreNextHop = [this] {
        // The stored proxy is restored first, and then the remembered direct or remote choice is
        // applied on top of it.
        m_relay->SetNextHop(m_relay->SelectedProxy, m_relay->SelectedProxyDomain);
        if (m_relay->DirectConnection)
            m_relay->miDoNotUseRemoteProxyClick();
        else
            m_relay->miUseRemoteProxyClick();
    };
}

void CloaklyApp::composeAccessRules(LifeHooks& hooks)
{
    m_accessRules = std::make_unique<AccessRules>();
    m_accessPage = new AccessRulesPage(m_frame->page(QStringLiteral("AccessSheet")), *m_accessRules, *m_prompts,
                                       m_frame.get());
    // Only a stored true checks its button; a stored false changes nothing.
    auto bindRadio = [this](const char* key, QRadioButton* button) {
        m_settings->bindBool(sections::ProgramSetup, key, [button] { return button->isChecked(); },
                             [button](bool on) {
                                 if (on)
                                     button->setChecked(true);
                             });
    };
    bindRadio("cbNoAccessRules", m_accessPage->cbNoAccessRules);
    bindRadio("cbLimitAccessOnlyThisPC", m_accessPage->cbLimitAccessOnlyThisPC);
    bindRadio("cbLimitAccessOnlyTheseIP", m_accessPage->cbLimitAccessOnlyTheseIP);
    // No separator is inserted here, so m_programDir must already end in one for the file to land
    // in the program folder.
    const QString path = m_programDir + QLatin1String(AccessRules::FileName);
    hooks.loadAccessRules = [this, path] { m_accessPage->loadRules(path); };
    hooks.saveAccessRules = [this, path] { return m_accessPage->saveRules(path); };
    // Each incoming peer is checked against the rules as they stand at the time of the request.
    m_relay->isAccessDenied = [this](const QHostAddress& peer) { return m_accessRules->accessDenied(peer); };
    m_relay->blockedPage = [] { return AccessRules::blockedPage(); };
}

void CloaklyApp::composeFilters(LifeHooks& hooks)
{
    m_urlLists = std::make_unique<UrlLists>();
    hooks.loadUrlLists = [this] { m_urlLists->load(m_life->store()); };

    m_htmlPage = new HtmlModifierPage(m_frame->page(QStringLiteral("HtmlModifySheet")), m_frame.get());
    m_settings->bindBool(sections::HtmlModifiers, "Enabled", [this] { return m_htmlPage->cbHtmlModifier->isChecked(); },
                         [this](bool on) { m_htmlPage->cbHtmlModifier->setChecked(on); });
    static const char* const kModifierKeys[] = {"Modifier-0", "Modifier-1", "Modifier-2", "Modifier-3", "Modifier-4",
                                                "Modifier-5", "Modifier-6", "Modifier-7", "Modifier-8", "Modifier-9"};
    // The loop is bounded by both the page's rows and the ten keys, so any extra rows go unsaved
    // and a shorter page binds fewer keys.
    for (int row = 0; row < m_htmlPage->rowCount() && row < 10; ++row) {
        m_settings->bindBool(sections::HtmlModifiers, kModifierKeys[row], [this, row] { return m_htmlPage->rowTicked(row); },
                             [this, row](bool on) { m_htmlPage->setRowTicked(row, on); });
    }
    // The rule set is copied once per change; each page only reads it.
    auto htmlSettings = std::make_shared<HtmlModifierSettings>(m_htmlPage->settings());
    // Both lambdas keep the shared copy alive, so the engine's callback holds valid settings for
    // as long as it is installed.
    QObject::connect(m_htmlPage, &HtmlModifierPage::settingsChanged, m_frame.get(),
                     [this, htmlSettings] { *htmlSettings = m_htmlPage->settings(); });
    // The version text is converted once and captured by value for every page the engine modifies.
    const QByteArray version = ProgramLife::versionText().toUtf8();
    m_engine->OnRemoteHtml = [htmlSettings, version](TCKHttpProxy&, THttpProxyClient&, QByteArray& body) {
        HttpProxyRemoteHtml(*htmlSettings, version, body);
    };

    m_headerModifiers = std::make_unique<HeaderModifiers>(*m_urlLists);
    m_headerPage = new HeaderModifierPage(m_frame->page(QStringLiteral("HttpHeaderModifySheet")), *m_headerModifiers,
                                          m_frame.get());
    m_headerPage->onEditList = [this](int row) {
        static const UrlListKind kinds[] = {UrlListKind::FakeCookie, UrlListKind::KillCookie, UrlListKind::Kill,
                                            UrlListKind::Redirect, UrlListKind::Alias};
        // Rows 2 to 6 map onto the five list kinds in order: row 2 edits FakeCookie and row 6
        // edits Alias. Any other row opens nothing.
        if (row >= 2 && row <= 6)
            TfrmURLList::editList(*m_urlLists, kinds[row - 2], m_life->store(), *m_prompts, m_frame.get());
    };
    m_settings->bindBool(sections::HeaderModifiers, "Enabled",
                         [this] { return m_headerPage->cbHttpHeaderModifier->isChecked(); },
                         [this](bool on) { m_headerPage->cbHttpHeaderModifier->setChecked(on); });
    static const char* const kHeaderKeys[] = {"Header-0", "Header-1", "Header-2", "Header-3", "Header-4",
                                              "Header-5", "Header-6", "Header-7", "Header-8", "Header-9",
                                              "Header-10", "Header-11", "Header-12"};
    // The same bound as for the HTML rows, here with thirteen keys.
    for (int row = 0; row < m_headerPage->rowCount() && row < 13; ++row) {
        m_settings->bindBool(sections::HeaderModifiers, kHeaderKeys[row], [this, row] { return m_headerPage->rowTicked(row); },
                             [this, row](bool on) { m_headerPage->setRowTicked(row, on); });
    }
    m_relay->applyRequestModifiers = [this](TProxyClient& client, QByteArray& header, QByteArray& host,
                                            QByteArray& hdrHost, QByteArray& returnContent) {
        // Request modifiers get the client's target host alongside the header parts they may
        // rewrite.
        m_headerModifiers->ApplyRequestModifiers(client.TargetHost, header, host, hdrHost, returnContent);
    };
    m_engine->OnRemoteHeaderAvailable = [this](TCKHttpProxy&, THttpProxyClient& client, QByteArray& header) {
        // The engine hands over its base client type, and the code treats every client it reports
        // as a TProxyClient in order to reach the target host.
        m_headerModifiers->HttpProxyRemoteHeaderAvailable(static_cast<TProxyClient&>(client).TargetHost, header);
    };

    // Brings the two modifier pages' enabled states into line after the settings are read.
    hooks.applyOptions = [this] {
        m_htmlPage->cbHtmlModifierClick();
        m_headerPage->cbHttpHeaderModifierClick();
    };
}

bool CloaklyApp::start()
{
    // The tray appears before start-up runs, whether or not the main window is shown afterwards.
    m_tray->show();
    const bool showWindow = m_life->start();
    // A signal during start-up may already have run the shutdown: then there
    // is no message loop to enter.
    if (m_life->closed())
        return false;
    if (showWindow)
        m_frame->show();
    // true tells the caller to enter the message loop.
    return true;
}

} // namespace cloakly
