/*
 * Drives the program's start-up and shutdown around the main frame. The constructor wires the
 * frame's menu actions, check boxes, close callbacks and a posted start-up-complete message to
 * methods here. start() runs creationStep() and, unless the stored GoSysTray flag is set, runs
 * activate() under a splash window; in tray mode creationStep() activates by itself without a
 * splash. activate() loads settings and lists through optional hooks in a fixed order, then a 10
 * ms timer posts the message that runs CompleteStartup(), whose 200 ms timer asks the first-run
 * questions. closeQuery() and miCloseClick() lead into shutdownSequence(), which saves everything
 * once, guarded by m_closed.
 */
#include "core/ui/ProgramLife.h"

#include "core/Endpoints.h"
#include "core/ui/MessageSettings.h"
#include "core/ui/TfrmAbout.h"
#include "core/ui/TfrmCloseAPP.h"
#include "core/ui/TfrmMain.h"
#include "core/ui/NoticeDialog.h"
#include "platform/AutostartEntry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QSignalBlocker>
#include <QThread>

#include <stdexcept>

namespace cloakly {

namespace {

// Shorthands for the section names used by the settings and store calls below.
constexpr const char* PS = sections::ProxySetup;
constexpr const char* PG = sections::ProgramSetup;
constexpr const char* BS = sections::BrowserSetup;
// Always entry 0 of the proxy address list, and the entry selectProxyAddress falls back to when a
// stored address is not listed.
const QString kAllAddresses = QStringLiteral("All Addresses!");

// Every IPv4 address of every interface, loopback included, in the order QNetworkInterface reports
// them; IPv6 addresses are dropped.
QList<QHostAddress> localIPv4Addresses()
{
    QList<QHostAddress> found;
    const auto all = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : all) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            found << a;
    }
    return found;
}

} // namespace

// m_store is built from m_programDir after it has been moved in; this works because members are
// initialized in declaration order and m_programDir is declared before m_store.
ProgramLife::ProgramLife(TfrmMain& frame, QString programDir, UserPrompts& prompts, Settings& settings, LifeHooks hooks)
    : QObject(&frame)
    , m_frame(frame)
    , m_programDir(std::move(programDir))
    , m_prompts(prompts)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
    , m_store(m_programDir + QLatin1String("Program.Cfg"))
{
    // Single-shot and started as the last step of activate(), so CompleteStartup runs from the
    // event loop after activate() has returned rather than inside it.
    m_proxyAbortTimer.setSingleShot(true);
    m_proxyAbortTimer.setInterval(10);
    connect(&m_proxyAbortTimer, &QTimer::timeout, this, [this] {
        m_proxyAbortTimer.stop();
        m_frame.postMessage(TfrmMain::kStartupCompleteMessage);
    });
    // Shares m_store and is owned by this object; its settings are loaded in activate().
    m_messageSettings = new MessageSettings(m_frame, m_store, this);
    // Repeating, but StartupTimerTimer stops it first, so each start from CompleteStartup gives
    // one run.
    m_startupTimer.setInterval(200);
    connect(&m_startupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });

    // Both start-up completion and the close path are routed through the frame's callbacks;
    // onClosing saves and then queues the quit, and shutdownSequence ignores any second call.
    m_frame.setMessageHandler(TfrmMain::kStartupCompleteMessage, [this] { CompleteStartup(); });
    m_frame.onCloseQuery = [this] { return closeQuery(); };
    m_frame.onClosing = [this] {
        shutdownSequence();
        quitSoon();
    };
    m_frame.onActivated = [this] { activate(); };
    connect(m_frame.miClose, &QAction::triggered, this, [this] { miCloseClick(); });
    connect(m_frame.miAboutMain, &QAction::triggered, this, [this] { miAboutMainClick(); });
    connect(m_frame.miAbout, &QAction::triggered, this, [this] { miAboutMainClick(); });
    // Found by object name rather than through a frame member.
    connect(m_frame.findChild<QAction*>(QStringLiteral("miRun")), &QAction::triggered, this,
            [this] { ShowFromTray(); });
    connect(m_frame.cbRunOnStartup, &QCheckBox::clicked, this, [this] { cbRunOnStartupClick(); });
    connect(m_frame.cbStayOnTop, &QCheckBox::clicked, this, [this] { cbStayOnTopClick(); });
}

