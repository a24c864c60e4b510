#pragma once

#include <QString>

#include <memory>

namespace cloakly {

class BlinkService;
class Clock;
class ConfigStore;
class HttpClient;
class IpCheckerPage;
class JudgeServer;
class ProxyAnalysisUi;
class ProxyAnalyzerSettingsPage;
class ProxySpeedAnalysis;
class ProxyListModel;
class ProxyListMenus;
class Settings;
class TfrmMain;
class UserPrompts;
struct LifeHooks;

// The analysis subsystem composed into the main window: the shared HTTP
// client, the IP checker, the analyzer's settings page, its judge server and
// its runs, the speed analysis, with their start-up and shutdown entries.
class AnalysisIntegration {
public:
    struct Parts {
        TfrmMain& frame;
        Settings& settings;
        UserPrompts& prompts;
        ProxyListModel& list;
        ProxyListMenus& menus;
        BlinkService& blink;
        const Clock& clock;
        QString programDir;
    };
    AnalysisIntegration(const Parts& parts, LifeHooks& hooks);
    ~AnalysisIntegration();

    HttpClient& httpClient() { return *m_client; }
    IpCheckerPage& ipChecker() { return *m_ipChecker; }
    ProxyAnalysisUi& analyzer() { return *m_analyzer; }

private:
    std::unique_ptr<ConfigStore> m_store;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<JudgeServer> m_judge;
    IpCheckerPage* m_ipChecker = nullptr;                 // owned by the frame
    ProxyAnalyzerSettingsPage* m_settingsPage = nullptr;  // owned by the frame
    ProxyAnalysisUi* m_analyzer = nullptr;                // owned by the frame
    ProxySpeedAnalysis* m_speed = nullptr;                // owned by the frame
};

} // namespace cloakly
