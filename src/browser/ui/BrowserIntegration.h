#pragma once

#include <QString>

#include <memory>

namespace cloakly {

class BrowserSetup;
class HelpPages;
class InternetOptions;
class Settings;
class TfrmMain;
class UserPrompts;
class WindowList;
struct LifeHooks;

// The browser subsystem composed into the main window on this machine: the
// setup page's commands, the detection dialog and their start-up and shutdown
// entries, over the system's stand-ins.
class BrowserIntegration {
public:
    BrowserIntegration(TfrmMain& frame, Settings& settings, UserPrompts& prompts, const QString& programDir,
                       HelpPages& help, LifeHooks& hooks);
    ~BrowserIntegration();

    BrowserSetup& setup() { return *m_setup; }

private:
    std::unique_ptr<InternetOptions> m_options;
    std::unique_ptr<WindowList> m_windows;
    BrowserSetup* m_setup = nullptr;  // owned by the frame
};

} // namespace cloakly