ProgramLife::~ProgramLife() = default;

QString ProgramLife::versionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(CLOAKLY_VERSION_MAJOR)
        .arg(CLOAKLY_VERSION_MINOR)
        .arg(CLOAKLY_VERSION_RELEASE)
        .arg(CLOAKLY_VERSION_BUILD);
}

// Leaves the release number out: major 2, minor 0, build 1 give version "2.0" and build "1",
// followed by two spaces.
QString ProgramLife::caption()
{
    return QStringLiteral("Cloakly Version %1.%2 Build %3  ")
        .arg(CLOAKLY_VERSION_MAJOR)
        .arg(CLOAKLY_VERSION_MINOR)
        .arg(CLOAKLY_VERSION_BUILD);
}

// Static, so it can be asked before a ProgramLife exists; a missing config file reads as false, so
// a first run shows the window.
bool ProgramLife::readGoSysTray(const QString& programDir)
{
    const ConfigStore store(programDir + QLatin1String("Program.Cfg"));
    if (!QFile::exists(store.path()))
        return false;
    return store.readBool(QLatin1String(PG), QStringLiteral("GoSysTray"), false);
}

// With the window hidden, creationStep() has already run activate(), so nothing more is done here.
bool ProgramLife::start()
{
    const bool showWindow = !readGoSysTray(m_programDir);
    creationStep();
    if (showWindow) {
        auto* splash = new TfrmAbout(versionText(), Endpoints::makerWebSite());
        splash->show();
        QCoreApplication::processEvents();
        // Set after the splash is shown so ShowLoadingStatus writes each stage to it; cleared
        // after deletion so later status calls only pump events.
        SplashForm = splash;
        activate();
        // activate() sets ActivationDone at its start and runs synchronously, so this loop
        // normally ends after one pass of events.
        do {
            QCoreApplication::processEvents();
        } while (!ActivationDone);
        splash->close();
        delete splash;
        SplashForm = nullptr;
    }
    return showWindow;
}

// Resets both phase flags before binding, so a repeated call starts from a clean state; in tray
// mode activation happens here, without a splash.
void ProgramLife::creationStep()
{
    ActivationDone = false;
    ShuttingDown = false;
    m_frame.setWindowTitle(caption());
    bindFrameSettings();
    if (readGoSysTray(m_programDir))
        activate();
}

void ProgramLife::bindFrameSettings()
{
    // Registers a reader and a writer for the box under section and key, so loading sets the box
    // and the box supplies the value to save.
    auto bindBox = [this](const char* section, const char* key, QCheckBox* box) {
        m_settings.bindBool(section, key, [box] { return box->isChecked(); }, [box](bool on) { box->setChecked(on); });
    };
    bindBox(PS, "CheckNewVersion", m_frame.cbCheckNewVersion);
    bindBox(PG, "ActivateAfterRun", m_frame.cbActivateAfterRun);
    bindBox(PG, "GoSysTray", m_frame.cbGoSysTray);
    bindBox(PG, "DetemineIPAfterRun", m_frame.cbDetemineIPAfterRun);
    bindBox(PG, "AutoSetBrowser", m_frame.cbAutoSetBrowser);
    // The writer also applies the window flag, so a stored true puts the frame on top without a
    // click.
    m_settings.bindBool(
        PG, "StayOnTop", [this] { return m_frame.cbStayOnTop->isChecked(); },
        [this](bool on) {
            m_frame.cbStayOnTop->setChecked(on);
            applyStayOnTop(on);
        });
    m_settings.bind(
        PS, "ProxyPort", [this] { return m_frame.ProxyPortEdit->text(); },
        [this](const QString& v) { m_frame.ProxyPortEdit->setText(v); });
    // Loaded by text match: an address not in the list selects "All Addresses!"; the list is
    // filled in activate() before settings load.
    m_settings.bind(
        PS, "ProxyAddress", [this] { return m_frame.ProxyAddressEdit->currentText(); },
        [this](const QString& v) { selectProxyAddress(v); });
}

// Each stage text is painted at once, then held 25 ms so it can be read; the pause also applies in
// tray mode where there is no splash.
void ProgramLife::ShowLoadingStatus(const QString& text)
{
    if (SplashForm)
        SplashForm->showLoading(text);
    QCoreApplication::processEvents();
    QThread::msleep(25);
}

