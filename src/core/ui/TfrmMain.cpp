/*
 * Builds the fixed-size main window: a toolbar of mutually exclusive page buttons with Tools /
 * Setup and Help drop-downs, a tray menu, a stack of five named pages with a nested setup stack,
 * and a two-panel status bar. Every control and command gets an object name, and action,
 * setCommandEnabled, page and showPage find them by that name rather than by pointer or index;
 * commands listed in startupCommands are created disabled. Work beyond page switching leaves
 * through std::function hooks: posted numeric events run the handler registered for that number,
 * and closing, activation and text drops call the on* callbacks when they are set.
 */
#include "core/ui/TfrmMain.h"

#include "core/ui/HistoryLog.h"
#include "core/ui/ProgramSetupSheet.h"
#include "core/ui/ShellIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cloakly {

namespace {

// Makes a page whose object name is what showPage and page look it up by, with a vertical layout
// of small margins and an optional bold heading.
QWidget* namedPage(const char* name, const QString& title = {})
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, page);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
    }
    return page;
}

} // namespace

const QStringList& TfrmMain::startupCommands()
{
    // addCommand checks each new command's name against this list, so listed commands start
    // disabled until setCommandEnabled turns them on; btnSetup, btnHelp and btnClose are not
    // listed and start enabled.
    static const QStringList names = {
        "btnProxyMonitor", "btnProxyDefine", "btnWizard", "btnPrivacy",
        "miProgramSetup", "miIPDefine", "miCheckVersion", "miHtmlModifier", "miHttpHeaderModifier",
        "miActivateProxy", "miDeActivateProxy", "miInDirectConnection", "miDirectConnection",
        "miProgramSetup2", "miIPDefine2", "miCheckUpgrade", "miBandWidthMonitor", "miFavorites",
        "miHistory", "miBrowserdetection",
        "btnShowBandWidthMonitor", "btnActivateProxy", "btnConnectionType"};
    return names;
}

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TfrmMain"));
    setFixedSize(566, 389);
    // Proxy lists dropped as text are loaded.
    setAcceptDrops(true);

    buildToolbar();
    buildTrayMenu();

    MainPageControl = new QStackedWidget(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    // Insertion order fixes the stack indexes (monitor 0, analyzer 1, privacy 2, log 3, setup 4),
    // but all switching here goes by object name.
    MainPageControl->addWidget(buildMonitorSheet());
    QWidget* analyzer = namedPage("AnalyzerSheet");
    MainPageControl->addWidget(analyzer);
    MainPageControl->addWidget(namedPage("PrivacySheet"));
    QWidget* log = namedPage("LogSheet");
    // The history view fills the log page edge to edge because the page margins are set to zero
    // below.
    History = new HistoryLog(log);
    History->setObjectName(QStringLiteral("HistoryLog"));
    log->layout()->setContentsMargins(0, 0, 0, 0);
    log->layout()->addWidget(History);
    MainPageControl->addWidget(log);
    MainPageControl->addWidget(buildSetupSheet());
    setCentralWidget(MainPageControl);

    statusBar()->setObjectName(QStringLiteral("MainStatusBar"));
    statusBar()->setSizeGripEnabled(false);
    // Panel 0 gets stretch 0 and a minimum width of 170 for the proxy state; panel 1 gets stretch
    // 1 and takes the rest of the bar.
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QStringLiteral("MainStatusBarPanel%1").arg(i));
        m_statusPanels[i]->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(m_statusPanels[i], i == 0 ? 0 : 1);
    }
    m_statusPanels[0]->setMinimumWidth(170);
    setStatusText(0, QStringLiteral(" Proxy OFF!"));
}

TfrmMain::~TfrmMain() = default;

QAction* TfrmMain::addCommand(QMenu* menu, const char* name, const QString& caption)
{
    // The window owns every command, and the object name is what findChild in action and
    // setCommandEnabled matches.
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(!startupCommands().contains(QLatin1String(name)));
    // With a null menu the caller places the action itself, as the toolbar lambda does.
    if (menu)
        menu->addAction(action);
    return action;
}

