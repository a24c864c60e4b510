#pragma once

#include "browser/BrowserProxyConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace cloakly {

class BrowserSetupPage;
class InternetOptions;
class Settings;
class TfrmDetectBrowser;
class TfrmMain;
class UserPrompts;
class WindowList;
struct LifeHooks;

// Browser integration as the user meets it: detection of the installed
// browsers and their profiles (the setup page and the detection dialog), the
// enable and disable commands, the start-up display, and the quiet restore at
// shutdown. Detection results live in the settings table's keys.
class BrowserSetup : public QObject {
    Q_OBJECT
public:
    // The machine as the integration sees it; tests point it at temporary
    // folders and fixed window titles.
    struct Machine {
        InternetOptions* options = nullptr;
        const WindowList* windows = nullptr;
        std::function<QStringList()> dialUpEntries;
        QString registryFolder;   // empty: the platform data folder
        QStringList searchPath;   // where browsers are looked for; empty: $PATH
        QString home;             // where profiles are searched; empty: the home folder
    };

    BrowserSetup(TfrmMain& frame, Settings& settings, UserPrompts& prompts, const QString& programDir,
                 Machine machine, QObject* parent = nullptr);
    ~BrowserSetup() override;

    BrowserSetupPage* page() const { return m_page; }
    BrowserProxyConfig& config() { return m_config; }

    void btnCheckBrowserClick();
    void btnEnableBrowserProxyClick();
    void btnDisableBrowserProxyClick();
    // The start-up display of the stored detection.
    void showBrowserState();
    // The detection dialog, run modally.
    void showBrowserDetection();
    // Shutdown: stops a search, puts the browsers back without asking.
    void restoreAtShutdown();
    // A stored profile folder as kept (cleaned, absolute, ending in "/"), or
    // empty when it does not hold a profile.
    static QString profileFolder(const QString& stored);

    // Fills the start-up and shutdown entries this integration answers.
    void fillHooks(LifeHooks& hooks);

    // Opens a help topic (the manual-configuration labels).
    std::function<void(int topic)> openHelpTopic;

private:
    void command(bool enable, bool quiet);
    void updateButtonState();
    BrowserProxyConfig::Target target() const;
    QStringList& profileDirs();
    // The page's rows and, while it is open, the dialog's.
    template <typename F>
    void eachRows(F f);
    void showSearch(const QString& text);

    TfrmMain& m_frame;
    Settings& m_settings;
    UserPrompts& m_prompts;
    Machine m_machine;
    BrowserProxyConfig m_config;
    BrowserSetupPage* m_page = nullptr;
    QPointer<TfrmDetectBrowser> m_dialog;
    bool m_searching = false;
    bool m_stopSearch = false;
    bool m_exiting = false;
};

} // namespace cloakly