// Signals are blocked while the list is cleared and refilled, so no index changes are reported for
// the rebuild.
void ProgramLife::fillProxyAddresses()
{
    QComboBox* edit = m_frame.ProxyAddressEdit;
    const QSignalBlocker block(edit);
    edit->clear();
    edit->addItem(kAllAddresses);
    for (const QHostAddress& a : localIPv4Addresses())
        edit->addItem(a.toString());
}

void ProgramLife::selectProxyAddress(const QString& address)
{
    QComboBox* edit = m_frame.ProxyAddressEdit;
    const int index = edit->findText(address, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    edit->setCurrentIndex(index >= 0 ? index : 0);
}

// Runs once per ProgramLife: the flag is set first so any re-entry, through onActivated or through
// the event pumping of the status calls, returns at once.
void ProgramLife::activate()
{
    if (ActivationDone)
        return;
    ActivationDone = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);

    if (m_hooks.fillModifierLists)
        m_hooks.fillModifierLists();
    if (m_hooks.initPrivacyTree)
        m_hooks.initPrivacyTree();

    ShowLoadingStatus(QStringLiteral("Initializing Sockets..."));
    // This PC's own address: the first non-loopback IPv4 address it has.
    LocalAddress = QHostAddress(QHostAddress::LocalHost);
    // Only loopback addresses, or none, leave LocalAddress at LocalHost.
    for (const QHostAddress& a : localIPv4Addresses()) {
        if (!a.isLoopback()) {
            LocalAddress = a;
            break;
        }
    }
    m_frame.action(QStringLiteral("btnProxyMonitor"))->setChecked(true);
    m_frame.showPage(QStringLiteral("MonitorSheet"));
    fillProxyAddresses();

    ShowLoadingStatus(QStringLiteral("Loading Favorites..."));
    if (m_hooks.loadFavorites)
        m_hooks.loadFavorites();

    // A first run and every upgrade reset the analyzer's time-out.
    if (m_store.readText(QLatin1String(PG), QStringLiteral("ProgramVersion"), {}) != versionText()) {
        // Version stored and the time-out reset to 20, flushed at once instead of waiting for
        // shutdown.
        m_store.writeText(QLatin1String(PG), QStringLiteral("ProgramVersion"), versionText());
        m_store.writeInteger(QLatin1String(PS), QStringLiteral("ProxyTimeout"), 20);
        m_store.flush();
    }

    ShowLoadingStatus(QStringLiteral("Loading Program Configuration..."));
    if (m_hooks.loadUrlLists)
        m_hooks.loadUrlLists();
    // A profile folder counts when the hook accepts it, or without a hook when it holds prefs.js;
    // otherwise the empty string is returned.
    m_settings.load(m_store, [this](const QString& folder) {
        if (m_hooks.profileFolder)
            return m_hooks.profileFolder(folder);
        return QFile::exists(folder + QLatin1String("prefs.js")) ? folder : QString();
    });
    m_messageSettings->load();
    if (m_hooks.applyPrivacySelection)
        m_hooks.applyPrivacySelection();

    // After settings load, because the key codes come from settings.
    registerHotKeys();

    ShowLoadingStatus(QStringLiteral("Loading Blocked IP Configuration..."));
    if (m_hooks.loadAccessRules)
        m_hooks.loadAccessRules();
    if (m_hooks.applyOptions)
        m_hooks.applyOptions();

    ShowLoadingStatus(QStringLiteral("Loading Proxy Database..."));
    if (m_hooks.loadProxyList)
        m_hooks.loadProxyList();

    ShowLoadingStatus(QStringLiteral("Loading Browser Configuration..."));
    if (m_hooks.showBrowserState)
        m_hooks.showBrowserState();

    ShowLoadingStatus(QStringLiteral("Starting Program..."));
    {
        const QSignalBlocker block(m_frame.cbRunOnStartup);
        // Taken from the system autostart entry, not from settings; signals stay blocked while the
        // box is set to match.
        m_frame.cbRunOnStartup->setChecked(AutostartEntry::exists());
    }

    if (m_hooks.restoreNextHop)
        m_hooks.restoreNextHop();
    // Selected again after every loading hook has run.
    selectProxyAddress(m_settings.text(PS, "ProxyAddress"));

    QApplication::restoreOverrideCursor();
    if (m_frame.cbCheckNewVersion->isChecked() && m_hooks.startVersionCheck)
        m_hooks.startVersionCheck();
    // Last step: completion runs 10 ms later from the event loop.
    m_proxyAbortTimer.start();
}

