/*
 * Builds the browser setup for the main window. It creates the system's Internet options and
 * window list, hands them to a BrowserSetup together with dial-up lookup, and registers that
 * setup's start-up and shutdown hooks.
 */
#include "browser/ui/BrowserIntegration.h"

#include "browser/ui/BrowserSetup.h"
#include "core/ui/HelpPages.h"
#include "core/ui/TfrmMain.h"
#include "platform/DialUp.h"
#include "platform/InternetOptions.h"
#include "platform/WindowList.h"

namespace cloakly {

BrowserIntegration::BrowserIntegration(TfrmMain& frame, Settings& settings, UserPrompts& prompts,
                                       const QString& programDir, HelpPages& help, LifeHooks& hooks)
    : m_options(std::make_unique<InternetOptions>())
    , m_windows(WindowList::create())
{
    BrowserSetup::Machine machine;
    machine.options = m_options.get();
    machine.windows = m_windows.get();
    machine.dialUpEntries = [] { return DialUp().entries(); };
    // The frame is given as the QObject parent, so the frame deletes the setup and this object
    // only keeps a pointer to it.
    m_setup = new BrowserSetup(frame, settings, prompts, programDir, std::move(machine), &frame);
    // help is captured by reference, so it must outlive the setup's use of openHelpTopic.
    m_setup->openHelpTopic = [&help](int topic) { help.openTopic(topic); };
    m_setup->fillHooks(hooks);
}

BrowserIntegration::~BrowserIntegration() = default;

} // namespace cloakly