void TfrmMain::buildToolbar()
{
    auto* toolbar = addToolBar(QStringLiteral("MainToolbar"));
    toolbar->setObjectName(QStringLiteral("MainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(24, 24));
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Exclusive, so checking one toolbar button unchecks the others; markToolbarFor relies on this
    // to show which page is current.
    m_toolbarGroup = new QActionGroup(this);
    m_toolbarGroup->setExclusive(true);

    // Each toolbar button is a checkable action in the exclusive group, disabled if its name is in
    // startupCommands.
    auto radio = [&](const char* name, const QString& caption, const char* icon) {
        QAction* a = addCommand(nullptr, name, caption);
        a->setIcon(ShellIcons::icon(QLatin1String(icon)));
        a->setCheckable(true);
        m_toolbarGroup->addAction(a);
        toolbar->addAction(a);
        return a;
    };
    connect(radio("btnProxyMonitor", QStringLiteral("Proxy Monitor"), "monitor"), &QAction::triggered, this,
            [this] { showPage(QStringLiteral("MonitorSheet")); });
    connect(radio("btnProxyDefine", QStringLiteral("Proxy Analyzer"), "analyzer"), &QAction::triggered, this,
            [this] { showPage(QStringLiteral("AnalyzerSheet")); });
    connect(radio("btnPrivacy", QStringLiteral("Track Cleaner"), "privacy"), &QAction::triggered, this,
            [this] { showPage(QStringLiteral("PrivacySheet")); });
    radio("btnWizard", QStringLiteral("Wizard"), "wizard");

    SetupMenu = new QMenu(QStringLiteral("Tools / Setup"), this);
    SetupMenu->setObjectName(QStringLiteral("SetupMenu"));
    // -1 opens the setup tree without selecting a node; 5 and 6 are node indexes passed to
    // ProgramSetupSheet::selectNode.
    connect(addCommand(SetupMenu, "miProgramSetup", QStringLiteral("Program Settings")), &QAction::triggered, this,
            [this] { showSetupNode(-1); });
    connect(addCommand(SetupMenu, "miHtmlModifier", QStringLiteral("HTML Source Modifier")), &QAction::triggered,
            this, [this] { showSetupNode(5); });
    connect(addCommand(SetupMenu, "miHttpHeaderModifier", QStringLiteral("HTTP Header Modifier")),
            &QAction::triggered, this, [this] { showSetupNode(6); });
    // LogSheet is a main page, not a setup page, yet markToolbarFor maps it to btnSetup so the
    // Tools / Setup button is the one shown checked.
    connect(addCommand(SetupMenu, "miHistory", QStringLiteral("History")), &QAction::triggered, this,
            [this] { showPage(QStringLiteral("LogSheet")); });
    connect(addCommand(SetupMenu, "miIPDefine", QStringLiteral("IP Checker")), &QAction::triggered, this,
            [this] { showSetupPage(QStringLiteral("IPDefineSheet")); });
    connect(addCommand(SetupMenu, "miBrowserdetection", QStringLiteral("Browser Detect / Setting")),
            &QAction::triggered, this, [this] { showSetupPage(QStringLiteral("DetectBrowserSheet")); });
    SetupMenu->addSeparator();
    addCommand(SetupMenu, "miCheckVersion", QStringLiteral("Check For New a Versions!"));
    miAboutMain = addCommand(SetupMenu, "miAboutMain", QStringLiteral("About"));
    // Being in the exclusive group lets the Tools / Setup button show as checked while a setup or
    // log page is current, while also carrying SetupMenu.
    QAction* setup = radio("btnSetup", QStringLiteral("Tools / Setup"), "setup");
    setup->setEnabled(true);
    setup->setMenu(SetupMenu);

    HelpMenu = new QMenu(QStringLiteral("Help"), this);
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    addCommand(HelpMenu, "miQuickStart", QStringLiteral("How Can I Start?"));
    addCommand(HelpMenu, "miWhatIsCloakly", QStringLiteral("What Is Cloakly?"));
    addCommand(HelpMenu, "miWhatsNew", QStringLiteral("Whats New In This Version?"));
    addCommand(HelpMenu, "miHelpContents", QStringLiteral("Help Contents"));
    HelpMenu->addSeparator();
    addCommand(HelpMenu, "miGoToHelpForums", QStringLiteral("Help Forums"));
    addCommand(HelpMenu, "miSendQuestions", QStringLiteral("Send Your Questions To Kestrune"));
    addCommand(HelpMenu, "miSendComments", QStringLiteral("Send Your Comments To Kestrune"));
    // Help is not checkable and not in the group, so pressing it leaves the current page's button
    // checked.
    QAction* help = addCommand(nullptr, "btnHelp", QStringLiteral("Help"));
    help->setIcon(ShellIcons::icon(QStringLiteral("help")));
    help->setMenu(HelpMenu);
    toolbar->addAction(help);

    // Close goes through closeEvent, where onCloseQuery can still refuse it.
    btnClose = radio("btnClose", QStringLiteral("Close"), "close");
    btnClose->setEnabled(true);
    connect(btnClose, &QAction::triggered, this, [this] { close(); });

    // Sub-menus open at once when their button is pressed.
    for (QAction* a : {setup, help}) {
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
}

void TfrmMain::buildTrayMenu()
{
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    // miRun is the bold title entry at the top of the tray menu.
    QAction* run = TrayMenu->addAction(QStringLiteral("Cloakly"));
    run->setObjectName(QStringLiteral("miRun"));
    QFont bold = run->font();
    bold.setBold(true);
    run->setFont(bold);
    TrayMenu->addSeparator();
    addCommand(TrayMenu, "miBandWidthMonitor", QStringLiteral("BandWidth Monitor"));
    addCommand(TrayMenu, "miFavorites", QStringLiteral("Favorites"));
    TrayMenu->addSeparator();
    // The On/Off and connection pairs are checkable but not grouped, so checking one does not
    // uncheck its partner.
    addCommand(TrayMenu, "miActivateProxy", QStringLiteral("Proxy On"))->setCheckable(true);
    addCommand(TrayMenu, "miDeActivateProxy", QStringLiteral("Proxy Off"))->setCheckable(true);
    TrayMenu->addSeparator();
    addCommand(TrayMenu, "miInDirectConnection", QStringLiteral("Use Remote Proxy"))->setCheckable(true);
    addCommand(TrayMenu, "miDirectConnection", QStringLiteral("Direct Connection"))->setCheckable(true);
    TrayMenu->addSeparator();
    QMenu* traySetup = TrayMenu->addMenu(QStringLiteral("Tools / Setup"));
    traySetup->menuAction()->setObjectName(QStringLiteral("miSetup"));
    // Wraps a command so that, when chosen from the tray, the window is first restored, raised and
    // activated, and only then switched to the requested page.
    auto fromTray = [this](const std::function<void()>& act) {
        return [this, act] {
            showNormal();
            raise();
            activateWindow();
            act();
        };
    };
    connect(addCommand(traySetup, "miProgramSetup2", QStringLiteral("Program Settings")), &QAction::triggered, this,
            fromTray([this] { showSetupNode(-1); }));
    connect(addCommand(traySetup, "miIPDefine2", QStringLiteral("IP Checking")), &QAction::triggered, this,
            fromTray([this] { showSetupPage(QStringLiteral("IPDefineSheet")); }));
    addCommand(traySetup, "miCheckUpgrade", QStringLiteral("Check For New a Versions!"));
    miAbout = addCommand(TrayMenu, "miAbout", QStringLiteral("About"));
    TrayMenu->addSeparator();
    miClose = addCommand(TrayMenu, "miClose", QStringLiteral("Exit"));
}

QWidget* TfrmMain::buildMonitorSheet()
{
    QWidget* page = namedPage("MonitorSheet");
    auto* buttons = new QHBoxLayout;
    // These start disabled; their names are in startupCommands, so setCommandEnabled can turn them
    // on later.
    btnActivateProxy = new QPushButton(QStringLiteral("Proxy State - Stopped"), page);
    btnActivateProxy->setObjectName(QStringLiteral("btnActivateProxy"));
    btnConnectionType = new QPushButton(QStringLiteral("Connection - Over Proxy"), page);
    btnConnectionType->setObjectName(QStringLiteral("btnConnectionType"));
    btnShowBandWidthMonitor = new QPushButton(QStringLiteral("BandWidth Monitor"), page);
    btnShowBandWidthMonitor->setObjectName(QStringLiteral("btnShowBandWidthMonitor"));
    for (QPushButton* b : {btnActivateProxy, btnConnectionType, btnShowBandWidthMonitor}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    // namedPage always creates a QVBoxLayout, which this cast relies on.
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // The stretch pushes the buttons to the bottom of the page.
    layout->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget* TfrmMain::buildSetupSheet()
{
    QWidget* page = namedPage("SetupSheet");
    page->layout()->setContentsMargins(0, 0, 0, 0);
    SetupMainPageControl = new QStackedWidget(page);
    SetupMainPageControl->setObjectName(QStringLiteral("SetupMainPageControl"));
    SetupMainPageControl->addWidget(namedPage("IPDefineSheet"));
    SetupMainPageControl->addWidget(namedPage("DetectBrowserSheet"));
    // Created without a parent; adding it to the stack makes the stack its parent and owner.
    SetupSheetTree = new ProgramSetupSheet;
    SetupMainPageControl->addWidget(SetupSheetTree);
    page->layout()->addWidget(SetupMainPageControl);

    // Copies of the setup sheet's field pointers, so other code reaches these fields through the
    // window; they stay valid while SetupSheetTree lives.
    ProxyAddressEdit = SetupSheetTree->ProxyAddressEdit;
    ProxyPortEdit = SetupSheetTree->ProxyPortEdit;
    cbCheckNewVersion = SetupSheetTree->cbCheckNewVersion;
    cbGoSysTray = SetupSheetTree->cbGoSysTray;
    cbRunOnStartup = SetupSheetTree->cbRunOnStartup;
    cbDetemineIPAfterRun = SetupSheetTree->cbDetemineIPAfterRun;
    cbStayOnTop = SetupSheetTree->cbStayOnTop;
    cbActivateAfterRun = SetupSheetTree->cbActivateAfterRun;
    cbAutoSetBrowser = SetupSheetTree->cbAutoSetBrowser;
    return page;
}

QAction* TfrmMain::action(const QString& name) const
{
    return findChild<QAction*>(name);
}

void TfrmMain::setCommandEnabled(const QString& name, bool enabled)
{
    // Both QWidget and QAction expose an "enabled" property, so one call covers push buttons and
    // commands; the search is recursive and takes the first object with that name.
    if (QObject* o = findChild<QObject*>(name))
        o->setProperty("enabled", enabled);
}

QWidget* TfrmMain::page(const QString& name) const
{
    return findChild<QWidget*>(name);
}

void TfrmMain::showPage(const QString& pageName)
{
    // Only direct children of the stack are matched, so a same-named widget nested inside a page
    // is never switched to; an unknown name leaves the current page unchanged.
    if (auto* p = MainPageControl->findChild<QWidget*>(pageName, Qt::FindDirectChildrenOnly))
        MainPageControl->setCurrentWidget(p);
    markToolbarFor(pageName);
}

void TfrmMain::showSetupPage(const QString& setupPageName)
{
    // The setup stack is inside SetupSheet, so that page must be current for the chosen setup page
    // to be seen.
    showPage(QStringLiteral("SetupSheet"));
    if (auto* p = SetupMainPageControl->findChild<QWidget*>(setupPageName, Qt::FindDirectChildrenOnly))
        SetupMainPageControl->setCurrentWidget(p);
}

void TfrmMain::showSetupNode(int node)
{
    // prepareForShow runs on every call, before any node selection.
    showSetupPage(QStringLiteral("ProgramSetupSheet"));
    SetupSheetTree->prepareForShow();
    if (node >= 0)
        SetupSheetTree->selectNode(node);
}

void TfrmMain::markToolbarFor(const QString& pageName)
{
    // Maps a page name to the toolbar button to check.
    static const QHash<QString, QString> buttons = {
        {QStringLiteral("MonitorSheet"), QStringLiteral("btnProxyMonitor")},
        {QStringLiteral("AnalyzerSheet"), QStringLiteral("btnProxyDefine")},
        {QStringLiteral("PrivacySheet"), QStringLiteral("btnPrivacy")},
        {QStringLiteral("LogSheet"), QStringLiteral("btnSetup")},
        {QStringLiteral("SetupSheet"), QStringLiteral("btnSetup")},
    };
    if (QAction* a = action(buttons.value(pageName)))
        a->setChecked(true);
}

QString TfrmMain::currentPage() const
{
    // Returns an empty string when the stack has no current page.
    return MainPageControl->currentWidget() ? MainPageControl->currentWidget()->objectName() : QString();
}

void TfrmMain::setStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 2)
        m_statusPanels[panel]->setText(text);
}

QString TfrmMain::statusText(int panel) const
{
    return (panel >= 0 && panel < 2) ? m_statusPanels[panel]->text() : QString();
}

void TfrmMain::postMessage(int message)
{
    // The message number is used directly as the event type; postEvent takes ownership of the
    // event and delivery happens later from the event loop, never inside this call.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(message)));
}

void TfrmMain::setMessageHandler(int message, std::function<void()> handler)
{
    m_messageHandlers.insert(message, std::move(handler));
}

bool TfrmMain::event(QEvent* e)
{
    const auto handler = m_messageHandlers.constFind(int(e->type()));
    if (handler != m_messageHandlers.constEnd()) {
        // A registered number is consumed even if its handler is empty, so it never reaches
        // QMainWindow::event.
        if (*handler)
            (*handler)();
        return true;
    }
    // onActivated runs before the base class handles the activation, and the event still goes on
    // to QMainWindow.
    if (e->type() == QEvent::WindowActivate && onActivated)
        onActivated();
    return QMainWindow::event(e);
}

void TfrmMain::showEvent(QShowEvent* e)
{
    // Centring happens only on the first show, so a later show keeps wherever the user moved the
    // window. On a 1920×1040 available area at the origin, the area centre (959, 519) minus the
    // window rect centre (282, 194) moves the window to (677, 325).
    if (!m_centred) {
        m_centred = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QMainWindow::showEvent(e);
}

namespace {

// Text offered for copying; a move would take the text away from its source.
bool acceptsDrop(const QDropEvent* e)
{
    return e->mimeData() && e->mimeData()->hasText() && (e->possibleActions() & Qt::CopyAction);
}

} // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* e)
{
    // A refused drag is left unaccepted, so the system shows it cannot be dropped here.
    if (!acceptsDrop(e))
        return;
    // Copy is forced even if the source proposed a move, so the dragged text stays at its source.
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* e)
{
    if (!acceptsDrop(e))
        return;
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void TfrmMain::dropEvent(QDropEvent* e)
{
    // Checked again at drop, since the offered actions may change after entering.
    if (!acceptsDrop(e))
        return;
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // Without onTextDropped the drop is accepted and the text is discarded.
    if (onTextDropped)
        onTextDropped(e->mimeData()->text());
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    // With no onCloseQuery set the window always closes; onClosing runs only after the close is
    // accepted.
    if (onCloseQuery && !onCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    if (onClosing)
        onClosing();
}

} // namespace cloakly