void ProgramLife::registerHotKeys()
{
    // A code of 0 means no hot key and is skipped; a failed registration warns with the hook's
    // text for the key, or the bare number, e.g. "123 couldn't be assigned to a hotkey.", and the
    // next key is still tried.
    for (const char* key : {"Favorite_HotKey", "ProxyLoader_HotKey"}) {
        const int code = m_settings.integer(PG, key);
        if (code == 0 || !m_hooks.registerHotKey)
            continue;
        if (!m_hooks.registerHotKey(code)) {
            const QString text = m_hooks.hotKeyText ? m_hooks.hotKeyText(code) : QString::number(code);
            m_prompts.warning(text + QLatin1String(" couldn't be assigned to a hotkey."));
        }
    }
}

void ProgramLife::CompleteStartup()
{
    // The posted message can arrive after shutdown; then nothing is unlocked or started.
    if (m_closed)
        return;
    for (const QString& name : TfrmMain::startupCommands())
        m_frame.setCommandEnabled(name, true);
    if (m_frame.cbActivateAfterRun->isChecked() && m_hooks.startProxy)
        m_hooks.startProxy();
    if (m_frame.cbDetemineIPAfterRun->isChecked() && m_hooks.findActiveIP)
        m_hooks.findActiveIP();
    m_startupTimer.start();
}

void ProgramLife::StartupTimerTimer()
{
    m_startupTimer.stop();
    if (m_closed)
        return;
    // Either stored browser flag counts as a browser being present.
    const bool browserPresent = m_settings.boolean(BS, "IE_Installed") || m_settings.boolean(BS, "Netscape_Installed");

    // Asked only while its don't-show flag is clear; the box state is saved whatever the answer.
    if (!browserPresent && !DontShowAgain(m_store, QStringLiteral("DetectBrowser"))) {
        const SpecialMessageAnswer answer = ShowSpecialMessage(m_prompts, QStringLiteral("DetectBrowser"), &m_frame);
        SetDontShowAgain(m_store, QStringLiteral("DetectBrowser"), answer.dontShow);
        if (answer.yes && m_hooks.showBrowserDetection)
            m_hooks.showBrowserDetection();
    }
    // Asked once: the answer goes to the check box and AutoConfigViewed is written and flushed at
    // once.
    if (browserPresent && !m_settings.boolean(PG, "AutoConfigViewed")) {
        const bool yes = m_prompts.confirm(
            QStringLiteral("Cloakly can configure your browser setting when startup! Do you want to enable this "
                           "feature now?"),
            true);
        m_frame.cbAutoSetBrowser->setChecked(yes);
        m_settings.setBoolean(PG, "AutoConfigViewed", true);
        m_store.writeBool(QLatin1String(PG), QStringLiteral("AutoConfigViewed"), true);
        m_store.flush();
    }
    // Checked after the question, so a Yes given just now enables the browser proxy in this same
    // run.
    if (m_frame.cbAutoSetBrowser->isChecked() && m_hooks.enableBrowserProxy)
        m_hooks.enableBrowserProxy();
    if (!m_settings.boolean(PG, "WizardViewed")) {
        // Flag saved and flushed before the wizard opens, so it opens at most once even when the
        // run never reaches a normal shutdown.
        m_settings.setBoolean(PG, "WizardViewed", true);
        m_store.writeBool(QLatin1String(PG), QStringLiteral("WizardViewed"), true);
        m_store.flush();
        if (m_hooks.openWizard)
            m_hooks.openWizard();
    }
}

