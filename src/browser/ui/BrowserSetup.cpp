/*
 * Runs browser detection, and the proxy enable and disable commands, for the setup page and the
 * detection dialog. A click on Check Browser clears the stored results, detects the browsers, and
 * for Netscape searches the home folder for profiles. Results go into the settings keys and the
 * profile list, and the rows are updated on the page and, while it is open, in the dialog. The
 * profile search runs on the window's thread and processes events, so m_searching, m_stopSearch
 * and m_exiting guard against re-entry, aborts and shutdown during a search. Enable and disable
 * both end in command, which waits for browser windows to close before the change is applied.
 */
#include "browser/ui/BrowserSetup.h"

#include "browser/InstalledBrowsers.h"
#include "browser/ProfileSearch.h"
#include "browser/ui/BrowserSetupPage.h"
#include "browser/ui/TfrmDetectBrowser.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/TfrmMain.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace cloakly {

namespace {

constexpr const char* BS = sections::BrowserSetup;
// How often the search shows its folder and lets the window repaint.
constexpr int kSearchReportMs = 25;

} // namespace

BrowserSetup::BrowserSetup(TfrmMain& frame, Settings& settings, UserPrompts& prompts, const QString& programDir,
                           Machine machine, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_machine(std::move(machine))
    , m_config(programDir, *m_machine.options, *m_machine.windows, m_machine.dialUpEntries)
{
    // The page is built on the main window's "DetectBrowserSheet" page, with this object as its
    // parent.
    m_page = new BrowserSetupPage(frame.page(QStringLiteral("DetectBrowserSheet")), this);
    m_page->onHelpTopic = [this](int topic) {
        // openHelpTopic is read at each call, so it may be set after construction.
        if (openHelpTopic)
            openHelpTopic(topic);
    };
    connect(m_page->btnCheckBrowser, &QPushButton::clicked, this, &BrowserSetup::btnCheckBrowserClick);
    connect(m_page->btnEnableBrowserProxy, &QPushButton::clicked, this, &BrowserSetup::btnEnableBrowserProxyClick);
    connect(m_page->btnDisableBrowserProxy, &QPushButton::clicked, this, &BrowserSetup::btnDisableBrowserProxyClick);
}

BrowserSetup::~BrowserSetup() = default;

QStringList& BrowserSetup::profileDirs()
{
    // This is a reference into the settings, so clearing it or assigning to it changes the stored
    // profile list directly.
    return m_settings.netscapeProfileDirs();
}

template <typename F>
void BrowserSetup::eachRows(F f)
{
    f(m_page->rows);
    // m_dialog is a QPointer, so it reads as null once the dialog is gone.
    if (m_dialog)
        f(m_dialog->rows);
}

void BrowserSetup::showSearch(const QString& text)
{
    eachRows([&](BrowserRows& r) { r.SearchDisplayPanel->setText(text); });
}

BrowserProxyConfig::Target BrowserSetup::target() const
{
    return BrowserProxyConfig::targetFor(m_frame.ProxyAddressEdit->currentText(), m_frame.ProxyPortEdit->text());
}

// For example, "/home/u/p/../p" becomes "/home/u/p/". A relative path is rejected, and "/" becomes
// "//" and is rejected too.
QString BrowserSetup::profileFolder(const QString& stored)
{
    if (!QDir::isAbsolutePath(stored))
        return {};
    const QString folder = QDir::cleanPath(stored) + QLatin1Char('/');
    if (folder == QLatin1String("//") || !ProfileSearch::isProfile(folder))
        return {};
    return folder;
}

void BrowserSetup::btnCheckBrowserClick()
{
    // Events processed during the search can deliver a second click or a runDetection call. This
    // guard ignores such a call while a search is running.
    if (m_searching)
        return;
    m_searching = true;
    m_stopSearch = false;
    m_page->btnCheckBrowser->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // Stored results are reset before detection starts, so an interrupted run leaves no stale
    // answer.
    profileDirs().clear();
    m_settings.setText(BS, "IE_Version", {});
    m_settings.setText(BS, "Netscape_Version", {});
    m_settings.setBoolean(BS, "IE_Installed", false);
    m_settings.setBoolean(BS, "IE_Config", true);
    m_settings.setBoolean(BS, "Netscape_Installed", false);
    m_settings.setBoolean(BS, "Netscape_Config", false);
    eachRows([](BrowserRows& r) {
        r.showIE(false, {}, false);
        r.showNetscape(false, {}, false);
    });

    const Registry registry(m_machine.registryFolder, m_machine.searchPath);
    const IeInstallation ie = DetectInternetExplorer(registry);
    const NetscapeInstallation ns = DetectNetscape(registry);
    // A browser counts as installed only when a version was also found.
    const bool ieInstalled = ie.installed && !ie.version.isEmpty();
    bool nsInstalled = ns.installed && !ns.version.isEmpty();
    m_settings.setBoolean(BS, "IE_Installed", ieInstalled);
    m_settings.setText(BS, "IE_Version", ie.version);
    m_settings.setText(BS, "Netscape_Version", ns.version);
    eachRows([&](BrowserRows& r) { r.showIE(ieInstalled, ie.version, ieInstalled); });

    if (nsInstalled) {
        eachRows([&](BrowserRows& r) { r.showNetscape(true, ns.version, false); });
        m_prompts.warning(QStringLiteral("Cloakly needs to know your browser configuration files location!|It will "
                                         "search browser configuration files now on your hard drive. It may take a "
                                         "minutes!"));
        ProfileSearch search;
        search.onFolder = ProfileSearch::reportEvery(
            kSearchReportMs, [this](const QString& folder) { showSearch(QLatin1String(" Searching : ") + folder.toLower()); },
            [this] { return !m_stopSearch; });
        // The search runs on this thread. Each folder report processes events, so aborts from the
        // dialog and shutdown can arrive during the call.
        profileDirs() = search.run(m_machine.home.isEmpty() ? QDir::homePath() : m_machine.home);
        // restoreAtShutdown sets m_exiting during the search's event processing. Returning here
        // leaves the Netscape settings keys and the buttons untouched.
        if (m_exiting) {
            // The program shut down meanwhile: no more boxes or buttons.
            QApplication::restoreOverrideCursor();
            m_searching = false;
            return;
        }
        const bool found = !profileDirs().isEmpty();
        eachRows([&](BrowserRows& r) { r.lblNetscapeConfig->setText(found ? QStringLiteral("Found") : QStringLiteral("Not Found")); });
        showSearch(QStringLiteral(" Status : Completed! "));
        showSearch(found ? QStringLiteral("Configuration Found!") : QStringLiteral("Configuration Not Found!"));
        // Netscape counts as installed only when at least one profile was found.
        nsInstalled = found;
        if (!found)
            eachRows([](BrowserRows& r) { r.showNetscape(false, {}, false); });
    }
    m_settings.setBoolean(BS, "Netscape_Installed", nsInstalled);
    m_settings.setBoolean(BS, "Netscape_Config", !profileDirs().isEmpty());

    const bool any = ieInstalled || nsInstalled;
    m_page->setConfigButtonsEnabled(any);
    if (any)
        updateButtonState();
    if (any) {
        // Only a detected browser re-enables the start-up option. When nothing is found, the
        // option is unchecked and disabled.
        showSearch(DetectedStatusText(ieInstalled, nsInstalled));
        // A browser found again brings the start-up option back.
        m_frame.cbAutoSetBrowser->setEnabled(true);
    } else {
        m_prompts.error(QStringLiteral("Internet Explorer or Netscape could not be detected!"));
        m_frame.cbAutoSetBrowser->setChecked(false);
        m_frame.cbAutoSetBrowser->setEnabled(false);
    }

    QApplication::restoreOverrideCursor();
    m_page->btnCheckBrowser->setEnabled(true);
    m_searching = false;
}

void BrowserSetup::showBrowserState()
{
    // A stored Netscape counts only while one of its stored profiles survives.
    const bool ieInstalled = m_settings.boolean(BS, "IE_Installed");
    // An empty profile list clears the stored Netscape flag, and the cleared value is written
    // back.
    const bool nsInstalled = m_settings.boolean(BS, "Netscape_Installed") && !profileDirs().isEmpty();
    m_settings.setBoolean(BS, "Netscape_Installed", nsInstalled);
    if (!ieInstalled && !nsInstalled) {
        m_page->setConfigButtonsEnabled(false);
        return;
    }
    m_page->rows.showIE(ieInstalled, m_settings.text(BS, "IE_Version"), ieInstalled && m_settings.boolean(BS, "IE_Config"));
    m_page->rows.showNetscape(nsInstalled, m_settings.text(BS, "Netscape_Version"),
                              m_settings.boolean(BS, "Netscape_Config"));
    updateButtonState();
}

void BrowserSetup::updateButtonState()
{
    // The check compares the profile list with the proxy address and port currently in the frame's
    // fields.
    const BrowserProxyConfig::Check check = m_config.check(profileDirs(), target());
    m_page->setEnablePressed(BrowserProxyConfig::enabledPressed(m_settings.boolean(BS, "IE_Installed"),
                                                                m_settings.boolean(BS, "Netscape_Installed"), check));
}

void BrowserSetup::showBrowserDetection()
{
    // The dialog lives on the stack. While it runs modally, m_dialog points at it so that eachRows
    // updates its rows as well.
    TfrmDetectBrowser dialog(&m_frame);
    m_dialog = &dialog;
    dialog.runDetection = [this] { btnCheckBrowserClick(); };
    // Only sets the flag; the search reads it through keepGoing at the next folder it enters.
    dialog.abortSearch = [this] { m_stopSearch = true; };
    m_prompts.runModal(dialog);
    m_dialog = nullptr;
}

void BrowserSetup::btnEnableBrowserProxyClick()
{
    command(true, false);
}

void BrowserSetup::btnDisableBrowserProxyClick()
{
    command(false, false);
}

void BrowserSetup::restoreAtShutdown()
{
    // m_exiting is set first, so that a search running further down the call stack returns without
    // touching the window. m_stopSearch ends that search.
    m_exiting = true;
    m_stopSearch = true;
    command(false, true);
}

// When not quiet, the user is asked again until no browser window is open or Continue is chosen.
// If Continue is chosen while a window is still open, nothing is applied. When quiet, windows are
// not scanned and the change is always applied.
void BrowserSetup::command(bool enable, bool quiet)
{
    if (!quiet) {
        m_config.scanWindows(profileDirs());
        while (m_config.browserWindowOpen()) {
            const bool tryAgain = m_prompts.ask(
                QStringLiteral("Before making changes to browser proxy settings, all browser windows must be "
                               "closed!|Please close all browser windows and press \"Try Again!\" button to make "
                               "changes!|If you dont want to change browser proxy settings, press \"Continue!\" "
                               "button to continue!"),
                QStringLiteral("Try Again!"), QStringLiteral("Continue!"), true);
            if (!tryAgain)
                break;
            m_config.scanWindows(profileDirs());
        }
    }
    if (quiet || !m_config.browserWindowOpen())
        m_config.apply(profileDirs(), target(), enable);
    // Button state is refreshed only for commands from the user. The quiet shutdown restore skips
    // it.
    if (!quiet)
        updateButtonState();
}

void BrowserSetup::fillHooks(LifeHooks& hooks)
{
    // profileFolder is static, so this hook does not capture this.
    hooks.profileFolder = [](const QString& folder) { return profileFolder(folder); };
    hooks.showBrowserState = [this] { showBrowserState(); };
    hooks.showBrowserDetection = [this] { showBrowserDetection(); };
    // The start-up enable hook goes through the same window prompt as the button. The disable hook
    // performs the quiet restore used at shutdown.
    hooks.enableBrowserProxy = [this] { btnEnableBrowserProxyClick(); };
    hooks.disableBrowserProxy = [this] { restoreAtShutdown(); };
}

} // namespace cloakly
