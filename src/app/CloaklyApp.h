#pragma once

#include <QString>

#include <QByteArray>

#include <memory>

namespace cloakly {

class Clock;
class AnalysisIntegration;
class BrowserIntegration;
class PrivacyIntegration;
class BandwidthMonitorToggle;
class UpdateIntegration;
class WizardComposition;
class AccessRules;
class AccessRulesPage;
class BlinkService;
class FavoriteProxyList;
class GlobalHotKeys;
class HelpPages;
class HeaderModifierPage;
class HeaderModifiers;
class HtmlModifierPage;
class UrlLists;
class HotKeyController;
class PopUpNotifier;
class ProgramLife;
class ProxyListModel;
class ProxyListIntegration;
class ProxyMonitorModel;
class RelayPolicy;
class RelayPolicyUi;
class Settings;
class SignalBridge;
class TCKHttpProxy;
class TfrmMain;
class TrayController;
class UserPrompts;
struct LifeHooks;

// The composition root: builds the main window and the subsystem components,
// wires them together, and runs the program's start.
class CloaklyApp {
public:
    explicit CloaklyApp(const QString& programDir, UserPrompts* prompts = nullptr);
    ~CloaklyApp();

    // Entry steps up to the message loop; false when there is nothing to run.
    bool start();

    TfrmMain& frame() { return *m_frame; }
    ProgramLife& life() { return *m_life; }
    TCKHttpProxy& engine() { return *m_engine; }
    ProxyListModel& proxyList() { return *m_proxyList; }
    FavoriteProxyList& favorites() { return *m_favorites; }
    TrayController& tray() { return *m_tray; }
    RelayPolicy& relay() { return *m_relay; }
    GlobalHotKeys& hotKeys() { return *m_hotKeys; }
    PopUpNotifier& popUp() { return *m_popUp; }
    AccessRules& accessRules() { return *m_accessRules; }
    WizardComposition& wizard() { return *m_wizard; }
    BandwidthMonitorToggle& bandwidthMonitor() { return *m_bandwidth; }
    UpdateIntegration& update() { return *m_update; }

private:
    void composeRelayPolicy(LifeHooks& hooks);
    void composeShellServices(LifeHooks& hooks);
    void composeAccessRules(LifeHooks& hooks);
    void composeFilters(LifeHooks& hooks);
    void composeNetworkTools(LifeHooks& hooks);

    QString m_programDir;
    std::unique_ptr<UserPrompts> m_ownPrompts;
    UserPrompts* m_prompts = nullptr;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<TfrmMain> m_frame;
    std::unique_ptr<FavoriteProxyList> m_favorites;
    TCKHttpProxy* m_engine = nullptr;      // owned by the frame
    ProxyListModel* m_proxyList = nullptr; // owned by the frame
    std::unique_ptr<ProxyListIntegration> m_lists;
    TrayController* m_tray = nullptr;      // owned by the frame
    std::unique_ptr<Clock> m_clock;
    ProxyMonitorModel* m_monitor = nullptr; // owned by the frame
    RelayPolicy* m_relay = nullptr;        // owned by the frame
    RelayPolicyUi* m_relayUi = nullptr;    // owned by the frame
    ProgramLife* m_life = nullptr;         // owned by the frame
    std::unique_ptr<GlobalHotKeys> m_hotKeys;
    std::unique_ptr<HelpPages> m_help;
    std::unique_ptr<AccessRules> m_accessRules;
    std::unique_ptr<UrlLists> m_urlLists;
    HtmlModifierPage* m_htmlPage = nullptr; // owned by the frame
    std::unique_ptr<HeaderModifiers> m_headerModifiers;
    HeaderModifierPage* m_headerPage = nullptr; // owned by the frame
    AccessRulesPage* m_accessPage = nullptr; // owned by the frame
    HotKeyController* m_hotKeyController = nullptr; // owned by the frame
    PopUpNotifier* m_popUp = nullptr;              // owned by the frame
    BlinkService* m_blink = nullptr;               // owned by the frame
    std::unique_ptr<BrowserIntegration> m_browser;
    std::unique_ptr<AnalysisIntegration> m_analysis;
    std::unique_ptr<PrivacyIntegration> m_privacy;
    std::unique_ptr<WizardComposition> m_wizard;
    BandwidthMonitorToggle* m_bandwidth = nullptr;  // owned by the frame
    std::unique_ptr<UpdateIntegration> m_update;
    std::unique_ptr<SignalBridge> m_signals;
};

} // namespace cloakly