bool ProgramLife::closeQuery()
{
    // Already shut down, or Exit chosen from the tray: close without asking.
    if (m_closed || m_closeQuestionRemoved)
        return true;
    int answer;
    if (!DontShowAgain(m_store, QStringLiteral("CloseAppWarning"))) {
        TfrmCloseAPP dialog(&m_frame);
        answer = m_prompts.runModal(dialog);
        SetDontShowAgain(m_store, QStringLiteral("CloseAppWarning"), dialog.dontShow());
        // A Yes is stored as MinimizeToTray, so once the question is suppressed the last answer
        // repeats without asking.
        SetDontShowAgain(m_store, QStringLiteral("MinimizeToTray"), answer == int(ModalResult::Yes));
    } else {
        answer = int(DontShowAgain(m_store, QStringLiteral("MinimizeToTray")) ? ModalResult::Yes : ModalResult::No);
    }
    if (answer == int(ModalResult::Yes)) {
        HideToTray();
        return false;
    }
    if (answer == int(ModalResult::No)) {
        ShuttingDown = true;
        abortChecks();
        return true;
    }
    // Any other dialog result keeps the window open and the program running.
    return false;
}

void ProgramLife::abortChecks()
{
    // Each hook that is set runs in this order; unset ones are skipped.
    for (const auto* abort : {&m_hooks.abortVersionCheck, &m_hooks.abortAnalysis, &m_hooks.abortListCommands,
                              &m_hooks.closeToolWindows}) {
        if (*abort)
            (*abort)();
    }
}

void ProgramLife::miCloseClick()
{
    // m_closeQuestionRemoved is set before close() so closeQuery answers true without asking.
    ShuttingDown = true;
    abortChecks();
    m_closeQuestionRemoved = true;
    if (!m_frame.close() && !m_closed) {
        // A hidden window that refuses the close event still ends the run.
        shutdownSequence();
        quitSoon();
    }
}

void ProgramLife::quitSoon()
{
    // Queued, so a shutdown that happens before the message loop has started
    // (a signal during start-up) still ends it as soon as it runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void ProgramLife::shutdownSequence()
{
    // Runs at most once. Browser proxy off first, then settings written and flushed, then the
    // three lists; a non-empty string from a save hook counts as failure. The first failure skips
    // the remaining steps, freeLists included, and shows one error.
    if (m_closed)
        return;
    m_closed = true;
    try {
        if (m_hooks.disableBrowserProxy)
            m_hooks.disableBrowserProxy();
        if (!m_store.writeAll(m_settings.entriesToWrite()) || !m_store.flush())
            throw std::runtime_error("settings");
        for (const auto* save : {&m_hooks.saveAccessRules, &m_hooks.saveProxyList, &m_hooks.saveFavorites}) {
            if (*save && !(*save)().isEmpty())
                throw std::runtime_error("list");
        }
        if (m_hooks.freeLists)
            m_hooks.freeLists();
    } catch (const std::exception&) {
        m_prompts.error(QStringLiteral("Error Occured When Closing The Cloakly"));
    }
}

void ProgramLife::ShowFromTray()
{
    m_frame.showNormal();
    m_frame.raise();
    m_frame.activateWindow();
}

void ProgramLife::HideToTray()
{
    // Only hides the frame; the process and its timers keep running.
    m_frame.hide();
}

void ProgramLife::cbRunOnStartupClick()
{
    const QString error = m_frame.cbRunOnStartup->isChecked()
                              ? AutostartEntry::create(QCoreApplication::applicationFilePath(), m_programDir)
                              : AutostartEntry::remove();
    // On failure the box is reset to the entry's actual state, with signals blocked, and the error
    // is shown.
    if (!error.isEmpty()) {
        const QSignalBlocker block(m_frame.cbRunOnStartup);
        m_frame.cbRunOnStartup->setChecked(AutostartEntry::exists());
        m_prompts.error(error);
    }
}

void ProgramLife::cbStayOnTopClick()
{
    applyStayOnTop(m_frame.cbStayOnTop->isChecked());
}

void ProgramLife::applyStayOnTop(bool onTop)
{
    // Changing window flags hides a shown window, so nothing is changed when the flag already
    // matches.
    if (m_frame.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool visible = m_frame.isVisible();
    const QRect geometry = m_frame.geometry();
    // Geometry is saved before and restored after the flag change, and the window is shown again
    // if it was visible.
    m_frame.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    m_frame.setGeometry(geometry);
    if (visible)
        m_frame.show();
}

void ProgramLife::miAboutMainClick()
{
    // A modal About dialog on the stack, parented to the frame and gone when the method returns.
    TfrmAbout about(versionText(), Endpoints::makerWebSite(), &m_frame);
    m_prompts.runModal(about);
}

} // namespace cloakly
