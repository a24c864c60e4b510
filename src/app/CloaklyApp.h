#pragma once

#include <QString>

#include <memory>

namespace cloakly {

class FavoriteProxyList;
class ProgramLife;
class ProxyListModel;
class ProxyListView;
class Settings;
class SignalBridge;
class TCKHttpProxy;
class TfrmMain;
class TrayController;
class UserPrompts;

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

private:
    void composeProxyList();

    QString m_programDir;
    std::unique_ptr<UserPrompts> m_ownPrompts;
    UserPrompts* m_prompts = nullptr;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<TfrmMain> m_frame;
    std::unique_ptr<FavoriteProxyList> m_favorites;
    TCKHttpProxy* m_engine = nullptr;      // owned by the frame
    ProxyListModel* m_proxyList = nullptr; // owned by the frame
    ProxyListView* m_proxyListView = nullptr;
    TrayController* m_tray = nullptr;      // owned by the frame
    ProgramLife* m_life = nullptr;         // owned by the frame
    std::unique_ptr<SignalBridge> m_signals;
};

} // namespace cloakly
